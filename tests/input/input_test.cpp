/*
 * Tests the card reader Input on small data files. Each case runs a body in a child through
 * RunOnData, with the text read as case.dat, as the messages name it. The case then compares
 * either the output after the start-up line end or, through ExpectFatalOn, the fatal message. The
 * cases cover reading cards by keyword, held and checked cards, math mode and the line dump, and
 * the integer, real, word and bulk-vector getters with unit conversion. They also cover searching
 * forward for a word, a second reader over the same file, and a seeded random run that must end
 * only by exit status 0 or 1.
 */
#include "input/input.h"


#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "input/line.h"
#include "input/units.h"
#include "tests/input/reader_support.h"

using olvu_test::ExpectFatalOn;
using olvu_test::RunOnData;

namespace {

/// Runs body on data in a child; its standard output after the start-up line end.
std::string Output(const std::string& data, const std::function<void(Input&)>& body) {
  // A failing status is reported together with the error file, passed through WithoutPlace.
  auto r = RunOnData(data, body);
  EXPECT_EQ(r.status, 0) << olvu_test::WithoutPlace(r.file("case.err"));
  // Drops the first character, the start-up line end. An empty output is returned unchanged.
  return r.out.empty() ? r.out : r.out.substr(1);
}

}  // namespace

TEST(InputReader, CardsByKeywordHeldAndChecked) {
  EXPECT_EQ(Output("density 1000 [Kg/m3]; Other 1; End;",
                   [](Input& in) {
                     // ReadCard matches "density" to Density regardless of case. NotUsedAll then
                     // prints 0, showing that GetRea marked the number and its unit term.
                     in.ReadCard("Density");
                     std::cout << in.GetRea("Density", Density) << " " << in.GetLine()->NotUsedAll();
                     // ReadCardIfExists gives 0 because the next card is Other, not End. That card
                     // stays held, so the following ReadCard("other") gets it without reading
                     // further.
                     std::cout << " " << in.ReadCardIfExists("End");
                     in.ReadCard("other");  // the held card, its first word already marked
                     std::cout << " " << in.GetInt("Other") << " " << in.NWords();
                     // Only now does the reader move on, to End.
                     in.ReadLine();
                     std::cout << " " << in.FirstWord();
                   }),
            "1000 0 0 1 1 End");
  EXPECT_EQ(Output("A 1; B 2;",
                   [](Input& in) {
                     in.ReadLine();
                     in.HoldLine();
                     in.ReadLine();  // the same card, with its marks
                     // Prints 0 because the held card's first word is still unmarked, and 1
                     // because A carries one number.
                     std::cout << in.GetLine()->FirstWord()->used << in.NNumbersIn("A");
                     in.JumpLine();  // unread terms are dropped without the check
                     in.ReadLine();
                     // Exist ignores case, so "b" finds B (1), while the absent C gives 0.
                     std::cout << in.FirstWord() << in.Exist("b") << in.Exist("C");
                     in.JumpLine();
                   }),
            "01B10");
  // A card with the wrong first word is fatal, and the message offers the nearest keyword for the
  // misspelling.
  ExpectFatalOn("Densty 1;", [](Input& in) { in.ReadCard("Density"); },
                "Wrong \"Density\" card\n\tThe card here is \"Densty 1;\": did you mean Density?\n");
  ExpectFatalOn("Steps 3 Iters 4;\nNext;",
                [](Input& in) {
                  in.ReadLine();
                  in.GetInt("Steps");
                  // Reading the next card first checks the current one. Iters and its 4 were never
                  // read, so the run stops, naming the card and the unknown word.
                  in.ReadLine();
                },
                "Bug found!\n Terms that don't have sense found in input file.\n\tSteps 3 Iters 4;\n\t\"Iters\" is no keyword here\n");
  ExpectFatalOn("Steps 3 extra;", [](Input& in) {
    in.ReadLine();
    in.GetInt("Steps");
    // VerifyUse runs the same check at once on the current card, without reading on.
    in.VerifyUse();
  }, "Bug found!\n Terms that don't have sense found in input file.\n\tSteps 3 extra;\n\t\"extra\" is no keyword here\n");
}

TEST(InputReader, MathCardsAndPrintLine) {
  EXPECT_EQ(Output("F 1.5e-3; G 1.5e-3;",
                   [](Input& in) {
                     // In math mode 1.5e-3 splits into F[1.5], e and -[3], three words. The same
                     // text on a plain card is the single number 0.0015 after G, one word.
                     in.ReadMathLine();
                     std::cout << in.NWords() << " ";
                     in.JumpLine();
                     in.ReadLine();
                     std::cout << in.NWords() << "\n";
                     in.GetInt("G");
                     // PrintLine writes the file stack, the raw card and the decoded line. No '?'
                     // legend appears because GetInt marked both G and its number.
                     in.PrintLine(std::cout);
                     in.JumpLine();
                   }),
            "3 1\n Current input file stack:\n\n\tcase.dat\n\n Last line read:\n\n\t"
            "G 1.5e-3;\n\n Decoded line:  (1 words, 1 numbers.)\n\n\tWORDS\t\tNUMBERS \n\n"
            "\tG \t\t0.0015\n\n");
}

TEST(InputReader, IntegerGetters) {
  EXPECT_EQ(Output("Steps 10.7 Neg -3.9 Iter Vec 1 2 3 Dflt;",
                   [](Input& in) {
                     in.ReadLine();
                     // 10.7 and -3.9 truncate toward zero, to 10 and -3, and "neg" finds Neg
                     // regardless of case. Dflt has no number, so its default 7 is given, and the
                     // absent word gives 8.
                     std::cout << in.GetInt("Steps") << " " << in.GetInt("neg") << " "
                               << in.GetInt("Dflt", 7) << " " << in.GetInt("Absent", 8) << " "
                               << in.GetIntIfExist("Iter", 1) << " " << in.GetIntIfExist("None", 2)
                               << " ";
                     IntVec v(in.GetIntVec("Vec"));
                     // The IntVec stream output pads each element to five characters.
                     std::cout << v;
                   }),
            "10 -3 7 8 1 2     1    2    3");
  const std::string n = "\"Steps\"";
  // GetInt wants exactly one number after the word, so two numbers are fatal.
  ExpectFatalOn("Steps 1 2;", [](Input& in) { in.ReadLine(); in.GetInt("Steps"); },
                "The word " + n + " must be followed by 1 number, not by 2\n");
  // Without a default, a word with no number and a word that is absent fail with the same message.
  ExpectFatalOn("Steps;", [](Input& in) { in.ReadLine(); in.GetInt("Steps"); },
                "Don't exist any number after a word " + n + "\n");
  ExpectFatalOn("X;", [](Input& in) { in.ReadLine(); in.GetInt("Steps"); },
                "Don't exist any number after a word " + n + "\n");
  // A default only stands in for a missing number. Two numbers are still fatal.
  ExpectFatalOn("Steps 1 2;", [](Input& in) { in.ReadLine(); in.GetInt("Steps", 3); },
                "The word " + n + " must be followed by 1 number, not by 2\n");
  // 0 is below the minimum 1, so it is fatal.
  ExpectFatalOn("Iter 0;", [](Input& in) { in.ReadLine(); in.GetIntIfExist("Iter", 1); },
                "Wrong minimum Iter given\n");
  // GetIntVec needs at least one number after the word.
  ExpectFatalOn("Steps;", [](Input& in) { in.ReadLine(); in.GetIntVec("Steps"); },
                "Don't exist any number after a word " + n + "\n");
}

TEST(InputReader, RealGettersConvertUnits) {
  EXPECT_EQ(Output("Gravity 0 L 10[Km] Ratio 2 Steps 4 V 36 [Km/hour] Z 0 [m];",
                   [](Input& in) {
                     in.ReadLine();
                     // A unit after a value converts it to the reader's units: 10 [Km] gives 10000
                     // and 36 [Km/hour] gives 10. A zero needs no unit, and Ratio is
                     // undimensional. Under Magnitude(-1), L gives 10, the number as written with
                     // its unit not applied.
                     std::cout << in.GetRea("Gravity", Acceleration) << " "
                               << in.GetRea("L", Length) << " " << in.GetRea("Ratio", Undimensional)
                               << " " << in.GetInt("Steps") << " " << in.GetRea("V", Velocity)
                               << " " << in.GetRea("Z", Length) << " "
                               << in.GetRea("L", Magnitude(-1));
                   }),
            "0 10000 2 4 10 0 10");
  EXPECT_EQ(Output("T 2 [hour] A 5 B 1 2 [cm] C;",
                   [](Input& in) {
                     in.ReadLine();
                     Units minutes("[m]", "[min]", "[Kg]");
                     // Units built with [min] make 2 [hour] read as 120. The absent word gets its
                     // default 3 [Km], giving 3000. C has no number and gives its default 0, and
                     // GetReal gives 0 for an absent word. GetRealIfExist gives its 0.5, and A
                     // under Magnitude(-1) gives its plain 5.
                     std::cout << in.GetRea("T", Time, &minutes) << " "
                               << in.GetRea("Absent", 3, "[Km]", Length) << " "
                               << in.GetRea("C", 0, "", Length) << " "
                               << in.GetReal("Absent", Length) << " "
                               << in.GetRealIfExist("Absent", Length, 0.5) << " "
                               << in.GetRea("A", 1, "", Magnitude(-1)) << " ";
                     // With a Magnitude, each value is converted by the card's unit, so 1 2 [cm]
                     // gives 0.01 and 0.02. With a double, each value is scaled by it, giving 10
                     // and 20. Both vectors are indexed from 1 through operator().
                     ReaVec v(in.GetReaVec("B", Length));
                     ReaVec w(in.GetReaVec("B", 10.0));
                     std::cout << v(1) << "," << v(2) << " " << w(1) << "," << w(2);
                   }),
            "120 3000 0 0 0.5 5 0.01,0.02 10,20");
  // A bulk of data read into reader units given later.
  EXPECT_EQ(Output("L 1 [m];",
                   [](Input& in) {
                     // With the reader's own units set to kilometres before the card is read, 1
                     // [m] reads as 0.001, and GetFacToIU gives the same factor for [m].
                     in.NewUnits(new Units("[Km]", "[s]", "[Kg]"));
                     in.ReadLine();
                     std::cout << in.GetRea("L", Length) << " " << in.GetFacToIU("[m]", Length);
                   }),
            "0.001 0.001");
  // Builds a body that reads one card and then asks GetRea for the given word and Magnitude.
  auto rea = [](const char* name, Magnitude m) {
    return [=](Input& in) {
      in.ReadLine();
      in.GetRea(name, m);
    };
  };
  // A nonzero value without a unit is fatal.
  ExpectFatalOn("Gravity 9.8;", rea("Gravity", Acceleration),
                "You must specify units for Gravity\n");
  // A following keyword is not taken as the unit, so this is still fatal.
  ExpectFatalOn("Gravity 9.8 Steps 4;", rea("Gravity", Acceleration),
                "You must specify units for Gravity\n");
  // A unit whose dimensions do not match the Magnitude is fatal, and kUnitCaseNote is appended to
  // the message.
  ExpectFatalOn("Gravity 9.8 [m/s];", rea("Gravity", Acceleration),
                "\"[m/s]\" has not \"Acceleration\" Dimensions.\nWrong units definition.\n" + std::string(olvu_test::kUnitCaseNote));
  ExpectFatalOn("Gravity 1 2;", rea("Gravity", Acceleration),
                "Gravity must be followed by 1 number, not by 2\n");
  ExpectFatalOn("Gravity;", rea("Gravity", Acceleration),
                "Don't exist any number after a word \"Gravity\"\n");
  // GetRealIfExist's third argument is a lower bound: 1e-9 is below 1e-6, so it is fatal.
  ExpectFatalOn("Tol 1e-9 [];", [](Input& in) {
    in.ReadLine();
    in.GetRealIfExist("Tol", Undimensional, 1e-6);
  }, "Wrong minimum Tol given\n");
  // Unlike GetIntIfExist, a word that is present but has no number is fatal here.
  ExpectFatalOn("Tol;", [](Input& in) {
    in.ReadLine();
    in.GetRealIfExist("Tol", Undimensional, 1e-6);
  }, "Don't exist any number after a word \"Tol\"\n");
  // A nonzero value anywhere in the vector needs a unit; the leading 0 does not make the 1
  // acceptable.
  ExpectFatalOn("V 0 1;", [](Input& in) {
    in.ReadLine();
    in.GetReaVec("V", Velocity);
  }, "You must specify units for V\n");
  ExpectFatalOn("V;", [](Input& in) {
    in.ReadLine();
    in.GetReaVec("V", Velocity);
  }, "Don't exist any number after a word \"V\"\n");
}

TEST(InputReader, WordGetters) {
  EXPECT_EQ(Output("Scheme Crank_Nicolson Last; Refine 1 Mode; W;",
                   [](Input& in) {
                     in.ReadLine();
                     // GetWord finds Scheme from "scheme". Last has no word after it, so its
                     // default "d" is given, and GetWordIfExist prints nothing for it.
                     std::cout << in.GetWord("scheme", nullptr) << " " << in.GetWord("Last", "d")
                               << " " << in.GetWordIfExist("Last") << "|";
                     in.ReadLine();
                     // GetWhatEver accepts a number as well as a word, so Refine gives 1. Mode has
                     // nothing after it and gives its default "none".
                     std::cout << in.GetWhatEver("Refine", nullptr) << " "
                               << in.GetWhatEver("Mode", "none") << " ";
                     in.ReadLine();
                     // W alone gives "dflt", and the absent Q gives GetWord's default "q".
                     std::cout << in.GetWhatEver("W", "dflt") << " " << in.GetWord("Q", "q");
                     in.JumpLine();
                   }),
            "Crank_Nicolson d |1 none dflt q");
  // With a null default, a missing word is fatal. GetWhatEver's message also names a number as
  // acceptable.
  ExpectFatalOn("Scheme;", [](Input& in) { in.ReadLine(); in.GetWord("Scheme", nullptr); },
                "\"Scheme\" must be followed by a word\n");
  ExpectFatalOn("Scheme;", [](Input& in) { in.ReadLine(); in.GetWhatEver("Scheme", nullptr); },
                "\"Scheme\" must be followed by a word or a number\n");
}

TEST(InputReader, BulkValuesAfterACard) {
  EXPECT_EQ(Output("Vec len 4;\n = 1.5 -2e3\n+3\t.25\nAfter 1;\nSkip len 2; 7 8\nShort len 3;",
                   [](Input& in) {
                     in.ReadLine();
                     ReaVec v;
                     // The values follow the card across lines, tabs and a leading '=', and a sign
                     // or a bare '.' starts a value. Mode 1 sizes v from "len 4", and the result
                     // is 0.
                     std::cout << in.GetAsciiReaVec(v, 1) << " " << v.length() << ":" << v(1)
                               << "," << v(2) << "," << v(3) << "," << v(4) << " ";
                     in.JumpLine();
                     in.ReadLine();
                     // After the values, the reader goes on with the card After as usual.
                     std::cout << in.FirstWord() << in.GetInt("After") << " ";
                     in.ReadLine();
                     ReaVec empty;
                     // Mode -1 reads past Skip's 7 8 without storing them: the empty vector stays
                     // empty and the call gives 0.
                     std::cout << in.GetAsciiReaVec(empty, -1) << empty.length() << " ";
                     in.JumpLine();
                     in.ReadLine();
                     ReaVec other(2u, 0.0);
                     // With no values left in the file, mode -1 gives -1 for Short.
                     std::cout << in.GetAsciiReaVec(other, -1) << " " << in.GetLine()->NotUsedAll();
                     in.JumpLine();
                   }),
            "0 4:1.5,-2000,3,0.25 After1 00 -1 1");
  // The values need not fit one read block of the file, nor end on its boundary.
  std::string big = "Vec len 100000;\n";
  // A value i.125 is exact in binary for every i here, so the check can compare with ==. A line
  // end follows every seventh value.
  for (int i = 0; i < 100000; ++i) big += std::to_string(i) + ".125" + (i % 7 ? " " : "\n");
  big += "End;";
  EXPECT_EQ(Output(big,
                   [](Input& in) {
                     in.ReadLine();
                     ReaVec v(100000u, 0.0);
                     // Mode 0 keeps the vector's own length, which already matches the 100000 on
                     // the card.
                     in.GetAsciiReaVec(v, 0);
                     bool ok = true;
                     for (int i = 0; i < 100000; ++i) ok = ok && v[i] == i + 0.125;
                     in.JumpLine();
                     in.ReadCard("End");
                     std::cout << ok;
                   }),
            "1");
  // Values glued by their sign, as fixed-width writers leave them, read as the stream reads
  // them, also where the read blocks of the file cut them (after an 'e', a sign or a digit).
  std::string glued = "Vec len 60000;\n";
  // Each value -i.5e+00 follows the last with no space, so only its minus sign separates them. A
  // line end follows values 0, 9, 18 and so on.
  for (int i = 0; i < 60000; ++i) glued += "-" + std::to_string(i) + ".5e+00" + (i % 9 ? "" : "\n");
  // "1.5-2.5" splits at the sign into 1.5 and -2.5, and "3..5" reads as 3 and then .5.
  glued += "\nW len 4; 1.5-2.5 3..5\nEnd;";
  EXPECT_EQ(Output(glued,
                   [](Input& in) {
                     in.ReadLine();
                     ReaVec v;
                     in.GetAsciiReaVec(v, 1);
                     bool ok = v.length() == 60000;
                     // Each -(i + 0.5) is exact, so == is a fair test.
                     for (int i = 0; ok && i < 60000; ++i) ok = v[i] == -(i + 0.5);
                     in.JumpLine();
                     in.ReadLine();
                     in.GetAsciiReaVec(v, 1);
                     std::cout << ok << " " << v(1) << "," << v(2) << "," << v(3) << "," << v(4);
                     in.JumpLine();
                     in.ReadCard("End");
                   }),
            "1 1.5,-2.5,3,0.5");
  // Builds a body for one bulk read in the given mode. A nonzero len gives v that length, filled
  // with zeros, first.
  auto bulk = [](int mode, unsigned len) {
    return [=](Input& in) {
      in.ReadLine();
      ReaVec v;
      if (len) v.resize(len, 0.0);
      in.GetAsciiReaVec(v, mode);
    };
  };
  const std::string wrong = "Wrong data found in GetAsciiReaVec.\n\tVector length = ";
  // Mode 0 checks against the vector's own length 2, so three values in the file are too many.
  ExpectFatalOn("V len 3; 1 2 3", bulk(0, 2), wrong + "2 and found 3 in file.\n\tValues of the card: V len 3;\n");
  // Mode 1 takes the length 3 from the card, so two values are too few.
  ExpectFatalOn("V len 3; 1 2", bulk(1, 0), wrong + "3 and found 2 in file.\n\tValues of the card: V len 3;\n");
  // A word that is no number (or none a double holds) is named, with the values read before it.
  const struct {
    const char* card;
    int length, before;
    const char* word;
  } unreadable[] = {{"V len 3; 1 x 3", 3, 1, "x"},     {"V len 3; 1 2 3e", 3, 2, "3e"},
                    {"V len 3; 1 inf 3", 3, 1, "inf"}, {"V len 2; 1 1e999", 2, 1, "1e999"},
                    {"V len 3; 1 1e999 3", 3, 1, "1e999"}};
  // The expected message quotes the card only up to and including its ';', which is why substr
  // cuts there.
  for (const auto& u : unreadable) {
    const std::string card(u.card);
    ExpectFatalOn(card, bulk(1, 0),
                  wrong + std::to_string(u.length) + " and found " + std::to_string(u.before) + " in file before \"" +
                      u.word + "\", which cannot be read as a number.\n\tValues of the card: " +
                      card.substr(0, card.find(';') + 1) + "\n");
  }
  // A card with no values at all reports 0 found.
  ExpectFatalOn("V len 3;", bulk(1, 0), wrong + "3 and found 0 in file.\n\tValues of the card: V len 3;\n");
  ExpectFatalOn("V len 3; 1", bulk(-1, 0), wrong + "3 and found 1 in file.\n\tValues of the card: V len 3;\n");  // skipped, short
  // The huge length is reported as stated, and the failure is the count of 2 found.
  ExpectFatalOn("V len 2000000000; 1 2", bulk(1, 0), wrong + "2000000000 and found 2 in file.\n\tValues of the card: V len 2000000000;\n");
  // A negative length is reported as a vector length of 0, with -1 found.
  ExpectFatalOn("V len -1; 1", bulk(1, 0), wrong + "0 and found -1 in file.\n\tValues of the card: V len -1;\n");
  // Without the len word, the card fails on the missing number after len.
  ExpectFatalOn("V 3; 1", bulk(1, 0), "Don't exist any number after a word \"len\"\n");
}

TEST(InputReader, SearchCardSkipsToAWord) {
  EXPECT_EQ(Output("Head; junk BEGINvalues Card 5; tail\nnoend",
                   [](Input& in) {
                     in.ReadLine();
                     // The search ignores case and matches at the start of "BEGINvalues". It
                     // returns 1, and the card then read is "Card 5".
                     std::cout << in.SearchCard("begin", 1) << in.FirstWord() << in.GetInt("Card");
                     // With 0 as the second argument, both "zzz" and "noend" give 0 here.
                     std::cout << in.SearchCard("zzz", 0) << in.SearchCard("noend", 0);
                   }),
            "1Card500");
  std::string longWord(5000, 'x');
  // The search still reaches "key" at the end of a run of 5003 characters with no break in it.
  EXPECT_EQ(Output("Head; " + longWord + "key Card;",
                   [](Input& in) {
                     in.ReadLine();
                     std::cout << in.SearchCard("key", 1) << in.FirstWord();
                   }),
            "1Card");
}

TEST(InputReader, SecondReaderRereadsTheFileWithSharedUnits) {
  EXPECT_EQ(Output("A 1 [Km]; B 2;",
                   [](Input& in) {
                     in.ReadLine();
                     in.JumpLine();
                     in.ReadLine();
                     in.NewUnits(new Units("[Km]", "[s]", "[Kg]"));
                     // InputT built from the first reader rereads the file from its start, so
                     // ReadCard("A") finds the first card. Under the shared Km units, 1 [Km] gives
                     // 1, GiveUnits returns the same pointer, and the first reader still holds
                     // card B.
                     InputT again(&in);
                     again.ReadCard("A");
                     std::cout << again.GetRea("A", Length) << " " << (again.GiveUnits() == in.GiveUnits())
                               << " " << in.GetInt("B");
                   }),
            "1 1 2");
}

// Random cards of the characters the tokenizer treats specially: every run ends
// normally or with exit status 1 and a message in the error file, never by a
// signal. A fixed seed and a fixed count make every run of the test the same.
TEST(InputReader, RandomCardsEndCleanly) {
  // ';' appears four times, so card ends come up more often than any other single character.
  const std::string alphabet = "aAeE xyz019.-+;;;;{}!\"#[]()*/=,:\n\r\t";
  // Alongside valid units, the list includes an unclosed "[" and a bare "x".
  const char* units[] = {"[m]", "[Km/hour]", "[kg]", "[", "[m/s/s]", "[cm2]", "x"};
  std::mt19937 rng(20240611);
  int fatal = 0;
  for (int run = 0; run < 60; ++run) {
    std::string data;
    // Each data text has from 1 to 120 pieces.
    int n = 1 + int(rng() % 120);
    for (int i = 0; i < n; ++i) {
      // About one piece in nine is " Len n " with n from -1 to 3. Of the rest, about one in eleven
      // is a unit string.
      if (rng() % 9 == 0)
        data += std::string(" Len ") + std::to_string(int(rng() % 5) - 1) + " ";
      else if (rng() % 11 == 0)
        data += units[rng() % 7];
      else
        data += alphabet[rng() % alphabet.size()];
    }
    // The body's choices come from a seed drawn here, so each run's data and choices are fixed by
    // the outer generator.
    unsigned seed = rng();
    auto r = RunOnData(data, [seed](Input& in) {
      std::mt19937 pick(seed);
      for (int card = 0; card < 50; ++card) {
        in.ReadLine();
        const char* w = in.FirstWord();
        switch (pick() % 6) {
          // Magnitude values range from -1 to 59.
          case 0: in.GetRea(w, Magnitude(int(pick() % 61) - 1)); break;
          case 1: in.GetInt(w, 0); break;
          case 2: in.GetWhatEver(w, "d"); break;
          case 3: {
            ReaVec v;
            // A bulk read is tried only when a len word exists, in a mode from -1 to 1.
            if (in.Exist("len")) in.GetAsciiReaVec(v, int(pick() % 3) - 1);
            break;
          }
          case 4: in.GetReaVec(w, 2.0); break;
          default: break;
        }
        if (pick() % 2) in.JumpLine();
      }
    });
    SCOPED_TRACE(data);
    // status holds 128 plus the signal number when the child was signaled.
    ASSERT_FALSE(r.signaled) << "signal " << r.status - 128;
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status;
    if (r.status == 1) {
      ++fatal;
      std::string err = olvu_test::WithoutPlace(r.file("case.err"));
      // A fatal run's error file must start with kErrBanner and have a message after it.
      ASSERT_EQ(err.rfind(olvu_test::kErrBanner, 0), 0u);
      ASSERT_GT(err.size(), std::string(olvu_test::kErrBanner).size());
      // No report of a sanitizer or of anything else: only the terminal's copy of the message.
      ASSERT_EQ(r.err, "\n" + olvu_test::TerminalReport("case.err", err.substr(std::string(olvu_test::kErrBanner).size())));
    } else {
      // A clean run writes nothing to standard error but the start-up line end.
      ASSERT_EQ(r.err, "\n");
    }
  }
  // At least one of the 60 runs must end fatally, so the fatal path is exercised.
  EXPECT_GT(fatal, 0);
}
