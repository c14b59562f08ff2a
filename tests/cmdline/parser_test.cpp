#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cmdline/parser.hpp"
#include "platform/system.hpp"

namespace rewrap::cmdline {
namespace {

std::string letters() {
  std::string s;
  for (const std::uint8_t slot : switch_letters)
    if (slot != empty_slot) s += static_cast<char>(slot);
  return s;
}

class Parser : public ::testing::Test {
 protected:
  void SetUp() override {
    init_valid_switches();
    file_argument.clear();
  }
  static void parse(const std::string& tail) { parse_command_tail(platform::bytes_of(tail)); }
};

struct TailCase {
  std::string tail;
  int error;
  const char* file;  // nullptr: the parse stops before the name is taken
  std::string letters;
  int width;
};

void PrintTo(const TailCase& c, std::ostream* os) {
  *os << '"' << c.tail << '"';
}

class TailTable : public Parser, public ::testing::WithParamInterface<TailCase> {};

TEST_P(TailTable, Parses) {
  const TailCase& c = GetParam();
  parse(c.tail);
  EXPECT_EQ(parse_error, c.error);
  if (c.file != nullptr) {
    EXPECT_EQ(file_argument.str(), c.file);
  }
  EXPECT_EQ(letters(), c.letters);
  EXPECT_EQ(width_value, c.width);
}

// The table the parser must get right, row for row.
INSTANTIATE_TEST_SUITE_P(
    Published, TailTable,
    ::testing::Values(
        TailCase{"", 1, nullptr, "", 0}, TailCase{"    ", 1, nullptr, "", 0},
        TailCase{" notes.txt", 0, "NOTES.TXT", "", 0},
        TailCase{" notes.txt /b /m", 0, "NOTES.TXT", "BM", 0},
        TailCase{" notes.txt /c=60", 0, "NOTES.TXT", "C", 60},
        TailCase{" notes.txt /c = 60", 0, "NOTES.TXT", "C", 60},
        TailCase{" my notes.txt", 0, "MYNOTES.TXT", "", 0},
        TailCase{" a:\\docs\\notes.txt /C=72/b", 0, "A:\\DOCS\\NOTES.TXT", "CB", 72},
        TailCase{" notes.txt /c=60/c=40", 0, "NOTES.TXT", "CC", 40},
        TailCase{" notes.txt /c=300", 0, "NOTES.TXT", "C", 44},
        TailCase{" notes.txt /c=$40", 0, "NOTES.TXT", "C", 64},
        TailCase{" notes.txt /c=-1", 0, "NOTES.TXT", "C", 255},
        TailCase{" notes.txt /c=abc", 0, "NOTES.TXT", "C", 0}, TailCase{" /?", 0, "", "?", 0},
        TailCase{" notes.txt /?", 0, "NOTES.TXT", "?", 0}, TailCase{" /?/b", 0, "", "?B", 0},
        TailCase{" /b notes.txt", 2, nullptr, "", 0}, TailCase{" /", 2, nullptr, "", 0},
        TailCase{" //", 2, nullptr, "", 0}, TailCase{" notes.txt /", 4, nullptr, "", 0},
        TailCase{" notes.txt /x", 4, "NOTES.TXT", "", 0},
        TailCase{" notes.txt /bm", 4, "NOTES.TXT", "B", 0},
        TailCase{" notes.txt //b", 4, "NOTES.TXT", "", 0},
        TailCase{" notes.txt /?x", 4, "NOTES.TXT", "?", 0}, TailCase{" /?/x", 4, "", "?", 0},
        TailCase{" notes.txt /c60", 5, "NOTES.TXT", "C", 0},
        TailCase{" notes.txt /c", 5, "NOTES.TXT", "C", 0}));

INSTANTIATE_TEST_SUITE_P(
    More, TailTable,
    ::testing::Values(
        // The first fault in the order of the tests decides.
        TailCase{" /b/", 2, nullptr, "", 0}, TailCase{" notes.txt /c=60/", 4, nullptr, "", 0},
        TailCase{" notes.txt /?/c", 5, "NOTES.TXT", "?C", 0},
        // Only the blank is a blank; only a to z change case.
        TailCase{" no\ttes.txt", 0, "NO\tTES.TXT", "", 0},
        TailCase{" caf\xE9.txt/M", 0, "CAF\xE9.TXT", "M", 0},
        TailCase{"NOTES.TXT/B/C=8", 0, "NOTES.TXT", "BC", 8},
        // /U takes no value, in either case.
        TailCase{" notes.txt /u /C=60", 0, "NOTES.TXT", "UC", 60},
        TailCase{" notes.txt /U=1", 4, "NOTES.TXT", "U", 0},
        // Number texts: sign, "$" and hexadecimal digits, the whole text, 32 signed bits.
        TailCase{" f /c=+60", 0, "F", "C", 60}, TailCase{" f /c=-$40", 0, "F", "C", 192},
        TailCase{" f /c=$fF", 0, "F", "C", 255}, TailCase{" f /c=6 0", 0, "F", "C", 60},
        TailCase{" f /c=256", 0, "F", "C", 0}, TailCase{" f /c=0", 0, "F", "C", 0},
        TailCase{" f /c=", 0, "F", "C", 0}, TailCase{" f /c=+", 0, "F", "C", 0},
        TailCase{" f /c=$", 0, "F", "C", 0}, TailCase{" f /c=-", 0, "F", "C", 0},
        TailCase{" f /c=1e", 0, "F", "C", 0}, TailCase{" f /c=$1g", 0, "F", "C", 0},
        TailCase{" f /c=6-", 0, "F", "C", 0}, TailCase{" f /c=$-1", 0, "F", "C", 0},
        TailCase{" f /c==6", 0, "F", "C", 0},
        // Longer than four characters: converted whole.
        TailCase{" f /c=12345", 0, "F", "C", 57}, TailCase{" f /c=000060", 0, "F", "C", 60},
        TailCase{" f /c=2147483647", 0, "F", "C", 255},
        TailCase{" f /c=-2147483647", 0, "F", "C", 1},
        TailCase{" f /c=-2147483648", 0, "F", "C", 0}, TailCase{" f /c=2147483648", 0, "F", "C", 0},
        TailCase{" f /c=$7FFFFF3C", 0, "F", "C", 60}, TailCase{" f /c=$80000000", 0, "F", "C", 0},
        TailCase{" f /c=99999999999999999999", 0, "F", "C", 0},
        TailCase{" f /c=60/c=x", 0, "F", "CC", 0}));

TEST_F(Parser, WidthArgumentKeepsTheFirstFourCharactersOfTheLastNumber) {
  parse(" f /c=12345");
  EXPECT_EQ(width_argument, "1234");
  parse(" f /c=60/c=-$4");
  EXPECT_EQ(width_argument, "-$4");
  EXPECT_EQ(width_value, 252);
}

TEST_F(Parser, FifteenSwitchesFitASixteenthIsMalformed) {
  std::string tail = " notes.txt";
  for (int i = 0; i < 15; ++i) tail += i == 7 ? "/c=60" : "/b";
  parse(tail);
  EXPECT_EQ(parse_error, 0);
  EXPECT_EQ(letters(), "BBBBBBBCBBBBBBB");

  parse(tail + "/m");
  EXPECT_EQ(parse_error, 4);
  EXPECT_EQ(letters(), "BBBBBBBCBBBBBBB");
}

TEST_F(Parser, ANameLongerThan67CharactersIsMarkedCut) {
  const std::string name67 = std::string(63, 'a') + ".txt";
  parse(" " + name67 + " /b");
  EXPECT_EQ(parse_error, 0);
  EXPECT_FALSE(file_argument_cut);
  EXPECT_EQ(file_argument.length(), 67u);

  parse(" x" + name67 + " /b");
  EXPECT_EQ(parse_error, 0);
  EXPECT_TRUE(file_argument_cut);
  EXPECT_EQ(file_argument.str(), "X" + std::string(63, 'A') + ".TX");
  EXPECT_EQ(letters(), "B");

  // Blanks are gone before the name is measured.
  parse(" " + name67.substr(0, 30) + " " + name67.substr(30));
  EXPECT_FALSE(file_argument_cut);
}

TEST_F(Parser, TailIsCutTo127Characters) {
  const std::string tail = " f/c=" + std::string(122, '1') + "/b";  // the "/b" lies behind 127
  ASSERT_EQ(tail.size(), 129u);
  parse(tail);
  EXPECT_EQ(parse_error, 0);
  EXPECT_EQ(letters(), "C");
}

TEST(CommandTail, IsTheArgumentsJoinedWithBlanksAndCut) {
  platform::set_command_line({"notes.txt", "/c", "=", "60"});
  EXPECT_EQ(read_command_tail(), " notes.txt /c = 60");
  platform::set_command_line({std::string(200, 'x')});
  EXPECT_EQ(read_command_tail().str(), " " + std::string(126, 'x'));
  platform::set_command_line({});
  EXPECT_TRUE(read_command_tail().empty());
}

}  // namespace
}  // namespace rewrap::cmdline
