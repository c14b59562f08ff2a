// Runs of short lines go from the backup to the new file in one copy, in DOS text, of
// bytes or of UTF-8, and in Unix text, where a line that fits leaves only its header
// block's state behind. To the user nothing may change: the spinner draws and pauses at
// the same lines, the counts are the same, and so is every byte written. A buffer of one
// byte holds no run of text (in Unix text an empty line at most): the reference goes
// line by line.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "main/program.hpp"
#include "platform/console/console.hpp"
#include "platform/console/test_console.hpp"
#include "platform/console/test_hooks.hpp"
#include "reflow/reflow.hpp"
#include "reflow/spinner.hpp"
#include "reflow_run.hpp"
#include "screen/exits.hpp"
#include "support/device_log.hpp"

namespace rewrap::testing {
namespace {

// What one run leaves behind: the calls the device received, the bytes written and the module's
// counters. Comparing the calls as well as the output catches a spinner that draws or pauses at
// another moment even when the final counts agree.
struct Seen {
  std::string device_calls;
  std::string output;
  std::int64_t lines_read;
  std::int64_t lines_written;
  std::uint16_t spinner_phase;
  std::uint32_t spinner_pauses;
};

// Compares every field; a field added to Seen must be added here too, or a difference in it goes
// unnoticed.
bool operator==(const Seen& a, const Seen& b) {
  return a.device_calls == b.device_calls && a.output == b.output && a.lines_read == b.lines_read &&
         a.lines_written == b.lines_written && a.spinner_phase == b.spinner_phase &&
         a.spinner_pauses == b.spinner_pauses;
}

// Printed when a comparison fails. Only the size of the device log is shown, since its content can
// be very long.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.lines_read << " lines read, " << s.lines_written << " written, phase "
             << s.spinner_phase << ", " << s.spinner_pauses << " pauses, " << s.device_calls.size()
             << " bytes of device calls";
}

// The appended number makes lines distinct, so a lost or swapped line shows, and it also makes
// them longer: "abcdefg" has 8 characters up to number 9, 9 up to 99 and 10 from 100 on.
std::string lines_of(int n, std::string_view text, std::string_view end = "\r\n") {
  std::string all;
  for (int i = 0; i < n; ++i) all += std::string(text) + std::to_string(i) + std::string(end);
  return all;
}

// Short and long lines, empty lines, lone CRs and LFs, sentence ends and, now and then,
// a Ctrl-Z with text behind it; in `utf8`, accents, wide characters and combining marks,
// from `ascii_before` bytes of ASCII on.
std::string mixed_text(std::uint32_t seed, std::size_t size, bool utf8 = false,
                       std::size_t ascii_before = 0) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    const std::uint32_t r = random() % 100;
    const std::size_t length = r < 60 ? random() % 40 : r < 90 ? 40 + random() % 200 : 300;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint32_t c = utf8 && text.size() >= ascii_before ? random() % 8 : 8;
      if (c < 3) {
        text += c == 0 ? "\xc3\xa9" : c == 1 ? "\xe6\x97\xa5" : "e\xcc\x81";
      } else {
        text += random() % 6 == 0 ? ' ' : static_cast<char>('a' + random() % 26);
      }
    }
    if (random() % 5 == 0) text += '.';
    const std::uint32_t end = random() % 40;
    text += end == 0 ? "\r" : end == 1 ? "\n" : "\r\n";
  }
  if (seed % 3 == 0) text += "tail\x1a" + lines_of(20, "behind the end ");
  return text;
}

// Unix text, as the file's start says: short and long lines with LF ends, empty lines,
// indents and list items, tabs and other control bytes, with `utf8` accents and wide
// characters; past the first 64 KiB also lone CRs and CR LF ends.
std::string unix_text(std::uint32_t seed, std::size_t size, bool utf8) {
  std::mt19937 random(seed);
  std::string text = utf8 ? "Zeile mit \xc3\x9cml\xc3\xa4uten\n" : "";
  while (text.size() < size) {
    const bool past_the_look = text.size() > 70'000;
    const std::uint32_t r = random() % 100;
    const std::size_t length = r < 60 ? random() % 40 : r < 90 ? 40 + random() % 200 : 300;
    if (random() % 10 == 0) text += random() % 2 == 0 ? "  " : "- ";
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint32_t c = random() % 80;
      if (c < 12) {
        text += ' ';
      } else if (c == 12) {
        text += '\t';
      } else if (c == 13) {
        text += past_the_look ? '\r' : '\x01';
      } else if (utf8 && c < 17) {
        text += c == 14 ? "\xc3\xa9" : c == 15 ? "\xe6\x97\xa5" : "e\xcc\x81";
      } else {
        text += static_cast<char>('a' + random() % 26);
      }
    }
    if (random() % 5 == 0) text += '.';
    text += past_the_look && random() % 4 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// Unix text laid out as people write it: header blocks with their indented lines,
// quotes, comment leaders, list items and options, lines that are only a prefix, short,
// long and empty lines, LF and CR LF ends: what waits for the next line and what a short
// line leaves behind for the lines after it.
std::string laid_out_text(std::uint32_t seed, std::size_t size) {
  static constexpr std::string_view leads[] = {
      "",   "",    "",   "",    "  ",         "\t",     "> ",        ">> ",     ">",
      "# ", "// ", "- ", "1. ", "--option  ", "From: ", "Subject: ", "X-Tag: ", "    "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    std::string line(leads[random() % std::size(leads)]);
    const std::uint32_t r = random() % 100;
    const std::size_t length = r < 15 ? 0 : r < 65 ? random() % 30 : 30 + random() % 150;
    while (line.size() < length) {
      for (std::uint32_t n = 1 + random() % 9; n != 0; --n)
        line += static_cast<char>('a' + random() % 26);
      line += random() % 6 == 0 ? ". " : random() % 9 == 0 ? ": " : " ";
    }
    text += line + (random() % 8 == 0 ? "\r\n" : "\n");
  }
  return text;
}

// Holds no expected text: the line-by-line run supplies it.
struct Case {
  std::string name;
  std::string input;
  std::uint8_t width;
  bool blank_after_sentence;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

class ShortLineRuns : public ReflowRun, public ::testing::WithParamInterface<Case> {
 protected:
  // One program run on a fresh console whose device calls are written down.
  Seen run_with_buffer(const Case& c, std::size_t buffer_size) {
    console = std::make_unique<platform::TestConsole>();
    DeviceLog log(*console);
    platform::use_device(log);
    main::start_modules();
    screen::saved_text_attr = platform::text_attr;
    reflow::spinner_phase = 0;
    reflow::spinner_pauses = 0;
    platform::test_buffer_size = buffer_size;
    // Each run as the first: no old backup for its summary to name.
    std::filesystem::remove(folder.path() + "/in.bak");
    const std::string output = reflow(c.input, c.width, c.blank_after_sentence);
    platform::test_buffer_size = 0;
    platform::use_device(*console);
    return {log.log,
            output,
            reflow::lines_read,
            reflow::lines_written,
            reflow::spinner_phase,
            reflow::spinner_pauses};
  }
};

TEST_P(ShortLineRuns, LookTheSameAsLineByLine) {
  const Case& c = GetParam();
  // The reference comes from a one-byte buffer. The other two runs use the resting buffer size and
  // 4096 bytes, where the longer texts span several buffers and runs meet a border.
  const Seen line_by_line = run_with_buffer(c, 1);
  EXPECT_EQ(run_with_buffer(c, 0), line_by_line);
  EXPECT_EQ(run_with_buffer(c, 4096), line_by_line);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShortLineRuns,
    ::testing::Values(Case{"TwentyFiveShortLines", lines_of(25, "line "), 78, false},
                      Case{"PastTheThousandthLine", lines_of(1205, "a short line "), 78, false},
                      Case{"EmptyLines", lines_of(40, "", "\r\n\r\n"), 10, false},
                      Case{"LinesOneShortOfTheWidth", lines_of(300, "abcdefg"), 9, false},
                      Case{"LinesAsLongAsTheWidth", lines_of(300, "abcdefghi"), 10, false},
                      Case{"WidthOne", lines_of(100, "", "\r\n") + lines_of(30, "x"), 1, false},
                      Case{"WidthTwo", lines_of(150, ""), 2, false},
                      Case{"LoneCarriageReturns", lines_of(200, "cr only ", "\r"), 78, false},
                      Case{"CarriageReturnBeforeCtrlZ",
                           lines_of(50, "line ") + "last\r\x1a" + "gone\r\n", 78, false},
                      Case{"CtrlZInsideARun",
                           lines_of(60, "line ") + "half\x1a" + lines_of(60, "line "), 78, false},
                      Case{"NoLineEndAtTheEnd", lines_of(99, "line ") + "no end", 78, false},
                      Case{"CarriedRestsBetweenRuns",
                           lines_of(30, "short ") + std::string(100, 'w') + " carried\r\n" +
                               lines_of(30, "short "),
                           40, false},
                      Case{"MixedText", mixed_text(1, 40'000), 78, false},
                      Case{"MixedTextWidth7", mixed_text(2, 20'000), 7, false},
                      Case{"MixedTextWidth200", mixed_text(3, 40'000), 200, false},
                      Case{"MixedTextWidth255", mixed_text(4, 40'000), 255, false},
                      Case{"MixedTextWithBlankLines", mixed_text(5, 20'000), 78, true},
                      Case{"ShortLinesWithBlankLines", lines_of(1100, "short."), 78, true},
                      Case{"DosUtf8MixedText", mixed_text(13, 40'000, true), 78, false},
                      Case{"DosUtf8MixedTextWidth3", mixed_text(14, 20'000, true), 3, false},
                      Case{"DosUtf8MixedTextWidth255", mixed_text(15, 40'000, true), 255, false},
                      Case{"DosUtf8AfterAsciiRuns", mixed_text(16, 90'000, true, 70'000), 78,
                           false},
                      Case{"UnixShortLines", lines_of(1205, "a short line ", "\n"), 78, false},
                      Case{"UnixLinesOneShortOfTheWidth", lines_of(300, "abcdefg", "\n"), 9, false},
                      Case{"UnixLinesAsLongAsTheWidth", lines_of(300, "abcdefghi", "\n"), 10,
                           false},
                      Case{"UnixCrLfLinesPastTheLook",
                           lines_of(7000, "lf line ", "\n") + lines_of(300, "cr lf ", "\r\n") +
                               lines_of(50, "lf again ", "\n"),
                           78, false},
                      Case{"UnixMixedText", unix_text(6, 100'000, false), 78, false},
                      Case{"UnixMixedTextWidth7", unix_text(7, 100'000, false), 7, false},
                      Case{"UnixMixedTextWidth255", unix_text(8, 100'000, false), 255, false},
                      Case{"UnixMixedTextWithBlankLines", unix_text(9, 30'000, false), 78, true},
                      Case{"UnixHeaderBlocks",
                           lines_of(200,
                                    "From: a@b.c\n"
                                    "  an indented line that goes on with the field, cut here ",
                                    "\nSubject: a field after it takes no rest\n\n"),
                           40, false},
                      Case{"UnixLaidOutText", laid_out_text(13, 60'000), 78, false},
                      Case{"UnixLaidOutTextWidth20", laid_out_text(14, 30'000), 20, false},
                      Case{"UnixLaidOutTextWidth40", laid_out_text(15, 30'000), 40, false},
                      Case{"UnixLaidOutTextWithBlankLines", laid_out_text(16, 30'000), 40, true},
                      Case{"Utf8MixedText", unix_text(10, 100'000, true), 78, false},
                      Case{"Utf8MixedTextWidth3", unix_text(11, 100'000, true), 3, false},
                      Case{"Utf8MixedTextWidth200", unix_text(12, 100'000, true), 200, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace rewrap::testing
