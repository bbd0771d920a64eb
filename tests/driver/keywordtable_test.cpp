// The user's manual lists the reader's own keyword table: the two cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "input/keywords.h"
#include "tests/driver/run_olvu.h"

namespace olvu_test {
namespace {

TEST(KeywordTable, TheReadmeHoldsTheReadersTable) {
  const std::string readme = ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/../README.md");
  const std::string open = "<!-- keyword table -->\n", close = "<!-- end of keyword table -->";
  const auto a = readme.find(open), b = readme.find(close);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  const std::string written = readme.substr(a + open.size(), b - a - open.size());
  // On a difference the table to paste is left beside the test's build.
  if (written != KeywordTable()) std::ofstream("keyword_table.md") << KeywordTable();
  EXPECT_EQ(written, KeywordTable()) << "README.md's keyword table differs from input/keywords.cpp's: "
                                        "paste keyword_table.md (in the test's folder) between its markers";
}

}  // namespace
}  // namespace olvu_test
