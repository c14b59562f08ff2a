// The reflow hands pieces out as views into the file buffer and puts the carry back in
// front of them; wherever the buffer's borders fall, the output must be the same, and
// the same as the line breaker's in memory.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/console/test_hooks.hpp"
#include "platform/files/files.hpp"
#include "reflow_run.hpp"
#include "support/reflow_rules.hpp"

namespace rewrap::testing {
namespace {

using BufferBorders = ReflowRun;

// Words, blanks, sentence ends, CR, CR LF, lone LF, NUL, high bytes and long runs.
std::string random_text(std::mt19937& random, std::size_t size) {
  static const std::string pieces[] = {"word",
                                       " ",
                                       "  ",
                                       ".",
                                       "!",
                                       "\r\n",
                                       "\r",
                                       "\n",
                                       std::string(1, '\0'),
                                       "\xe9\xff",
                                       "averyveryverylongwordwithoutanyblankinit"};
  std::string text;
  while (text.size() < size) text += pieces[random() % std::size(pieces)];
  if (random() % 4 == 0) text += std::string(300, 'x');  // a line across several pieces
  return text;
}

TEST_F(BufferBorders, TinyBuffersGiveTheSameOutput) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 12; ++round) {
    const std::string text = random_text(random, 700 + random() % 900);
    for (const std::uint8_t width : {1, 7, 20, 78, 200, 255}) {
      const bool blank_lines = round % 2 == 1;
      platform::test_buffer_size = 0;
      const std::string expected = reflow(text, width, blank_lines);
      ASSERT_EQ(expected, reflow_text(text, width, blank_lines).text)
          << "round " << round << ", width " << int{width};
      ASSERT_EQ(line_fault(expected, width), "");
      ASSERT_EQ(content_of(expected), content_of(up_to_ctrl_z(text)));
      for (const std::size_t size : {1, 2, 3, 7, 255, 256, 257, 511}) {
        platform::test_buffer_size = size;
        EXPECT_EQ(reflow(text, width, blank_lines), expected)
            << "round " << round << ", width " << int{width} << ", buffer " << size;
      }
    }
  }
  platform::test_buffer_size = 0;
}

}  // namespace
}  // namespace rewrap::testing
