// A user's mistakes in the examples' data files, one change each: each is refused with a message
// that names what was written and where, or runs soundly; a refusal while reading leaves the
// files of an earlier run as they were, and no file ever holds an infinity or a NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/driver/run_olvu.h"
#include "tests/model/gridcase.h"

namespace olvu_test {
namespace {

// Reads the example data file `name` whole from the examples directory; every case below edits its
// own copy of one of these texts.
std::string Example(const std::string& name) { return ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/" + name); }

// `text` with its first `from` replaced by `to` (the change must apply).
std::string Change(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence of `from` is replaced. When `from` is absent, the EXPECT records a
  // failure naming it and the text comes back unchanged, so that case then runs the unedited
  // example.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The 1-based number of the first line of `text` that starts with `line` after its blanks.
int LineOf(const std::string& text, const std::string& line) {
  int n = 1;
  for (std::size_t at = 0; at < text.size(); ++n) {
    // `end` is the line's newline, or the text's end for a last line without one; std::min turns
    // npos into size().
    const std::size_t end = std::min(text.find('\n', at), text.size());
    // Only spaces are skipped, not tabs. On a line of blanks, `first` stops at `end`, so the
    // compare starts at the newline and fails.
    const std::size_t first = std::min(text.find_first_not_of(' ', at), end);
    // Compares `line.size()` characters from the first non-blank, so `line` only has to be a
    // prefix of the file's line.
    if (text.compare(first, line.size(), line) == 0) return n;
    at = end + 1;
  }
  return 0;
}

// A 6 x 2 strip of fluid at rest with one species of reaction `f3` (source 1, diffusivity 0.1).
std::string SpeciesStrip(const std::string& f3) {
  // Starts from the generated problem text and splices species cards into it. Each Change depends
  // on the exact card text that Problem writes.
  GridLayout g;
  g.nx = 6, g.ny = 2;
  g.flags = "Solve_Concentration";
  // Two steps of 0.05 s with results after each, at most 3 iterations; the two empty arguments
  // leave the other data as Problem writes it.
  std::string t = g.Problem("GeneralData Number_of_Steps 2 Time_Increment \"0.05\" [s] OutPut_Step 1 Max_Iterations 3;",
                            "", "ToleranceData;");
  // The species must be defined in the fluid definition before its initial data and properties
  // refer to it by index 1.
  t = Change(t, "Integration_Scheme Backward_Euler;\n",
             "Integration_Scheme Backward_Euler;\nNewSpecDefinition Index 1 Name Salt;\n");
  t = Change(t, "EndInitialDataFunctions;\n", "EndInitialDataFunctions;\nSpeciesInitialData 1 \"0\";\n");
  // F1 to F5 are the species properties; `f3` is spliced in unquoted, so a value of "-1" gives the
  // negative reaction that the "a species growing" case expects to be refused.
  t = Change(t, "Name Grid;\nPhysicalPropertiesFunctions;\n",
             "Name Grid;\nSpeciesProperties;\nF1 \"1\" F2 \"0.1\" [m2/s] F3 \"" + f3 +
                 "\" [1/s] F4 \"1\" [1/s] F5 \"0\" [s];\nEndSpeciesProperties;\nPhysicalPropertiesFunctions;\n");
  return t;
}

// One edited data file and the run's expected outcome: its exit status, the words of its report
// and the line the report points to.
struct Mistake {
  const char* what;
  std::string data;
  int status;
  // Each word is searched for after the end of the previous match, so the listed order must be the
  // order in the file.
  std::vector<std::string> words;  // what the .err holds, in order (the .war, of a run that ends well)
  std::string line;                // the line the report places the reader on ("": none)
  // When true, every kept file from the earlier run must still hold its marker text after the run.
  bool readingRefusal;             // refused while reading: an earlier run's files stay
};

TEST(UserMistakes, EachIsRefusedWithItsWordsOrRunsSoundly) {
  // `shortCavity` cuts the cavity to 3 steps; the cases that must run to the end use it.
  const std::string wall = Example("wall"), cavity = Example("cavity"), dam = Example("dam_break");
  const std::string solid = "SolidDefinition Solve_Temperature";
  const std::string shortCavity = Change(cavity, "Number_of_Steps 100", "Number_of_Steps 3");
  // The gravity card as it stands in the cavity example, replaced whole by the misspelt card of
  // the gravity case; Change reports a failure if the text differs.
  const std::string refusedGravity = "PhysicalData Gravity 0 -9.81 0 [m/s2] Pres_Origin 1 1 0 [m];";
  const std::vector<Mistake> mistakes = {
      {"two fluids in a solid", Change(wall, solid, solid + " Solve_Pseudoconcentration Solve_NavierStokes"), 1,
       {"SolidDefinition: a solid domain cannot take Solve_Pseudoconcentration with Solve_NavierStokes"},
       solid + " Solve_Pseudoconcentration Solve_NavierStokes", true},
      {"two fluids in a solid, Stokes", Change(wall, solid, solid + " Solve_Pseudoconcentration Solve_Stokes"), 1,
       {"cannot take Solve_Pseudoconcentration with Solve_Stokes"}, "", true},
      {"no velocity solve at long steps",
       Change(Change(shortCavity, "Time_Increment \"0.1\"", "Time_Increment \"10\""), "TotalDefinition;",
              "TotalDefinition VC_Inner_Iterations 0;"),
       0, {}, "", false},
      {"a time past a double", Change(shortCavity, "Time_Increment \"0.1\"", "Time_Increment \"1e308\""), 1,
       {"Time_Increment takes the time past the largest number a double holds by step 3"}, "GeneralData", true},
      {"a time past a double later",
       Change(Change(cavity, "Number_of_Steps 100 Time_Increment \"0.1\"",
                     "Number_of_Steps 6 Time_Increment \"if (step<3) then 0.1 else 1e308 endif\""),
              "OutPut_Step 20", "OutPut_Step 1"),
       1, {"Time_Increment takes the time past the largest number a double holds by step 4"}, "", false},
      {"a fluid of density 0", Change(dam, "else 1.0 endif\" [Kg/m3]", "else 0.0 endif\" [Kg/m3]"), 1,
       {"Wrong specific heat field (Density < 0.0) found.", "Density is 0 at node ", " of set 1 (Tank); it must be at least 1e-14"},
       "", false},
      {"a density of 1e-30", Change(shortCavity, "Density \"1\"", "Density \"1e-30\""), 1,
       {"Density is 1e-30 at node 1 of set 1 (Cavity); it must be at least 1e-14"}, "", false},
      {"a negative contact conductance", Change(wall, "Rest_Tem \"2\"", "Rest_Tem \"-2\""), 1,
       {"Wrong contact conductance (Rest_Tem < 0.0) found in interface Contact: -2.", "Check material data."},
       "Set 3 Type Interface", true},
      {"a conductance negative on part of the contact", Change(wall, "Rest_Tem \"2\"", "Rest_Tem \"2-4*x\""), 1,
       {"Wrong contact conductance (Rest_Tem < 0.0) found in interface Contact: -2 at node 5."}, "", false},
      {"a species growing", SpeciesStrip("-1"), 1,
       {"Species problem Salt: the reaction F3 is -1 at node 1 of set 1 (Grid)", "F3 must be 0 or more"}, "", false},
      {"an unknown condition word", Change(cavity, "Node 112 Velc", "Node 112 Velx"), 1,
       {"\"Velx\" is no condition word of a Node line (did you mean Velc?)"}, "Node 112 Velx 1.0 0.0 0.0;", true},
      {"a missing ';'", Change(cavity, "Node 112 Velc 1.0 0.0 0.0;", "Node 112 Velc 1.0 0.0 0.0"), 1,
       {"the line holds \"Node\" twice: a ';' is missing"}, "Node 113 Velc", true},
      {"a fractional count", Change(cavity, "Max_Iterations 100", "Max_Iterations 2.5"), 1,
       {"\"Max_Iterations\" must be followed by a whole number, not by 2.5"}, "GeneralData", true},
      {"a keyword's s dropped", Change(cavity, "Max_Iterations 100", "Max_Iteration 100"), 1,
       {"Don't exist any number after a word \"Max_Iterations\"", "The card holds \"Max_Iteration\": did you mean "
                                                                   "Max_Iterations?"},
       "GeneralData", true},
      {"a keyword misspelt", Change(cavity, "Solve_NavierStokes", "Solve_Navier_Stokes"), 1,
       {"Terms that don't have sense", "\"Solve_Navier_Stokes\" is no keyword here (did you mean Solve_NavierStokes?)"},
       "FluidDefinition", true},
      {"a unit in the wrong case", Change(cavity, "\"1\" [Kg/m3]", "\"1\" [kg/m3]"), 1,
       {"\"[kg/m3]\" has not \"Density\" Dimensions.", "the kilo prefix is K"}, "Function Density", true},
      {"six nodes read from three-node lines", Change(cavity, "NNode 3 Name Cavity", "NNode 6 Name Cavity"), 1,
       {"Repeated index ", "given twice; each element is its number and 6 node numbers (NNode 6)"}, "", true},
      {"an element of four nodes in a set of three", Change(cavity, "\n    1  1 2 13\n", "\n    1  1 2 13 14\n"), 1,
       {"Repeated index 14 in Plex Element", "the line below holds another count of numbers"}, "1  1 2 13 14", true},
      {"a node no list holds", Change(cavity, "\n    1  1 2 13\n", "\n    1  1 2 5000\n"), 1,
       {"Do not exist index 5000 in Plex", "Element 1 names node 5000"}, "1  1 2 5000", true},
      {"a byte-order mark", "\xEF\xBB\xBF" + shortCavity, 0, {}, "", false},
      {"a viscosity of 0 beside walls without slip", Change(shortCavity, "Viscosity \"0.01\"", "Viscosity \"0\""), 0,
       {"Viscosity is 0 at node 1 of set 1 (Cavity), which holds every velocity component (a wall without slip), as do "
        "39 more such nodes", "Give the fluid its \"Function Viscosity\""},
       "", false},
      {"a word no reader takes on a fluid set card", Change(cavity, "NNode 3 Name Cavity;", "NNode 3 Name Cavity Colour Red;"), 1,
       {"Terms that don't have sense", "\"Colour\" is no keyword here", "\"Red\" is no keyword here"},
       "Set 1 Type Fluid ElmType Triangle NNode 3 Name Cavity Colour Red;", true},
      {"a word no reader takes on a solid set card", Change(wall, "Name Plate;", "Name Plate Foo 3;"), 1,
       {"\"Foo\" is no keyword here"}, "Set 2 Type Solid ElmType Triangle NNode 3 Name Plate Foo 3;", true},
      {"a word no reader takes on an interface set card", Change(wall, "Name Contact", "Name Contact Colour Red"), 1,
       {"\"Colour\" is no keyword here"}, "Set 3 Type Interface", true},
      {"a word no reader takes on EndProblem", Change(shortCavity, "EndProblem;", "EndProblem Foo 3;"), 1,
       {"\"Foo\" is no keyword here"}, "EndProblem Foo 3;", true},
      {"a card after the last set block", Change(shortCavity, "EndProblem;", "Results Every 5;\nEndProblem;"), 1,
       {"Wrong \"EndProblem\" card", "The card here is \"Results Every 5;\""}, "Results Every 5;", true},
      {"a word no reader takes on the Nodes card", Change(cavity, "Nodes;", "Nodes Foo;"), 1,
       {"\"Foo\" is no keyword here"}, "Nodes Foo;", true},
      {"a word no reader takes on a block's end", Change(cavity, "EndPhysicalPropertiesFunctions;", "EndPhysicalPropertiesFunctions Bar;"),
       1, {"\"Bar\" is no keyword here"}, "EndPhysicalPropertiesFunctions Bar;", true},
      {"a node number with a fraction", Change(cavity, "Node 1 Velc", "Node 61.9 Velc"), 1,
       {"\"Node\" must be followed by a whole number, not by 61.9"}, "Node 61.9 Velc 0.0 0.0 0.0;", true},
      {"a node of two coordinates", Change(cavity, "   61  0.5 0.5 0.0\n", "   61  0.5 0.5\n"), 1,
       {"Wrong coordinates in node 61 at byte", "(line 85)", "Its line holds 2 coordinates"}, "61  0.5 0.5", true},
      {"an element turned clockwise", Change(cavity, "\n    1  1 2 13\n", "\n    1  1 13 2\n"), 1,
       {"Negative Volume found in fluid set Cavity, element     1"}, "1  1 13 2", true},
      {"a function keyword misspelt", Change(cavity, "Time_Increment", "Time_Incremet"), 1,
       {"Function Time_Increment not found.", "The card holds \"Time_Incremet\": did you mean Time_Increment?"},
       "GeneralData", true},
      {"a word keyword misspelt", Change(cavity, "Integration_Scheme", "Intergration_Scheme"), 1,
       {"\"Integration_Scheme\" must be followed by a word",
        "The card holds \"Intergration_Scheme\": did you mean Integration_Scheme?"},
       "FluidDefinition", true},
      {"a card misspelt", Change(Example("cavity64"), "NonSymmetric Momentum", "NonSymetric Momentum"), 1,
       {"Wrong \"ElmSets\" card", "The card here is \"NonSymetric Momentum", "did you mean NonSymmetric?"}, "NonSymetric", true},
      {"a value word misspelt", Change(cavity, "Backward_Euler;", "Backward_Euler Control_Increment Hgh;"), 1,
       {"Increment control Hgh not implemented", "Control_Increment is one of High, Medium, Low or None: did you mean High?"},
       "FluidDefinition", true},
      {"a set kind misspelt", Change(cavity, "Type Fluid", "Type Fuild"), 1,
       {"ElmSet Fuild not implemented", "is one of Fluid, Body, WBody or FreeS: did you mean Fluid?"}, "Set 1 Type Fuild",
       true},
      {"a gravity word misspelt", Change(shortCavity, refusedGravity, "PhysicalData Gravty 0 -9.81 0 [m/s2];"), 1,
       {"\"Gravty\" is no keyword here (did you mean Gravity?)"}, "PhysicalData", true},
  };
  // Each mistake gets a fresh Folder, so no case sees another's files.
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(m.what);
    Folder dir;
    // The files of an earlier run of the same name.
    const char* const kept[] = {".res", ".rst", ".for", ".mov"};
    // Marker files under the names the run would write, so a refusal while reading can be shown to
    // leave them untouched.
    for (const char* ext : kept) dir.write(std::string("case") + ext, std::string("earlier ") + ext + "\n");
    dir.write("case", m.data);
    // The data file is named "case", so every output file and the "Reading case" report carry that
    // name.
    const Outcome r = dir.olvu({"-name", "case"});
    // ASSERT returns from the whole test, so a wrong status ends the remaining cases too; the .err
    // text is printed with it.
    ASSERT_EQ(r.status, m.status) << dir.read("case.err");
    EXPECT_LT(r.status, 128);  // never a signal
    // A run that succeeds reports its words as warnings in case.war; a refused run reports them in
    // case.err.
    const std::string err = dir.read("case.err"), said = m.status == 0 ? dir.read("case.war") : err;
    std::size_t at = 0;
    for (const std::string& w : m.words) {
      // A missing word leaves `at` where it was, so the next word is still searched from after the
      // last match.
      const auto found = said.find(w, at);
      EXPECT_NE(found, std::string::npos) << w << "\n" << said;
      if (found != std::string::npos) at = found + w.size();
    }
    if (!m.line.empty()) {
      // The report places the reader as a tab, "Reading case, line N: " and the line's text; N is
      // taken from the edited data, so edits that add or remove lines shift it.
      const std::string place = "\tReading case, line " + std::to_string(LineOf(m.data, m.line)) + ": " + m.line;
      EXPECT_NE(err.find(place), std::string::npos) << place << "\n" << err;
    }
    // A run that ends with status 0 must write nothing to case.err.
    if (m.status == 0) {
      EXPECT_EQ(err, "");
    }
    for (const char* ext : kept) {
      const std::string text = dir.read(std::string("case") + ext);
      // Only reading refusals promise the earlier files. A refusal later in the run may already
      // have rewritten them, so those cases skip this comparison.
      if (m.readingRefusal) {
        EXPECT_EQ(text, std::string("earlier ") + ext + "\n") << ext;
      }
      // A plain substring search over each whole file, in lower and upper case, for every case
      // whatever its status.
      for (const char* bad : {"inf", "nan", "INF", "NAN"}) EXPECT_EQ(text.find(bad), std::string::npos) << ext << " " << bad;
    }
  }
}

}  // namespace
}  // namespace olvu_test
