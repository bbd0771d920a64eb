// Where the output files of a run go and what happens when one cannot be made: every file of the
// run is created through one helper, and a failure stops the run instead of losing its writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <regex>

#include "tests/driver/cavity_data.h"
#include "tests/driver/run_olvu.h"

namespace olvu_test {
namespace {

TEST(RunOutputFiles, EachFileThatCannotBeCreatedIsFatal) {
  // A folder of the file's name cannot be opened for writing.
  for (const char* ext : {".rst", ".for", ".mov", ".kvo.res", ".kvo.msh", ".sat", ".tim", ".bgm"}) {
    SCOPED_TRACE(ext);
    Folder dir;
    dir.write("cavity", Replace(CavityData(), "Max_Iterations 3;", "Max_Iterations 3 Refine_Mesh Residual;"));
    const std::string file = std::string("cavity") + ext;
    ASSERT_EQ(mkdir(dir.path(file).c_str(), 0775), 0);
    const Outcome r = dir.olvu({"-name", "cavity"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("cavity.err")), ErrFile("Cannot open output file \"" + file + "\"\n"));
  }
}

TEST(RunOutputFiles, BackgroundMeshFileOnlyWhenRefinementIsAsked) {
  Folder dir;
  dir.write("cavity", Replace(CavityData(), "Max_Iterations 3;", "Max_Iterations 3 Refine_Mesh None;"));
  ASSERT_EQ(dir.olvu({"-name", "cavity"}).status, 0) << olvu_test::WithoutPlace(dir.read("cavity.err"));
  EXPECT_FALSE(dir.exists("cavity.bgm"));
  dir.write("cavity", Replace(CavityData(), "Max_Iterations 3;", "Max_Iterations 3 Refine_Mesh Residual;"));
  ASSERT_EQ(dir.olvu({"-name", "cavity"}).status, 0) << olvu_test::WithoutPlace(dir.read("cavity.err"));
  EXPECT_TRUE(dir.exists("cavity.bgm"));
}

TEST(RunOutputFiles, MissingDataFileCreatesNoFileButItsError) {
  Folder dir;
  const Outcome r = dir.olvu({"-name", "nothere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(olvu_test::WithoutPlace(dir.read("nothere.err")), ErrFile("Cannot find input file \"nothere\"\n"));
  for (const char* ext : {".res", ".tim", ".for", ".mov", ".rst"})
    EXPECT_FALSE(dir.exists(std::string("nothere") + ext)) << ext;
  // Only the heap check may have written there, depending on the allocator.
  EXPECT_EQ(WithoutHeapNotes(dir.read("nothere.war")), "");
}

TEST(RunOutputFiles, ToolOnAMissingDataFileCreatesNoTimingTable) {
  Folder dir;
  for (const char* tool : {"Write_Mesh", "Create_Rst", "Sink_and_Trim"}) {
    SCOPED_TRACE(tool);
    const Outcome r = dir.olvu({"-name", "nothere", "-tool", tool});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("nothere.err")), ErrFile("Cannot find input file \"nothere\"\n"));
    for (const char* ext : {".tim", ".res", ".out.msh", ".rst"})
      EXPECT_FALSE(dir.exists(std::string("nothere") + ext)) << ext;
    EXPECT_EQ(WithoutHeapNotes(dir.read("nothere.war")), "");
  }
}

TEST(RunOutputFiles, LongDataFileNamesKeepEveryExtension) {
  // Longer than any fixed buffer for a name and its longest extension would allow.
  const std::string name(200, 'c');
  Folder dir;
  dir.write(name, CavityData());
  const Outcome r = dir.olvu({"-name", name});
  ASSERT_EQ(r.status, 0) << olvu_test::WithoutPlace(dir.read(name + ".err"));
  for (const char* ext : {".res", ".rst", ".for", ".mov", ".war", ".tim", ".kvo.res", ".kvo.msh", ".sat"})
    EXPECT_TRUE(dir.exists(name + ext)) << ext;
  EXPECT_EQ(RstFrame(dir.read(name + ".rst")), "Problem;\nCurrent_Step = 2 ,\tTotal_Time = 0.2 ,\tTime_Increment = 0.1;\nEndProblem;\n");
}

// Runs olvu in `dir` on `name` and sends it SIGINT once it has printed `lines` lines and then
// either the test has counted to `wait` or, with `watch`, the restart file is being written (a
// file beside it, or the file shorter than it was); the run's exit status (128 + the signal when
// the signal ended it).
int InterruptedAfter(const Folder& dir, const std::string& name, int lines, int wait, bool watch) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (chdir(dir.path("").c_str()) != 0) _exit(127);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(OLVU_EXE, OLVU_EXE, "-name", name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* text = fdopen(out[0], "r");
  int seen = 0;
  for (int c; seen < lines && (c = std::fgetc(text)) != EOF;) seen += c == '\n';
  const std::string rst = dir.path(name + ".rst"), beside = rst + ".tmp";
  struct stat st {};
  const off_t whole = stat(rst.c_str(), &st) == 0 ? st.st_size : 0;
  int status = 0;
  bool ended = false;
  while (watch && !ended && stat(beside.c_str(), &st) != 0 && (stat(rst.c_str(), &st) != 0 || st.st_size >= whole))
    ended = waitpid(pid, &status, WNOHANG) == pid;
  volatile int counted = 0;
  for (int k = 0; k < wait; ++k) counted = counted + 1;
  if (!ended) kill(pid, SIGINT);
  while (std::fgetc(text) != EOF) {
  }
  std::fclose(text);
  if (!ended) waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RunOutputFiles, AnInterruptLeavesEveryFileWhole) {
  // cavity64 writing its velocity and its restart file at every step, interrupted (Ctrl-C) after
  // a step has printed its "STEP = " line, which its writes follow: half of the interrupts at
  // varied moments after the line, half as soon as the restart file is being written (the program
  // before whole-file writes left it empty or cut at each of these). Whatever the moment, the
  // restart file is the last whole one (a restart from it runs), the result file holds whole
  // blocks and the force table whole lines, and nothing is left beside them.
  const std::string data = Replace(Replace(ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/cavity64"), "OutPut_Step 1000", "OutPut_Step 1"),
                                   "\nNodes;", "\nWriteResultsData Velocity;\nNodes;");
  ASSERT_NE(data.find("OutPut_Step 1 "), std::string::npos);
  ASSERT_NE(data.find("WriteResultsData"), std::string::npos);
  int interrupted = 0;
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    Folder dir;
    dir.write("cavity64", data);
    // Three banner lines, then four a step, the third of them "STEP = ".
    const int status = InterruptedAfter(dir, "cavity64", 2 + 4 * (k % 4 + 2), k % 2 ? 0 : 400000 * k, k % 2);
    ASSERT_TRUE(status == 0 || status == 128 + SIGINT) << status;
    interrupted += status != 0;
    EXPECT_FALSE(dir.exists("cavity64.rst.tmp"));
    const std::string res = dir.read("cavity64.res");
    EXPECT_EQ(Count(res, "\nResult "), Count(res, "\nEnd Values\n"));
    EXPECT_TRUE(res.empty() || res.substr(res.size() - 11) == "End Values\n");
    const std::string forces = dir.read("cavity64.for");
    EXPECT_TRUE(forces.empty() || forces.back() == '\t' || forces == "\n");
    if (!dir.exists("cavity64.rst")) continue;
    std::smatch step;
    const std::string rst = dir.read("cavity64.rst");
    if (!std::regex_search(rst, step, std::regex("Current_Step = ([0-9]+)")) || !rst.ends_with("EndProblem;\n")) {
      ADD_FAILURE() << "a restart file cut at " << rst.size() << " bytes";
      continue;
    }
    const std::string next = "Number_of_Steps " + std::to_string(std::stoi(step[1]) + 1);
    dir.write("cavity64", Replace(Replace(data, "Number_of_Steps 1000", next), "Max_Iterations 1;", "Max_Iterations 1 Restart;"));
    const Outcome r = dir.olvu({"-name", "cavity64"});
    EXPECT_EQ(r.status, 0) << olvu_test::WithoutPlace(dir.read("cavity64.err"));
  }
  EXPECT_GT(interrupted, 5);
}

}  // namespace
}  // namespace olvu_test
