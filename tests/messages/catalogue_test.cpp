#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/catalogue.hpp"

namespace rewrap::messages::catalogue {
namespace {

const std::vector<Declaration> declared = {{"MSG_A", 3}, {"MSG_B", 5}};

std::vector<std::string> problems_of(const std::string& file) {
  std::vector<std::string> problems;
  const auto entries = parse_catalogue(file, problems);
  for (auto& problem : check(entries, declared)) problems.push_back(problem);
  return problems;
}

TEST(Catalogue, ReadsNameAndTextKeepingBlanksAndQuotes) {
  std::vector<std::string> problems;
  const auto entries = parse_catalogue(
      "# comment\n\nMSG_A \" a \"\r\nMSG_B   \"say \"hi\" \"\nMSG_C \"\"", problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "MSG_A");
  EXPECT_EQ(entries[0].text, " a ");
  EXPECT_EQ(entries[0].line, 3);
  EXPECT_EQ(entries[1].text, "say \"hi\" ");
  EXPECT_EQ(entries[2].text, "");
}

TEST(Catalogue, ReadsTheDeclaredCapacities) {
  const auto found = parse_declarations(
      "using reflow::ShortString;\n"
      "extern ShortString<25> MSG_QUIT_1;\n"
      "extern ShortString<4> MSG_BACKUP_EXT;\n"
      "extern ShortString<255> message_key;\n");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "MSG_QUIT_1");
  EXPECT_EQ(found[0].capacity, 25u);
  EXPECT_EQ(found[1].name, "MSG_BACKUP_EXT");
  EXPECT_EQ(found[1].capacity, 4u);
}

struct FaultCase {
  const char* what;
  std::string file;
  std::string problem;  // a part of the first problem reported
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.what;
}

class CatalogueFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CatalogueFault, FailsTheBuild) {
  const auto problems = problems_of(GetParam().file);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find(GetParam().problem), std::string::npos) << problems[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueFault,
    ::testing::Values(
        FaultCase{"too short", "MSG_A \"ab\"\nMSG_B \"12345\"\n", "has 2 characters"},
        FaultCase{"too long", "MSG_A \"abc\"\nMSG_B \"123456\"\n", "capacity is 5"},
        FaultCase{"out of order", "MSG_B \"12345\"\nMSG_A \"abc\"\n", "stands where"},
        FaultCase{"missing", "MSG_A \"abc\"\n", "lacks MSG_B"},
        FaultCase{"not declared", "MSG_A \"abc\"\nMSG_B \"12345\"\nMSG_C \"x\"\n", "not declared"},
        FaultCase{"control code", "MSG_A \"a\tc\"\nMSG_B \"12345\"\n", "code 9"},
        FaultCase{"code 254", "MSG_A \"ab\xFE\"\nMSG_B \"12345\"\n", "code 254"},
        FaultCase{"no quotes", "MSG_A abc\nMSG_A \"abc\"\nMSG_B \"12345\"\n", "line 1"},
        FaultCase{"text after the quote", "MSG_A \"abc\" x\nMSG_A \"abc\"\nMSG_B \"12345\"\n",
                  "line 1"}));

TEST(Catalogue, AcceptsTheHighestCodes) {
  EXPECT_TRUE(problems_of("MSG_A \" \xFD\"\"\nMSG_B \"12345\"\n").empty());
}

}  // namespace
}  // namespace rewrap::messages::catalogue
