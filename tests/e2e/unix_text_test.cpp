// Text as it comes, through the real binary: the system's own texts with LF and with CR
// LF ends, /U, and a binary file refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reflow/columns.hpp"
#include "support/reflow_rules.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

bool valid_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80             ? 1
                          : (c & 0xe0) == 0xc0 ? 2
                          : (c & 0xf0) == 0xe0 ? 3
                          : (c & 0xf8) == 0xf0 ? 4
                                               : 0;
    if (n == 0 || (n == 2 && c < 0xc2) || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Texts of the system with LF line ends and no CR: a few in UTF-8 with letters beyond
// ASCII, a few in ASCII with tabs.
std::vector<std::filesystem::path> system_texts() {
  std::vector<std::filesystem::path> utf8_texts;
  std::vector<std::filesystem::path> ascii_texts;
  for (const char* top : {"/usr/share/common-licenses", "/usr/share/doc"}) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             top, std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      const auto size = it->file_size(error);
      if (error || size < 2000 || size > 100000) continue;
      const std::string text = file_text(it->path());
      if (text.find('\r') != std::string::npos || text.find('\n') == std::string::npos ||
          text.find('\0') != std::string::npos || !valid_utf8(text))
        continue;
      if (std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; })) {
        utf8_texts.push_back(it->path());
      } else if (text.find('\t') != std::string::npos) {
        ascii_texts.push_back(it->path());
      }
    }
  }
  std::sort(utf8_texts.begin(), utf8_texts.end());
  std::sort(ascii_texts.begin(), ascii_texts.end());
  utf8_texts.resize(std::min<std::size_t>(utf8_texts.size(), 3));
  ascii_texts.resize(std::min<std::size_t>(ascii_texts.size(), 3));
  utf8_texts.insert(utf8_texts.end(), ascii_texts.begin(), ascii_texts.end());
  return utf8_texts;
}

std::vector<std::string> lines_of(const std::string& text, std::string_view end) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t at = std::min(text.find(end, start), text.size());
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  return lines;
}

std::size_t count_if_line(const std::vector<std::string>& lines,
                          bool (*which)(const std::string&)) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), which));
}

bool is_empty(const std::string& line) {
  return line.empty();
}

bool ends_with_blank(const std::string& line) {
  return !line.empty() && (line.back() == ' ' || line.back() == '\t');
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

RunResult reflow_in(TempDir& dir, const std::string& text, int width) {
  dir.write_file("in.txt", text);
  return run_rewrap(dir.path(), {"in.txt", "/c=" + std::to_string(width)});
}

// Without a switch: lines within the width on screen (tabs at 8), every word kept, the
// empty lines that part the paragraphs kept, no blank left at a cut, LF ends.
TEST(UnixText, SystemTextsWithLfEndsKeepTheirParagraphsWithoutASwitch) {
  const std::vector<std::filesystem::path> texts = system_texts();
  if (texts.empty()) GTEST_SKIP() << "\n*** NOT TESTED: no text with LF ends under /usr/share\n";
  for (const std::filesystem::path& path : texts) {
    const std::string text = file_text(path);
    for (const int width : {20, 40, 78}) {
      SCOPED_TRACE(path.string() + " /c=" + std::to_string(width));
      TempDir dir;
      const RunResult run = reflow_in(dir, text, width);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      const std::string out = dir.read_file("in.txt");
      EXPECT_TRUE(same_bytes(original_kept_in(dir, "in.txt", "in.bak"), text));
      EXPECT_EQ(out.find('\r'), std::string::npos);
      EXPECT_EQ(unix_line_fault(out, static_cast<std::size_t>(width), text), "");
      EXPECT_EQ(unix_text_fault(text, out), "");
      EXPECT_TRUE(valid_utf8(out));
      const std::vector<std::string> in_lines = lines_of(text, "\n");
      const std::vector<std::string> out_lines = lines_of(out, "\n");
      EXPECT_EQ(count_if_line(out_lines, is_empty), count_if_line(in_lines, is_empty));
      EXPECT_LE(count_if_line(out_lines, ends_with_blank),
                count_if_line(in_lines, ends_with_blank));
    }
  }
}

// The same texts with CR LF ends are DOS text: CR LF stays, UTF-8 stays valid and is
// measured in columns (a tab is one character), every word kept.
TEST(UnixText, SystemTextsWithCrLfEndsKeepCrLf) {
  const std::vector<std::filesystem::path> texts = system_texts();
  if (texts.empty()) GTEST_SKIP() << "\n*** NOT TESTED: no text with LF ends under /usr/share\n";
  for (const std::filesystem::path& path : texts) {
    const std::string text = with_crlf(file_text(path));
    for (const int width : {20, 78}) {
      SCOPED_TRACE(path.string() + " /c=" + std::to_string(width));
      TempDir dir;
      const RunResult run = reflow_in(dir, text, width);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      const std::string out = dir.read_file("in.txt");
      EXPECT_TRUE(same_bytes(original_kept_in(dir, "in.txt", "in.bak"), text));
      EXPECT_TRUE(valid_utf8(out));
      EXPECT_TRUE(same_bytes(content_of(out), content_of(text)));
      EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
      for (const std::string& line : lines_of(out, "\r\n")) {
        ASSERT_EQ(line.find('\n'), std::string::npos) << "an LF without CR";
        const reflow::Bytes bytes{reinterpret_cast<const std::uint8_t*>(line.data()), line.size()};
        const std::size_t columns = reflow::columns_of(bytes);
        EXPECT_TRUE(columns <= static_cast<std::size_t>(width) ||
                    reflow::cluster_at(bytes).bytes == bytes.size())
            << line;
      }
    }
  }
}

TEST(UnixText, EveryLineOfAUnixTextIsKeptWithItsLineEndWithU) {
  TempDir dir;
  const std::string text = "caf\xc3\xa9 au lait\nsecond line\r\nthird\n";
  dir.write_file("in.txt", text);
  const RunResult run = run_rewrap(dir.path(), {"in.txt", "/U"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(dir.read_file("in.txt"), text);
  // Every line came out as it went in: nothing was changed, and no backup made.
  EXPECT_NE(run.output.find("in.txt already fits; nothing was changed."), std::string::npos)
      << run.output;
  EXPECT_FALSE(dir.exists("in.bak"));
}

// A NUL byte in the first 64 KiB: one line names the file before the title page, exit
// code 1, nothing touched, also with /U.
TEST(UnixText, ABinaryFileIsRefusedUntouched) {
  const std::string program = file_text("/bin/true");
  ASSERT_NE(program.find('\0'), std::string::npos);
  for (const std::vector<std::string>& switches :
       {std::vector<std::string>{}, std::vector<std::string>{"/u"}}) {
    TempDir dir;
    dir.write_file("true.bin", program);
    std::vector<std::string> arguments{"true.bin"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    const RunResult run = run_rewrap(dir.path(), arguments);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("true.bin is not a text file"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Rewrapping"), std::string::npos) << run.output;
    EXPECT_TRUE(same_bytes(dir.read_file("true.bin"), program));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "true.bak"));
  }
}

}  // namespace
}  // namespace rewrap::testing
