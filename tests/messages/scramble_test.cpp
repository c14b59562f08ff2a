#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>

#include "messages/scramble.hpp"
#include "messages/store.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::messages {
namespace {

using reflow::bytes_of;

struct CodeCase {
  int stored;
  int t;
  int plain;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
  *os << "stored " << c.stored << " t " << c.t;
}

class UnscrambleCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(UnscrambleCode, ShiftsDownWithinThe222Codes) {
  const CodeCase c = GetParam();
  EXPECT_EQ(scramble::unscramble_code(static_cast<std::uint8_t>(c.stored), c.t), c.plain);
}

// A result below 32 comes round from the top by adding 222: stored 32 with t 1 gives 31, hence
// 253, and stored 33 with t 221 gives -188, hence 34.
INSTANTIATE_TEST_SUITE_P(Edges, UnscrambleCode,
                         ::testing::Values(CodeCase{32, 0, 32}, CodeCase{32, 1, 253},
                                           CodeCase{253, 0, 253}, CodeCase{253, 221, 32},
                                           CodeCase{100, 68, 32}, CodeCase{100, 69, 253},
                                           CodeCase{65, 33, 32}, CodeCase{33, 221, 34}));

TEST(ScrambleCode, IsTheInverseForEveryCodeAndShift) {
  for (int t = 0; t < 222; ++t)
    for (int x = 32; x <= 253; ++x) {
      const std::uint8_t stored = scramble::scramble_code(static_cast<std::uint8_t>(x), t);
      ASSERT_GE(stored, 32);
      ASSERT_LE(stored, 253);
      ASSERT_EQ(scramble::unscramble_code(stored, t), x) << "x " << x << " t " << t;
    }
}

TEST(ShiftOf, CoversZeroTo221) {
  EXPECT_EQ(scramble::shift_of(0.0), 0);
  // 714024 is the largest numerator; scaled it must stay below 1, or the shift would reach 222 and
  // leave the range.
  EXPECT_EQ(scramble::shift_of(714024 * scramble::ran2_scale), 221);
  EXPECT_LT(714024 * scramble::ran2_scale, 1.0);
  EXPECT_EQ(scramble::shift_of(1.0 / 222.0 + 1e-12), 1);
}

TEST(MessageSeed, FoldsTheKeyAndSquares) {
  EXPECT_EQ(message_seed(bytes_of("")), -scramble::seed_offset);
  EXPECT_EQ(message_seed(bytes_of("A")), 65 * 65 - scramble::seed_offset);
  // The fold doubles the running value and then XORs the next code: 65 * 2 = 130, and 130 XOR 66 =
  // 192. Adding instead would give 196.
  EXPECT_EQ(message_seed(bytes_of("AB")), 192 * 192 - scramble::seed_offset);
}

TEST(MessageSeed, OnlyTheLast32CharactersCount) {
  const std::string key(scramble::key_text);
  const std::int32_t seed = message_seed(bytes_of(key));
  // The fold has 32 bits and moves up one bit per character, so a character with 32 or more after
  // it has been shifted out. 239 is the first of the key's 240 characters.
  for (const std::size_t from_end : {32u, 33u, 100u, 239u}) {
    std::string changed = key;
    changed[key.size() - 1 - from_end] ^= 0x55;
    EXPECT_EQ(message_seed(bytes_of(changed)), seed) << from_end;
  }
  for (const std::size_t from_end : {0u, 1u}) {
    std::string changed = key;
    changed[key.size() - 1 - from_end] ^= 0x01;
    EXPECT_NE(message_seed(bytes_of(changed)), seed) << from_end;
  }
}

TEST(MessageSeed, WrapsInsteadOfOverflowing) {
  // Thirty characters of code 1 fold to 3FFFFFFFh, whose square is 80000001h: the
  // subtraction of K wraps past the most negative value.
  const std::string key(30, '\x01');
  EXPECT_EQ(message_seed(bytes_of(key)), 2147481718);
}

TEST(Ran2, StartsAndRunsAsPublished) {
  std::int32_t state = 1;
  ran2_start(state);
  EXPECT_EQ(state, 21942);
  EXPECT_EQ(ran2_y, 21942);
  EXPECT_EQ(ran2_table[1], 627429);
  EXPECT_EQ(ran2_table[97], 233558);
  const struct {
    double r;
    std::int32_t state;
    int t;
  } expected[] = {{0.22098258694400003, 134611, 49},
                  {0.16709228569600001, 525090, 37},
                  {0.560187993856, 542729, 124}};
  for (const auto& e : expected) {
    const double r = ran2_next(state);
    EXPECT_DOUBLE_EQ(r, e.r);
    EXPECT_EQ(state, e.state);
    EXPECT_EQ(scramble::shift_of(r), e.t);
  }
}

TEST(Ran2, NegativeAndExtremeSeedsStayInTheTable) {
  for (const std::int32_t seed : {0, -1, 714025, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    std::int32_t state = seed;
    ran2_start(state);
    for (int i = 0; i < 1000; ++i) {
      const double r = ran2_next(state);
      ASSERT_LT(r, 1.0) << seed;
      // The lower bound is -1, not 0, because extreme seeds may yield negative numbers.
      ASSERT_GT(r, -1.0) << seed;
    }
  }
}

TEST(UnscrambleText, OneContinuousStream) {
  const reflow::ShortString<7> whole("abcdefg");
  ran2_state = 12345;
  ran2_start(ran2_state);
  reflow::ShortString<7> together = whole;
  unscramble_text(together);

  ran2_state = 12345;
  ran2_start(ran2_state);
  reflow::ShortString<3> first("abc");
  reflow::ShortString<1> empty;
  reflow::ShortString<4> second("defg");
  unscramble_text(first);
  unscramble_text(empty);  // takes no number
  unscramble_text(second);
  EXPECT_EQ(first.str() + second.str(), together.str());

  ran2_state = 12345;
  ran2_start(ran2_state);
  reflow::ShortString<4> restarted("defg");
  unscramble_text(restarted);
  EXPECT_NE(restarted, second);
}

}  // namespace
}  // namespace rewrap::messages
