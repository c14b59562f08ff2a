// Every path of the line breaker, in memory: the four kinds of text, with carries across
// lines and across pieces of 255 bytes, runs of tabs and blanks, clusters of every
// length, with and without /B, at every width. No byte but blanks (in Unix text also
// tabs) and line ends is lost, added or moved; every line fits; UTF-8 stays whole.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/reflow_rules.hpp"

namespace rewrap::reflow {
namespace {

const char* const pieces_of_text[] = {"a",
                                      "word",
                                      "end.",
                                      "so!",
                                      " ",
                                      "  ",
                                      "\t",
                                      "\xc3\xa4",
                                      "\xe6\x97\xa5",
                                      "e\xcc\x81",
                                      "\xff",
                                      "\x84",
                                      "- ",
                                      "1. ",
                                      "\xe2\x80\x8d",
                                      "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9",
                                      "\xcc\x81",
                                      "\xe6\x97",
                                      "\r",
                                      "\x1a"};

// Lines of 0 to 600 bytes, some of exactly a piece and a byte either side, of which a
// share are runs of tabs or blanks; the line ends of the kind, now and then another.
// Every other text has lines of 250 to 600 bytes, two thirds of them tabs in runs
// between short words, the shape that once lost bytes at widths near 255.
std::string generated_text(std::mt19937& random, const std::string& line_end, bool valid_utf8,
                           bool tab_runs) {
  std::string text;
  const std::size_t lines = 1 + random() % 8;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t sizes[] = {0, 1, 30, 254, 255, 256, 250 + random() % 351, random() % 600};
    const std::size_t size = tab_runs ? 250 + random() % 351 : sizes[random() % std::size(sizes)];
    const unsigned tab_share = tab_runs ? 66 : random() % 80;
    std::string line;
    while (line.size() < size) {
      if (random() % 100 < tab_share) {
        const bool blanks = !tab_runs && random() % 4 == 0;
        line.append(1 + random() % (!tab_runs && random() % 4 == 0 ? 300 : 40),
                    blanks ? ' ' : '\t');
      } else {
        const std::string piece = pieces_of_text[random() % std::size(pieces_of_text)];
        if (!valid_utf8 || testing::is_valid_utf8(piece)) line += piece;
      }
    }
    text += line + (random() % 10 == 0 ? "\n" : line_end);
  }
  return text;
}

std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

std::string dos_column_fault(const std::string& out, std::size_t width) {
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find("\r\n", start);
    if (end == std::string::npos) return "no CR LF";
    const std::string text = out.substr(start, end - start);
    const Bytes line = testing::bytes_of(text);
    if (columns_of(line) > width && cluster_at(line).bytes != line.size())
      return "too wide: " + ::testing::PrintToString(text);
    start = end + 2;
  }
  return {};
}

TEST(EveryPath, KeepsEveryByteAtEveryWidthInEveryKindOfText) {
  std::mt19937 random(2301);
  const TextKind kinds[] = {{LineEnds::dos, Characters::bytes, false},
                            {LineEnds::dos, Characters::utf8, false},
                            {LineEnds::unix, Characters::bytes, false},
                            {LineEnds::unix, Characters::utf8, false}};
  for (int round = 0; round < 120; ++round) {
    for (const TextKind kind : kinds) {
      const std::string text = generated_text(
          random, kind.line_ends == LineEnds::unix ? "\n" : "\r\n", round % 2 == 0, round % 4 >= 2);
      const std::string kept = kind.line_ends == LineEnds::dos ? testing::up_to_ctrl_z(text) : text;
      for (int width = 1; width <= 255; ++width)
        for (const bool blank_lines : {false, true}) {
          const auto w = static_cast<std::uint8_t>(width);
          const std::string out = testing::reflow_as(text, kind, w, blank_lines).text;
          SCOPED_TRACE("round " + std::to_string(round) + ", kind " +
                       std::to_string(int(kind.line_ends)) + std::to_string(int(kind.characters)) +
                       ", width " + std::to_string(width) + (blank_lines ? " /B" : ""));
          if (kind.line_ends == LineEnds::unix) {
            ASSERT_EQ(testing::unix_line_fault(out, w, text), "");
            ASSERT_EQ(without_cr(testing::unix_output_content_of(out)),
                      without_cr(testing::unix_content_of(text)));
          } else if (kind.characters == Characters::utf8) {
            ASSERT_EQ(dos_column_fault(out, w), "");
            ASSERT_EQ(testing::content_of(out), testing::content_of(kept));
          } else {
            ASSERT_EQ(testing::line_fault(out, w), "");
            ASSERT_EQ(testing::content_of(out), testing::content_of(kept));
          }
          if (measured_characters(kind) == Characters::utf8 && testing::is_valid_utf8(kept)) {
            ASSERT_TRUE(testing::is_valid_utf8(out));
          }
        }
    }
  }
}

// DOS text is read in bytes until its first byte above 127, where its characters are
// decided: that holds only because both readings give ASCII the same lines.
TEST(EveryPath, AsciiGivesTheSameLinesInBothReadingsOfDosText) {
  std::mt19937 random(2302);
  for (int round = 0; round < 60; ++round) {
    std::string text = generated_text(random, "\r\n", true, round % 2 == 0);
    for (char& c : text)
      if (static_cast<unsigned char>(c) >= 0x80) c = "x\x01\x07\t\x0b\x1b"[random() % 6];
    std::erase(text, '\x1a');
    for (int width = 1; width <= 255; ++width)
      for (const bool blank_lines : {false, true}) {
        const auto w = static_cast<std::uint8_t>(width);
        SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width));
        ASSERT_EQ(
            testing::reflow_as(text, {LineEnds::dos, Characters::utf8, false}, w, blank_lines).text,
            testing::reflow_text(text, w, blank_lines).text);
      }
  }
}

}  // namespace
}  // namespace rewrap::reflow
