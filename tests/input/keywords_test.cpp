// The keyword table: the words it offers for a misspelt one, and its rows.
#include <gtest/gtest.h>
#include <strings.h>

#include <set>
#include <string>

#include "input/keywords.h"

namespace {

TEST(Keywords, AMisspeltWordIsOfferedTheKeywordsItMayHaveMeant) {
  const struct {
    const char* card;  // null: every card
    const char* word;
    const char* offered;
  } cases[] = {
      {"Node", "Velx", "Velc"},                    // one letter wrong
      {"Node", "velc", ""},                        // the keyword itself, in another case: nothing to offer
      {"Node", "Tmp", "Temp"},                     // one left out
      {nullptr, "Max_Iteration", "Max_Iterations"},  // a plural dropped
      {nullptr, "Solve_Navier_Stokes", "Solve_NavierStokes"},  // an underscore added
      {nullptr, "Sharp_Angel", "Sharp_Angle"},     // two letters swapped
      {nullptr, "Bogus", ""},                      // nothing near
      {"Node", "Solve_NavierStoke", ""},           // near a keyword of another card only
      {"Node", "Pre", "Pres"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(NearestKeywords(c.card, c.word), c.offered);
  }
}

TEST(Keywords, EachKeywordStandsOnceOnItsCardAndMeansSomething) {
  std::set<std::string> seen;
  for (const Keyword& k : Keywords()) {
    std::string key = std::string(k.card) + "/" + k.word;
    for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(seen.insert(key).second) << key;
    EXPECT_NE(std::string(k.meaning), "") << key;
    EXPECT_TRUE(IsKeyword(k.card, k.word)) << key;
  }
  // The words a Node line acts on are all known to its check.
  for (const char* w : {"Node", "Pres", "TPres", "CondPres", "TVel", "Velc", "Fix", "Delt", "Norm", "lVl", "LVel",
                        "CondVel", "Temp", "TTemp", "CondTemp", "Phi", "TPhi", "CondPhi", "Conc", "TConc", "CondConc",
                        "Index", "DMesh", "Fix_Field", "Fix_Null", "No_Fix", "Turb", "Beta", "TPsed", "DSymm", "Symm"})
    EXPECT_TRUE(IsKeyword("Node", w)) << w;
  EXPECT_FALSE(IsKeyword("Node", "Velx"));
}

}  // namespace
