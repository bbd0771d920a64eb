/*
 * Tests the stack of open input files behind the card reader. Each case runs in a child process
 * through RunInChild or RunOnData, after the data files are written into a scratch directory, and
 * then checks the child's exit status, standard output or error file. The cases cover naming the
 * stack and reopening a file, missing files and the end of the data file, Include cards that nest
 * and return to the card after them, malformed includes, and the fatal limits on include cycles
 * and depth.
 */
#include "input/filestack.h"

#include <sys/stat.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/error.h"
#include "input/input.h"
#include "input/line.h"
#include "tests/input/reader_support.h"

using olvu_test::ExpectFatal;
using olvu_test::RunInChild;
using olvu_test::RunOnData;
using olvu_test::WriteFile;

// PrintName lists the stack from the top down, so c.dat comes before b.dat and a.dat. After one
// Pop, a FileLink built from the new top streams b.dat from its first byte, and it has no link
// below it.
TEST(FileStack, NamesTopFirstAndReopensAtStart) {
  auto r = RunInChild(
      [] {
        FileStack s("a.dat");
        s.include("b.dat");
        s.include("c.dat");
        s.PrintName(std::cout);
        s.Pop();
        FileLink again(s.Top());
        std::cout << again.Stream()->rdbuf() << "|" << (again.Below() == nullptr);
      },
      [](const std::string& dir) {
        WriteFile(dir + "/a.dat", "A;");
        WriteFile(dir + "/b.dat", "B;");
        WriteFile(dir + "/c.dat", "C;");
      });
  EXPECT_EQ(r.status, 0);
  // The leading space and the blank lines belong to PrintName's layout. "B;" is the whole of
  // b.dat, and "1" means Below gave null.
  EXPECT_EQ(r.out, " Current input file stack:\n\n\tc.dat\n\tb.dat\n\ta.dat\n\nB;|1");
}

TEST(FileStack, MissingFilesAndTheEndOfTheDataFileAreFatal) {
  auto missing = RunInChild([] {
    MemoryControlOn("case");
    // A first file that cannot be found is fatal already in the constructor, before any card is
    // read.
    FileStack s("nofile.dat");
  });
  ExpectFatal(missing, "Cannot find input file \"nofile.dat\"\n");
  auto end = RunInChild(
      [] {
        MemoryControlOn("case");
        FileStack s("a.dat");
        // Popping the only file on the stack, the data file itself, is reported as an unexpected
        // end of that file.
        s.Pop();
      },
      [](const std::string& dir) { WriteFile(dir + "/a.dat", ""); });
  ExpectFatal(end, "Unexpected end of file a.dat found\n");

  // Between cards the end may be asked for, below an included file and after comments as well;
  // inside a brace comment it is the end of a card that never came.
  auto clean = RunOnData(
      "A; Include b.dat; ! the end",
      [](Input& in) {
        // ReadLineOrEnd gives false only at a clean end between cards. The included b.dat, its
        // trailing brace comment and the final '!' comment do not stop the loop early.
        while (in.ReadLineOrEnd()) {
          std::cout << in.FirstWord();
          in.JumpLine();
        }
        // A second call after the end gives false again, printed as 0.
        std::cout << "|" << in.ReadLineOrEnd();
      },
      [](const std::string& dir) { WriteFile(dir + "/b.dat", "B; {x}\n"); });
  EXPECT_EQ(clean.status, 0) << olvu_test::WithoutPlace(clean.file("case.err"));
  // The leading line end is written by the child before the body runs. A and B are the two cards
  // read.
  EXPECT_EQ(clean.out, "\nAB|0");
  // The brace comment opened on the second card never closes, so the file ends inside a card, and
  // that is fatal.
  olvu_test::ExpectFatalOn("A; { never closed\n",
                           [](Input& in) {
                             in.ReadLineOrEnd();
                             in.JumpLine();
                             in.ReadLineOrEnd();
                           },
                           "Unexpected end of file case.dat found\n");
}

// Each Include is followed by the rest of its file, so the reader goes down through In1..In20 and
// then climbs back through Out20..Out1 before Last.
TEST(FileStack, IncludeCardsNestAndReturnAfterTheirCard) {
  // Twenty files deep; each holds a card, its include and a card after it.
  auto r = RunOnData(
      "First; Include f1.dat; Last; End;",
      [](Input& in) {
        for (;;) {
          in.ReadLine();
          std::cout << in.FirstWord() << " ";
          if (std::string(in.FirstWord()) == "End") break;
        }
      },
      [](const std::string& dir) {
        for (int i = 1; i <= 20; ++i) {
          // f20.dat has no Include, so the chain stops there. Each Out card sits on its own line
          // after the Include line.
          std::string next = i < 20 ? "Include f" + std::to_string(i + 1) + ".dat;" : "";
          WriteFile(dir + "/f" + std::to_string(i) + ".dat",
                    "In" + std::to_string(i) + ";\n" + next + "\nOut" + std::to_string(i) + ";\n");
        }
      });
  EXPECT_EQ(r.status, 0) << olvu_test::WithoutPlace(r.file("case.err"));
  std::string want = "\nFirst ";
  for (int i = 1; i <= 20; ++i) want += "In" + std::to_string(i) + " ";
  // The Out cards come back in reverse: the deepest file finishes first.
  for (int i = 20; i >= 1; --i) want += "Out" + std::to_string(i) + " ";
  EXPECT_EQ(r.out, want + "Last End ");
}

TEST(FileStack, IncludeCardsAndTheirFaults) {
  auto r = RunOnData(
      "include more.dat; Include a b; Include 3; End;",
      [](Input& in) {
        in.ReadLine();
        // The Include keyword is matched regardless of case, so the first card the caller sees is
        // "Card 7" from more.dat.
        std::cout << in.FirstWord() << in.GetInt("Card") << " ";
        in.ReadLine();
        // An Include followed by two words, or by a number, is not taken as an include. It comes
        // back as an ordinary card with 3 words, or with 1 number.
        std::cout << in.FirstWord() << in.NWords() << " ";
        in.JumpLine();
        in.ReadLine();
        std::cout << in.FirstWord() << in.NNumbers() << " ";
        in.JumpLine();
        in.ReadCard("End");
      },
      [](const std::string& dir) { WriteFile(dir + "/more.dat", "Card 7;"); });
  EXPECT_EQ(r.status, 0) << olvu_test::WithoutPlace(r.file("case.err"));
  EXPECT_EQ(r.out, "\nCard7 Include3 Include1 ");

  // An Include with no word after it is fatal, even when it is not the first word of the card.
  olvu_test::ExpectFatalOn("more.dat Include;", [](Input& in) { in.ReadLine(); },
                           "\"Include\" must be followed by a word\n");
  olvu_test::ExpectFatalOn("Include none.dat;", [](Input& in) { in.ReadLine(); },
                           "Cannot find input file \"none.dat\"\n");
  // A directory opens but reads as empty: its include would be passed over in silence.
  ExpectFatal(RunOnData("Include sub; End;", [](Input& in) { in.ReadLine(); },
                        [](const std::string& dir) { mkdir((dir + "/sub").c_str(), 0775); }),
              "Cannot open input file \"sub\"\n");
  // The data file ends inside an include's card: the pop goes on into the data file.
  auto cross = RunOnData(
      "Include part.dat; 2;", [](Input& in) { in.ReadLine(); std::cout << in.GetInt("Split"); },
      [](const std::string& dir) { WriteFile(dir + "/part.dat", "Split"); });
  // The card "Split" from part.dat is finished by "2;" in the data file, so GetInt finds 2.
  EXPECT_EQ(cross.out, "\n2");
}

TEST(FileStack, IncludeCyclesAndDepthAreFatal) {
  // Reads cards until the one whose first word is End, so any fatal include is reached first.
  auto ReadAll = [](Input& in) {
    do in.ReadLine();
    while (std::string(in.FirstWord()) != "End");
  };
  // The data file including itself by its own name is caught as a cycle.
  olvu_test::ExpectFatalOn("A; Include case.dat; End;", ReadAll,
                           "Input file \"case.dat\" includes itself\n");
  // Through another file, and under another name of the same file.
  ExpectFatal(RunOnData("Include b.dat; End;", ReadAll,
                        [](const std::string& dir) { WriteFile(dir + "/b.dat", "B; Include ./case.dat;"); }),
              "Input file \"./case.dat\" includes itself\n");
  // A chain of distinct files stops at the stated depth.
  ExpectFatal(RunOnData("Include f1.dat; End;", ReadAll,
                        [](const std::string& dir) {
                          // 101 files, each including the next. The depth check fires as f101.dat
                          // is included, before its Include of the never-written f102.dat is read.
                          for (int i = 1; i <= 101; ++i)
                            WriteFile(dir + "/f" + std::to_string(i) + ".dat",
                                      "Include f" + std::to_string(i + 1) + ".dat;");
                        }),
              "Input file \"f101.dat\" included more than 100 levels deep\n");
}
