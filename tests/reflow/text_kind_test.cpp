// The kind of text, found from the first 64 KiB of a real file: line ends, characters,
// and whether it is text at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/switches.hpp"
#include "platform/files/dos_names.hpp"
#include "platform/files/in_place.hpp"
#include "reflow/kind_of_text.hpp"
#include "reflow/reflow.hpp"
#include "reflow/text_kind.hpp"
#include "reflow_run.hpp"

namespace rewrap::reflow {
namespace {

// The border cases place single bytes by this number, so it must equal the span kind_of_text
// examines; otherwise they no longer straddle its edge.
constexpr std::size_t window = 64 * 1024;
const std::string e_acute = "\xc3\xa9";
const std::string sun = "\xe6\x97\xa5";

struct KindCase {
  std::string name;
  std::string text;
  char forced;  // the switch letter typed, U or D, else 0
  LineEnds line_ends;
  Characters characters;
  // Expected true for a NUL inside the window, with or without the switch.
  bool not_text;
};

// gtest prints a failing parameter through this operator, which shows the case name instead of the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const KindCase& c) {
  return out << c.name;
}

using enum LineEnds;
using enum Characters;

// `text` with `tail` so placed that its first byte is the last of the first 64 KiB.
std::string at_window_end(std::string text, std::string_view tail) {
  // resize pads a short text and would cut one longer than 65535 bytes. With the tail "a\r\n" the
  // 'a' lands at offset 65535, and the CR at 65536 is already outside.
  text.resize(window - 1, 'a');
  return text + std::string(tail);
}

const std::vector<KindCase> kind_cases = {
    {"Empty", "", 0, dos, bytes, false},  // nothing to look at
    {"LfOnly", "one\ntwo\n", 0, unix, bytes, false},
    {"CrLf", "one\r\ntwo\r\n", 0, dos, bytes, false},
    {"CrOnly", "one\rtwo\r", 0, dos, bytes, false},
    {"LfWithOneCr", "one\ntwo\rthree\n", 0, dos, bytes, false},
    // No line end and no Ctrl-Z: the host's line end.
    {"NoLineEnd", "one two", 0, unix, bytes, false},
    {"CrBehindTheFirst64KiB", at_window_end("one\n", "a\r\n"), 0, unix, bytes, false},
    // A first line longer than the look: no telling, the Part's reading.
    {"FirstLfBehindTheFirst64KiB", at_window_end("", "a\n"), 0, dos, bytes, false},
    {"Utf8WithLf", "caf" + e_acute + "\n", 0, unix, utf8, false},
    {"Utf8WithCrLf", sun + sun + "\r\n", 0, dos, utf8, false},
    {"Utf8CutAtThe64KiBBorder", at_window_end("one\n", sun + "two\n"), 0, unix, utf8, false},
    {"Utf8CutAtTheEndOfTheFile", "one\n" + sun.substr(0, 2), 0, unix, bytes, false},
    {"InvalidByteAtThe64KiBBorder", at_window_end("one\n" + sun, "\xff"), 0, unix, bytes, false},
    {"AsciiOnlyIsBytes", "plain\n", 0, unix, bytes, false},
    {"Codepage437Letters", "\x84\x94\x81 \xe1\r\n", 0, dos, bytes, false},
    {"Utf8ThenAnInvalidByte", e_acute + "\xff\n", 0, unix, bytes, false},
    {"OverlongForm", "\xc0\xaf\n", 0, unix, bytes, false},
    {"Surrogate", "\xed\xa0\x80\n", 0, unix, bytes, false},
    {"NulByte", std::string("one\0two\n", 8), 0, unix, bytes, true},
    {"NulBehindTheFirst64KiB", at_window_end("one\n", std::string("a\0", 2)), 0, unix, bytes,
     false},
    {"UForcesUnixInUtf8", "one\r\ntwo\r\n", 'U', unix, utf8, false},
    {"UKeepsANulByteNoText", std::string("\0", 1), 'U', unix, utf8, true},
    // Line ends are looked for up to the first Ctrl-Z, which with no line end before it
    // is DOS text's end mark; what lies behind it decides nothing.
    {"CtrlZThenLfPadding", "one two\x1a\n\n\n", 0, dos, bytes, false},
    {"CtrlZAlone", "\x1a", 0, dos, bytes, false},
    {"CrLfThenCtrlZThenUtf8", "one\r\n\x1a" + sun + "\n", 0, dos, bytes, false},
    {"Utf8ThenCtrlZThenInvalidBytes", sun + "\r\n\x1a\xff\xfe", 0, dos, utf8, false},
    {"LfBeforeCtrlZ", "one\ntwo\x1a", 0, unix, bytes, false},
    {"CrBehindACtrlZ", "one\ntwo\x1a\r\n", 0, unix, bytes, false},
    {"DForcesDosInBytes", "caf" + e_acute + "\n", 'D', dos, bytes, false},
    {"DKeepsANulByteNoText", std::string("\0\n", 2), 'D', dos, bytes, true},
};

class TextKindOfFile : public testing::ReflowRun, public ::testing::WithParamInterface<KindCase> {};

// Before the title page by the file's name, and for the run from the file it holds.
TEST_P(TextKindOfFile, IsFoundFromTheFirst64KiB) {
  const KindCase& c = GetParam();
  write_file("in.txt", c.text);
  cmdline::unix_text = c.forced == 'U';
  cmdline::dos_text = c.forced == 'D';
  const platform::HostName file = platform::find_host_name(bytes_of("IN.TXT"));
  platform::open_input(input_file, file);
  for (const TextKind kind : {kind_of_text(file), kind_of_text(input_file, file)}) {
    EXPECT_EQ(kind.line_ends, c.line_ends);
    EXPECT_EQ(kind.characters, c.characters);
    EXPECT_EQ(kind.not_text, c.not_text);
    EXPECT_FALSE(kind.markdown);
  }
}

// gtest accepts just letters, digits and underscores here, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Files, TextKindOfFile, ::testing::ValuesIn(kind_cases),
                         [](const auto& info) { return info.param.name; });

// Markdown: Unix text by its name, or by two signs of its start; the filter has no
// name, only its start.
struct MarkdownCase {
  std::string name;
  std::string file;  // as the host names it
  std::string text;
  char forced;  // U or D, else 0
  bool markdown;
  bool by_start;  // what the start alone says
};

std::ostream& operator<<(std::ostream& out, const MarkdownCase& c) {
  return out << c.name;
}

const std::string readme_start = "# Tool\n\nSee [the docs](https://example.org/docs).\n";
const std::vector<MarkdownCase> markdown_cases = {
    {"NamedMd", "notes.md", "plain words\n", 0, true, false},
    {"NamedMarkdownInAnyCase", "NOTES.MarkDown", "plain words\n", 0, true, false},
    {"MdWithCrLfIsDosText", "notes.md", "plain words\r\n", 0, false, false},
    {"MdWithCrLfUnderUIsMarkdown", "notes.md", "plain words\r\n", 'U', true, false},
    {"MdUnderDIsDosText", "notes.md", readme_start, 'D', false, false},
    {"NameThatOnlyEndsInMdIsNoSign", "notes.cmd", "plain words\n", 0, false, false},
    {"HeadingAndLink", "README", readme_start, 0, true, true},
    {"HeadingAndFence", "README", "## Build\n\n```sh\nmake\n```\n", 0, true, true},
    {"TableAndHeading", "t.txt", "# Sizes\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n", 0, true, true},
    {"FrontMatterAndUnderline", "page", "---\ntitle: x\n---\nTitle\n=====\n", 0, true, true},
    {"LinkDefinitionAndTildeFence", "x", "~~~\ncode\n~~~\n[home]: https://example.org\n", 0, true,
     true},
    {"StartUnderUIsMarkdown", "x", "# T\r\n[a](b)\r\n", 'U', true, true},
    {"OneSignIsNotEnough", "x", "# just a comment\n# and another\nx = 1\n", 0, false, false},
    {"IndentedFenceIsNoSign", "x", "# comment\n    ```\n", 0, false, false},
    {"ScriptIsNeverMarkdown", "x", "#!/bin/sh\n# [a](b)\n# ```\n", 0, false, false},
    {"MarkdownInCrLfTextIsDosText", "x", "# T\r\n[a](b)\r\n", 0, false, false},
};

class MarkdownKind : public testing::ReflowRun,
                     public ::testing::WithParamInterface<MarkdownCase> {};

TEST_P(MarkdownKind, IsFoundFromTheNameOrTheStart) {
  const MarkdownCase& c = GetParam();
  write_file(c.file, c.text);
  cmdline::unix_text = c.forced == 'U';
  cmdline::dos_text = c.forced == 'D';
  const platform::HostName file = platform::find_host_name(bytes_of(c.file));
  platform::open_input(input_file, file);
  for (const TextKind kind : {kind_of_text(file), kind_of_text(input_file, file)})
    EXPECT_EQ(kind.markdown, c.markdown);
  EXPECT_EQ(as_switches_say(kind_of_start(bytes_of(c.text), false)).markdown, c.by_start);
}

INSTANTIATE_TEST_SUITE_P(Names, MarkdownKind, ::testing::ValuesIn(markdown_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace rewrap::reflow
