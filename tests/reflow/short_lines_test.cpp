// The runs of DOS text's short lines, found 16 or 32 bytes at a time or one line at a
// time, against a line by line reading: the same run whatever the processor has, at every
// length across the borders of the blocks looked at together.

#include "reflow/short_lines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rewrap::reflow {
namespace {

// Line by line: a line shorter than the width and ended by CR LF within the text.
ShortRun reference_run(const std::string& text, std::size_t width) {
  ShortRun run{0, 0};
  for (;;) {
    const std::size_t cr = text.find('\r', run.bytes);
    if (cr == std::string::npos || cr - run.bytes >= width || cr + 1 >= text.size() ||
        text[cr + 1] != '\n')
      return run;
    run = {cr + 2, run.lines + 1};
  }
}

class ShortLineScan : public ::testing::TestWithParam<LineScan> {
 protected:
  void SetUp() override {
    if (GetParam() == LineScan::avx2 && fastest_line_scan() != LineScan::avx2)
      GTEST_SKIP() << "no AVX2 on this processor";
    line_scan = GetParam();
  }
  void TearDown() override { line_scan = fastest_line_scan(); }

  static void expect_reference(const std::string& text, std::size_t width) {
    // The text on the heap at its exact size: a look past its end is a fault under ASan.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const ShortRun run = short_run(bytes.data(), bytes.size(), width);
    const ShortRun expected = reference_run(text, width);
    ASSERT_EQ(run.bytes, expected.bytes) << "width " << width << ": " << text;
    ASSERT_EQ(run.lines, expected.lines) << "width " << width << ": " << text;
  }
};

// Lines of every length from 0 to 70 one after another, so that their ends fall at every
// place of a block, at widths around each length; and what ends a run.
TEST_P(ShortLineScan, EveryLengthAcrossTheBlocksGivesTheLineByLineRun) {
  const std::string endings[] = {"", "\r", "\r\r\n", "\rx", "\n", "\x1a", std::string(80, 'y')};
  for (std::size_t length = 0; length <= 70; ++length) {
    for (const std::string& ending : endings) {
      std::string text;
      for (std::size_t line = 0; line < 5; ++line)
        text += std::string(length, static_cast<char>('a' + line)) + "\r\n";
      text += ending;
      for (const std::size_t width :
           {std::size_t{1}, length, length + 1, length + 2, std::size_t{16}, std::size_t{32},
            std::size_t{78}, std::size_t{255}}) {
        if (width == 0) continue;
        expect_reference(text, width);
        // The same at every offset into the first block.
        for (std::size_t cut = 1; cut < 33 && cut < text.size(); ++cut)
          expect_reference(text.substr(cut), width);
      }
    }
  }
}

TEST_P(ShortLineScan, RandomTextsGiveTheLineByLineRun) {
  std::mt19937 random(35);
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\r', '\t', '.'};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t size = random() % 300;
    for (std::size_t i = 0; i < size; ++i) {
      // Mostly short lines with CR LF ends, now and then a stray CR or LF.
      if (random() % 12 == 0) {
        text += "\r\n";
      } else {
        text += alphabet[random() % (random() % 16 == 0 ? 8 : 3)];
      }
    }
    expect_reference(text, 1 + random() % 80);
  }
}

INSTANTIATE_TEST_SUITE_P(Scans, ShortLineScan,
                         ::testing::Values(LineScan::plain, LineScan::sse2, LineScan::avx2),
                         [](const auto& info) {
                           switch (info.param) {
                             case LineScan::plain:
                               return std::string("plain");
                             case LineScan::sse2:
                               return std::string("sse2");
                             case LineScan::avx2:
                               return std::string("avx2");
                           }
                           return std::string("unknown");
                         });

}  // namespace
}  // namespace rewrap::reflow
