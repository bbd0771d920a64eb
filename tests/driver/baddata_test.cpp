// Faults in the problem-wide part of a data file and in the time-increment function: each ends the
// run with its message in the .err file and exit status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/driver/run_olvu.h"

namespace olvu_test {
namespace {

std::string Cavity() { return DataFile("cavity"); }

// The cavity without the text from `from` up to (not including) `to`.
std::string Without(const std::string& from, const std::string& to) {
  std::string s = Cavity();
  // The end is searched for only from the start's position, so the cut runs to the first `to` at
  // or after `from`: Without("TotalDefinition", "EndProblem") drops the TotalDefinition block but
  // keeps "EndProblem".
  const auto a = s.find(from);
  const auto b = s.find(to, a);
  EXPECT_NE(a, std::string::npos);
  EXPECT_NE(b, std::string::npos);
  // Removes exactly the range [a, b), so `to` itself stays in the returned text.
  return s.erase(a, b - a);
}

// One refused data file: `what` labels the case in failure traces, `data` is the whole altered
// file, and `message` is the text expected in cavity.err.
struct BadFile {
  std::string what;
  std::string data;
  std::string message;
};

TEST(BadData, EachFaultOfTheDataFileHasItsMessage) {
  // This must match the cavity's GeneralData card character for character; the cases that add keys
  // drop its final ';' (substr to size - 1) and append their keys with a new ';', e.g. "...
  // Max_Iterations 3 Refine_Mesh Fine;".
  const std::string general = "GeneralData Number_of_Steps 2 Time_Increment \"0.1\" [s] OutPut_Step 1 Max_Iterations 3;";
  auto withGeneral = [&](const std::string& g) { return Replace(Cavity(), general, g); };
  // Each case changes one thing in the good cavity, so the message it expects can come only from
  // that change.
  const BadFile bad[] = {
      {"unused term", Replace(Cavity(), "[m/s2];", "[m/s2] Bogus 3;"),
       "Bug found!\n Terms that don't have sense found in input file.\n\tPhysicalData Gravity 0 -9.81 0 [m/s2] Bogus "
       "3;\n\t\"Bogus\" is no keyword here\n"},
      {"no steps", Replace(Cavity(), "Number_of_Steps 2", "Number_of_Steps 0"), "Wrong Number of Steps\n"},
      {"no output step", Replace(Cavity(), "OutPut_Step 1", "OutPut_Step 0"), "Wrong Output Steps\n"},
      {"no iterations", Replace(Cavity(), "Max_Iterations 3", "Max_Iterations 0"), "Max_Iterations must be >= 1\n"},
      {"zero increment", Replace(Cavity(), "\"0.1\" [s]", "\"0\" [s]"), "Too Small Time Increment found\n"},
      {"infinite increment", Replace(Cavity(), "\"0.1\" [s]", "\"1e308*10\" [s]"), "Too Small Time Increment found\n"},
      {"run velocity 0", withGeneral(general.substr(0, general.size() - 1) + " NewRunVelocities 1 0 2 StepsNewRunVelocities 5;"),
       "Wrong definition of NewRunVelocities\n"},
      {"no steps for the new runs", withGeneral(general.substr(0, general.size() - 1) + " NewRunVelocities 1 2 StepsNewRunVelocities 0;"),
       "Wrong minimum StepsNewRunVelocities given\n"},
      {"refinement word", withGeneral(general.substr(0, general.size() - 1) + " Refine_Mesh Fine;"),
       "Background mesh type Fine not implemented\n\tRefine_Mesh is one of None, Residual, Distance or Velocity\n"},
      {"gravity of two", Replace(Cavity(), "Gravity 0 -9.81 0", "Gravity 0 -9.81"), "Gravity must be three dimensional\n"},
      {"origin of two", Replace(Cavity(), "[m/s2];", "[m/s2] Pres_Origin 0 0 [m];"),
       "Origin of pressure must be three dimensional\n"},
      {"output units", Replace(Cavity(), "ProblemDefinition;", "OutputUnits Length [mm] Time [s];\nProblemDefinition;"),
       "OutputUnits (Length, Time and Mass) must be defined\n"},
      {"nodes not consecutive", Replace(Cavity(), "  3  1.0 0.0 0.0\n", ""), "Nodes must have consecutive indexes. See index 3\n"},
      {"no definition block", Without("FluidDefinition", "TotalDefinition"), "Problem to be Solved not Defined\n\tThe card here is \"TotalDefinition;\": the \"FluidDefinition\" card must come before it\n"},
      {"no total definition", Without("TotalDefinition", "EndProblem"), "Wrong input file found. TotalDefinition is missing.\n\tThe card here is \"EndProblem;\": the \"TotalDefinition\" card must come before it\n"},
      {"no tolerance data", Without("ToleranceData", "ElmSets;\nEndElmSets;\nEndProblem"), "Wrong \"ToleranceData\" card\n\tThe card here is \"ElmSets;\": the \"ToleranceData\" card must come before it\n"},
      {"empty element list", Without("  1  1 2 5", "End Elements"), "Mesh 1: Element list is empty\n"},
      {"no boundary block", Without("Boundary;", "TotalDefinition"),
       "Wrong \"Boundary\" card\n\tThe card here is \"TotalDefinition;\": the \"Boundary\" card must come before it\n"},
      {"boundary card misspelt", Replace(Cavity(), "Boundary;", "Boundaries;"),
       "Wrong \"Boundary\" card\n\tThe card here is \"Boundaries;\": the \"Boundary\" card must come before it\n"},
      {"file cut inside a card", Cavity().substr(0, 70), "Unexpected end of file cavity found\n"},
      {"solid definition", Replace(Cavity(), "TotalDefinition;", "SolidDefinition;\nTotalDefinition;"),
       "\"Integration_Scheme\" must be followed by a word\n"},
      {"interface set", Replace(Cavity(), "ElmSets;\nEndElmSets;\nEndProblem", "ElmSets;\nSet 4 Type Interface;\nEndElmSets;\nEndProblem"),
       "Interface set 4 needs both a fluid and a solid domain\n"},
      {"other total set", Replace(Cavity(), "ElmSets;\nEndElmSets;\nEndProblem", "ElmSets;\nSet 4 Type Fluid;\nEndElmSets;\nEndProblem"),
       "ElmSet Fluid not implemented\n\tThe Type of a set of the TotalDefinition's block is Interface\n"},
  };
  // Every case runs in a fresh Folder, so no file left by an earlier case can satisfy the checks
  // of a later one.
  for (const BadFile& b : bad) {
    SCOPED_TRACE(b.what);
    // If a case's data came out equal to the good cavity, the run would succeed and the checks
    // below would fail; this stops the case with a clearer report.
    ASSERT_NE(b.data, Cavity());
    Folder dir;
    dir.write("cavity", b.data);
    // Exit status 1 is the data-fault status; command-line faults end with 2 (see
    // commandline_test).
    const Outcome r = dir.olvu({"-name", "cavity"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("cavity.err")), ErrFile(b.message));
    // Besides the .err file, the terminal output must hold the report that points to it; the
    // assertion prints the whole stderr when the report is absent.
    EXPECT_NE(olvu_test::WithoutPlace(r.err).find(TerminalReport("cavity.err", b.message)), std::string::npos) << r.err;
    // A refused file writes no result file that could pass for the run's.
    for (const char* ext : {".res", ".for", ".mov", ".rst"})
      EXPECT_FALSE(dir.exists(std::string("cavity") + ext)) << ext;
  }
}

// Each case first makes a good run to record its outputs, then refuses a file of the same name, so
// the checks compare against what the good run wrote.
TEST(BadData, RefusedFileLeavesTheEarlierResultsAlone) {
  // A good run, then the same name refused at its first card or further in: the refused run's
  // message is in .err, and the good run's results are as it left them; .war holds what the
  // refused run said before its error (refused at the first card, nothing: never the good run's).
  const std::string springs = Replace(ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/spring_body"),
                                      "Number_of_Steps 160", "Number_of_Steps 2");
  const struct {
    const char* what;
    std::string name, good, bad;
    const char* message;
  } cases[] = {
      {"first card", "cavity", DataFile("cavity"), Replace(DataFile("cavity"), "OLVU_2D;", "OLVU_3D;"),
       "OLVU_2D: Incorrect input file format: the data file is OLVU_3D; run it with -3D\n"},
      {"a spring of five values", "spring_body", springs,
       Replace(springs, "Springs 100 0 1 1.4762912 1 0.5", "Springs 100 0 1 1.4762912 1"),
       "Square Error: Springs has 5 values; a spring needs 6 (KD KR Ax Ay Bx By)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    dir.write(c.name, c.good);
    ASSERT_EQ(dir.olvu({"-name", c.name}).status, 0);
    // Outputs of the good run that the refused run must leave byte for byte; index 0 is ".res".
    const char* const kept[] = {".res", ".for", ".mov", ".rst", ".kvo.res", ".sat"};
    std::vector<std::string> files;
    for (const char* ext : kept) files.push_back(dir.read(c.name + ext));
    ASSERT_FALSE(files[0].empty());
    const std::string war = WithoutHeapNotes(dir.read(c.name + ".war"));
    dir.write(c.name, c.bad);
    const Outcome r = dir.olvu({"-name", c.name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read(c.name + ".err")), ErrFile(c.message));
    for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(dir.read(c.name + kept[k]), files[k]) << kept[k];
    // The refused run's .war differs from the good run's, whether it holds the refused run's own
    // notes or nothing.
    EXPECT_NE(WithoutHeapNotes(dir.read(c.name + ".war")), war);
  }
  // Kept apart from the loop because here the good run's .war is expected to be emptied, not
  // merely changed.
  Folder dir;
  // In three dimensions the 2D file is the wrong one: its .war is emptied, the good run's gone.
  dir.write("cavity", DataFile("cavity"));
  ASSERT_EQ(dir.olvu({"-name", "cavity"}).status, 0);
  ASSERT_NE(WithoutHeapNotes(dir.read("cavity.war")), "");
  EXPECT_EQ(dir.olvu({"-3D", "-name", "cavity"}).status, 1);
  EXPECT_EQ(olvu_test::WithoutPlace(dir.read("cavity.err")),
            ErrFile("OLVU_3D: Incorrect input file format: the data file is OLVU_2D; run it without -3D\n"));
  EXPECT_EQ(WithoutHeapNotes(dir.read("cavity.war")), "");
  // The next good run removes the error file of the failed one.
  EXPECT_EQ(dir.olvu({"-name", "cavity"}).status, 0);
  // The failed run's .err does not survive a later successful run of the same name.
  EXPECT_FALSE(dir.exists("cavity.err"));
}

TEST(BadData, TimeIncrementThatFailsAtStepTwoKeepsStepOne) {
  // Both increments are refused at step 2: "0" directly, and inf minus inf, which is NaN under
  // IEEE arithmetic.
  for (const char* late : {"0", "1e308*10-1e308*10"}) {
    SCOPED_TRACE(late);
    Folder dir;
    // The expression gives 0.1 at step 1 and the late value from step 2 on, so step 1 completes
    // before the fault.
    dir.write("cavity", Replace(DataFile("cavity"), "\"0.1\" [s]",
                                std::string("\"if (step<2) then 0.1 else ") + late + " endif\" [s]"));
    const Outcome r = dir.olvu({"-name", "cavity"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("cavity.err")), ErrFile("Too Small Time Increment found\n"));
    const std::string res = dir.read("cavity.res");
    EXPECT_NE(res.find("Result \"VELOCITY\" \"QUELMA\" 0.1 Vector OnNodes"), std::string::npos);
    EXPECT_EQ(res.find("QUELMA\" 0.2"), std::string::npos);
    // The restart frame records step 1 with its time and increment, so a restart resumes after the
    // last good step.
    EXPECT_EQ(RstFrame(dir.read("cavity.rst")), "Problem;\nCurrent_Step = 1 ,\tTotal_Time = 0.1 ,\tTime_Increment = 0.1;\nEndProblem;\n");
  }
}

TEST(BadData, UnwritableResultFileIsFatal) {
  Folder dir;
  dir.write("cavity", DataFile("cavity"));
  // A directory under the result file's name cannot be opened as a file for writing, which makes
  // opening the output fail.
  ASSERT_EQ(mkdir(dir.path("cavity.res").c_str(), 0775), 0);
  const Outcome r = dir.olvu({"-name", "cavity"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(olvu_test::WithoutPlace(dir.read("cavity.err")), ErrFile("Cannot open output file \"cavity.res\"\n"));
}

TEST(BadData, FailedWritesAreFatal) {
  // A full device takes the file open but refuses the bytes: the run must not go on as if written.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* ext : {".res", ".mov", ".rst"}) {
    SCOPED_TRACE(ext);
    Folder dir;
    dir.write("cavity", DataFile("cavity"));
    // Writes to /dev/full fail with ENOSPC after a successful open, so each output file in turn
    // opens but refuses its data.
    ASSERT_EQ(symlink("/dev/full", dir.path(std::string("cavity") + ext).c_str()), 0);
    const Outcome r = dir.olvu({"-name", "cavity"});
    EXPECT_EQ(r.status, 1);
    // The message names the output file that failed, so each of the three extensions gives its own
    // text.
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("cavity.err")), ErrFile(std::string("Cannot write output file \"cavity") + ext + "\"\n"));
  }
}

}  // namespace
}  // namespace olvu_test
