/*
 * Tests the unit converter. A Units system is built from length, time and mass base words, and it
 * turns bracketed unit words into factors toward itself. Those words may use prefixes, numbers,
 * exponents, dotted products and one slash, and each word's dimensions are checked against the
 * magnitude requested. Si is one static metre-second-kilogram system shared by all tests; F asks
 * it for a word's factor, and Written captures what WriteUnits prints. Exact definitions pin the
 * symbol table, two-way factors between systems pin reciprocity, and bad words are checked in
 * child processes for their exact fatal text.
 */
#include "input/units.h"

#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/error.h"
#include "tests/input/reader_support.h"

using olvu_test::ExpectFatalIn;

namespace {

const Units& Si() {
  // A function-local static is built on first use and then shared by every test in this file.
  static const Units u("[m]", "[s]", "[Kg]");
  return u;
}

// The word's dimensions must match m, or the run ends with a dimension message.
double F(const char* word, Magnitude m) { return Si().GetTransFact(word, m); }

std::string Written(const Units& u, Magnitude m) {
  std::ostringstream o;
  // The reference system is passed so the printed factor is relative to SI.
  u.WriteUnits(&o, &Si(), m);
  return o.str();
}

}  // namespace

TEST(Units, SymbolsAgainstExactDefinitions) {
  // Exact definitions of the international yard and pound, nautical mile, standard
  // atmosphere, bar, international table calorie, poise and stokes.
  EXPECT_DOUBLE_EQ(F("[in]", Length), 0.0254);
  EXPECT_DOUBLE_EQ(F("[ft]", Length), 12 * 0.0254);
  EXPECT_DOUBLE_EQ(F("[yd]", Length), 36 * 0.0254);
  EXPECT_DOUBLE_EQ(F("[mi]", Length), 5280 * 12 * 0.0254);
  EXPECT_DOUBLE_EQ(F("[Nmi]", Length), 1852);
  EXPECT_DOUBLE_EQ(F("[lb]", Mass), 0.45359237);
  EXPECT_DOUBLE_EQ(F("[oz]", Mass), 0.45359237 / 16);
  EXPECT_DOUBLE_EQ(F("[ton]", Mass), 2000 * 0.45359237);
  EXPECT_DOUBLE_EQ(F("[atm]", Pressure), 101325);
  EXPECT_DOUBLE_EQ(F("[bar]", Pressure), 1e5);
  EXPECT_DOUBLE_EQ(F("[cal]", Energy), 4.1868);
  EXPECT_DOUBLE_EQ(F("[P]", Viscosity), 0.1);
  EXPECT_DOUBLE_EQ(F("[St]", KinematicViscosity), 1e-4);
  // One mile of 1609.344 m per 3600 s gives 0.44704.
  EXPECT_DOUBLE_EQ(F("[mi/hour]", Velocity), 0.44704);
  EXPECT_DOUBLE_EQ(F("[Km/hour]", Velocity), 1 / 3.6);
  EXPECT_DOUBLE_EQ(F("[cP]", Viscosity), 1e-3);
  EXPECT_DOUBLE_EQ(F("[mPa.s]", Viscosity), 1e-3);
  EXPECT_DOUBLE_EQ(F("[gal]", Volume), 231 * 0.0254 * 0.0254 * 0.0254);
  EXPECT_DOUBLE_EQ(F("[acre]", Area), 4840 * 0.9144 * 0.9144);
  EXPECT_DOUBLE_EQ(F("[G]", Acceleration), 9.80665);
  EXPECT_DOUBLE_EQ(F("[Kp]", Force), 9.80665);
  // The tolerances allow for table entries not stored to full precision.
  EXPECT_NEAR(F("[lbf]", Force), 0.45359237 * 9.80665, 1e-6);
  EXPECT_NEAR(F("[psi]", Pressure), 0.45359237 * 9.80665 / (0.0254 * 0.0254), 1e-2);
  EXPECT_NEAR(F("[mmHg]", Pressure), 101325.0 / 760, 1e-3);
  EXPECT_NEAR(F("[knot]", Velocity), 1852.0 / 3600, 1e-13);
  EXPECT_NEAR(F("[deg]", Angle), 3.14159265358979 / 180, 1e-13);
  EXPECT_NEAR(F("[hp]", Potency), 745.69987, 1e-4);
  // The table's own sizes where they differ from today's definitions.
  EXPECT_DOUBLE_EQ(F("[c]", Velocity), 299792500);
  EXPECT_DOUBLE_EQ(F("[imp]", Volume), 1.20095);
}

TEST(Units, WordsPrefixesExponentsAndProducts) {
  // The prefix applies before the exponent: (0.01 m)^2 = 1e-4.
  EXPECT_DOUBLE_EQ(F("[cm2]", Area), 1e-4);
  EXPECT_DOUBLE_EQ(F("[Kg/m.s2]", Pressure), 1);
  EXPECT_DOUBLE_EQ(F("[Kg/m3]", Density), 1);
  // 1e-3 kg over 1e-6 m^3 gives 1000.
  EXPECT_DOUBLE_EQ(F("[g/cc]", Density), 1000);
  // Dots separate factors, so "1.5.m" is 1 x 5 x m = 5, not 1.5 metres.
  EXPECT_DOUBLE_EQ(F("[1.5.m]", Length), 5);
  EXPECT_DOUBLE_EQ(F("[1000.m]", Length), 1000);
  // A leading zero in an exponent is read as the number, so m02 is m^2.
  EXPECT_DOUBLE_EQ(F("[m02]", Area), 1);
  EXPECT_DOUBLE_EQ(F("[m/s2]", Acceleration), 1);
  // A dotted product after the slash divides as a whole: m/(s·s).
  EXPECT_DOUBLE_EQ(F("[m/s.s]", Acceleration), 1);
  EXPECT_DOUBLE_EQ(F("[Khz]", Frequency), 1000);
  EXPECT_DOUBLE_EQ(F("[/s]", Frequency), 1);
  EXPECT_DOUBLE_EQ(F("[min]", Time), 60);  // the symbol wins over milli-inch
  EXPECT_DOUBLE_EQ(F("[cc]", Volume), 1e-6);
  EXPECT_DOUBLE_EQ(F("[Pa]", Pressure), 1);
  EXPECT_DOUBLE_EQ(F("[MPa]", Tension), 1e6);
  EXPECT_DOUBLE_EQ(F("[Gt]", Temperature), 1);
  EXPECT_DOUBLE_EQ(F("[]", Undimensional), 1);
  EXPECT_DOUBLE_EQ(F("[%]", Undimensional), 0.01);
  EXPECT_DOUBLE_EQ(F("[ppmC]", Undimensional), 1e-6);
  EXPECT_DOUBLE_EQ(F("Steps", Undimensional), 1);  // not a units word: unchecked
  // A negative magnitude skips all checks and gives 1 for any word.
  EXPECT_DOUBLE_EQ(F("anything", Magnitude(-1)), 1);
  // A trailing dot adds no factor.
  EXPECT_DOUBLE_EQ(F("[m.]", Length), 1);
  EXPECT_DOUBLE_EQ(F("[U99999999999]", Undimensional), 1);  // a pure number takes any power
  // The lower-level parsers signal a rejected word with factor 0 instead of ending the run; a
  // second slash is one such case.
  EXPECT_EQ(Si().UtoDF("m/s/s", 5).factor, 0);
  EXPECT_EQ(Si().PSEtoDF("0", 1).factor, 0);
  EXPECT_EQ(Si().PStoDF("xm", 2).factor, 0);
  // exp[0] is the length power and exp[1] the time power; the factor is 1000/3600.
  DimFactor d = Si().UtoDF("Km/hour", 7);
  EXPECT_EQ(d.exp[0], 1);
  EXPECT_EQ(d.exp[1], -1);
  EXPECT_DOUBLE_EQ(d.factor, 1000.0 / 3600);
}

TEST(Units, SystemsConvertReciprocally) {
  Units kmh("[Km]", "[hour]", "[Kg]");
  EXPECT_DOUBLE_EQ(kmh.Record(Velocity).factor, 1000.0 / 3600);
  // The factor is taken toward the kmh system, so 1 m/s is 3.6 km/hour.
  EXPECT_DOUBLE_EQ(kmh.GetTransFact("[m/s]", Velocity), 3.6);
  // Angles keep the same factor whatever the base units.
  EXPECT_DOUBLE_EQ(kmh.GetTransFact("[deg]", Angle), 0.01745329251994);
  EXPECT_DOUBLE_EQ(kmh.GetTransFact("[Gt]", Temperature), 1);
  // Numeric sizes of the bases must give the same record as the words, magnitude by magnitude.
  Units sized(1000, 3600, 1);
  for (int m = 1; m < NMagnitudes; ++m) {
    SCOPED_TRACE(MagnitudeNames[m]);
    double there = kmh.GetTransFact(&Si(), Magnitude(m));
    double back = Si().GetTransFact(&kmh, Magnitude(m));
    // Converting there and back must multiply to 1 within rounding.
    EXPECT_NEAR(there * back, 1, 1e-12);
    EXPECT_DOUBLE_EQ(sized.Record(Magnitude(m)).factor, kmh.Record(Magnitude(m)).factor);
  }
  EXPECT_EQ(kmh.GetTransFact(&Si(), Undimensional), 1);
  EXPECT_EQ(kmh.GetTransFact(&Si(), Magnitude(-1)), 1);
  EXPECT_EQ(kmh.BaseName(0), "Km");
  // A system built from numbers names its bases as SI does.
  EXPECT_EQ(sized.BaseName(0), "m");
  Units longNames("[1000.Nmi]", "[month]", "[Kg]");  // base names of any length
  EXPECT_EQ(longNames.BaseName(0), "1000.Nmi");
  EXPECT_EQ(longNames.BaseName(1), "month");
  // 1000 x 1852 m = 1852000.
  EXPECT_DOUBLE_EQ(longNames.Record(Length).factor, 1852000);
}

TEST(Units, WrittenUnits) {
  // The output is the factor, " x ", the numerator symbols joined by dots, then a slash and the
  // denominator, with exponents as trailing digits.
  EXPECT_EQ(Written(Si(), Pressure), "1 x Kg/m.s2");
  EXPECT_EQ(Written(Si(), HeatConductivity), "1 x m.Kg/s3.Gt");
  EXPECT_EQ(Written(Si(), Frequency), "1 x /s");
  EXPECT_EQ(Written(Si(), Viscosity), "1 x Kg/m.s");
  EXPECT_EQ(Written(Si(), Inertia), "1 x m4");
  // Undimensional and negative magnitudes print nothing at all.
  EXPECT_EQ(Written(Si(), Undimensional), "");
  EXPECT_EQ(Written(Si(), Magnitude(-1)), "");
  // 1000/3600 is printed at the stream's default six significant digits.
  EXPECT_EQ(Written(Units("[Km]", "[hour]", "[Kg]"), Velocity), "0.277778 x Km/hour");
}

TEST(Units, CheckUnitsAcceptsGoodWords) {
  // 1 means the word is accepted; an unbracketed word passes only for Undimensional, and a
  // negative magnitude accepts even "[m".
  EXPECT_EQ(Si().CheckUnits("[Km/hour]", Velocity), 1);
  EXPECT_EQ(Si().CheckUnits("plain", Undimensional), 1);
  EXPECT_EQ(Si().CheckUnits("[m", Magnitude(-1)), 1);
}

TEST(Units, MalformedWordsEndTheRunWithTheirMessages) {
  // Each base word must carry its own base's dimension, so "[s]" as length fails.
  ExpectFatalIn([] { Units u("[s]", "[s]", "[Kg]"); },
              "\"[s]\" has not \"Length\" Dimensions.\nWrong units definition.\n" + std::string(olvu_test::kUnitCaseNote));
  ExpectFatalIn([] { F("m", Length); },
              "\"m\" is not a unit symbol of any type.\nWrong units definition.\n" + std::string(olvu_test::kUnitCaseNote));
  ExpectFatalIn([] { F("[m", Length); },
              "\"[m\" is not a unit symbol of any type.\nWrong units definition.\n" + std::string(olvu_test::kUnitCaseNote));
  ExpectFatalIn([] { F("[", Length); },
              "\"[\" is not a unit symbol of any type.\nWrong units definition.\n" + std::string(olvu_test::kUnitCaseNote));
  // Symbols are case-sensitive ("kg", "km" and "Hz" fail, though "Khz" passes), and zero, negative
  // or oversized exponents fail too.
  const std::string wrong[][2] = {
      {"[kg]", "Mass"},       {"[km]", "Length"},          {"[Hz]", "Frequency"},
      {"[KHz]", "Frequency"}, {"[m0]", "Length"},          {"[m/s/s]", "Acceleration"},
      {"[ppm]", "Undimensional"}, {"[s-1]", "Frequency"},  {"[m]", "Area"},
      {"[m99999999999]", "Length"},
      // sizes beyond a double are no sizes
      {"[e1000]", "Undimensional"}, {"[e1000/e1000]", "Undimensional"},
      {"[" + std::string(400, '9') + ".m]", "Length"}};
  for (auto& w : wrong) {
    std::string word = w[0];
    Magnitude m = To_Magnitude(w[1].c_str());
    ExpectFatalIn([&] { F(word.c_str(), m); }, "\"" + word + "\" has not \"" + w[1] +
                                                 "\" Dimensions.\nWrong units definition.\n" + std::string(olvu_test::kUnitCaseNote));
  }
  // CheckUnits demands the brackets and reports a mismatch more briefly than F.
  ExpectFatalIn([] { Si().CheckUnits("m", Length); }, "Units syntax is [UNITS]\n");
  ExpectFatalIn([] { Si().CheckUnits("[kg]", Mass); }, "Wrong dimension found\n");
}

TEST(Units, ExponentSumsStayInsideInt) {
  // Each term is within its limit; 800 of them add up past an int.
  std::string word = "[W1000000";
  for (int i = 1; i < 800; ++i) word += ".W1000000";
  word += "]";
  // The summed word is refused with the same dimension message as any other bad word.
  ExpectFatalIn([&] { F(word.c_str(), Potency); },
                "\"" + word + "\" has not \"Potency\" Dimensions.\nWrong units definition.\n" + std::string(olvu_test::kUnitCaseNote));
  // Exponents 2 + 3 - 5 cancel to zero, leaving a pure number with factor 1.
  EXPECT_DOUBLE_EQ(F("[W2.W3/W5]", Undimensional), 1);
}
