// Unix text through the real binary: system texts in UTF-8 reflowed with /U, and the
// hint that a file read as DOS text looks like Unix text.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "messages/messages.hpp"
#include "messages/store.hpp"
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

// Texts of the system in UTF-8 with letters beyond ASCII and LF line ends, a few.
std::vector<std::filesystem::path> system_utf8_texts() {
  std::vector<std::filesystem::path> found;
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
      if (text.find('\r') == std::string::npos && text.find('\n') != std::string::npos &&
          std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; }) &&
          valid_utf8(text))
        found.push_back(it->path());
    }
  }
  std::sort(found.begin(), found.end());
  if (found.size() > 4) found.resize(4);
  return found;
}

TEST(UnixText, SystemTextsInUtf8FitTheWidthInColumnsAndKeepEveryCharacter) {
  const std::vector<std::filesystem::path> texts = system_utf8_texts();
  if (texts.empty()) GTEST_SKIP() << "\n*** NOT TESTED: no UTF-8 text under /usr/share\n";
  for (const std::filesystem::path& path : texts) {
    const std::string text = file_text(path);
    for (const int width : {1, 20, 78}) {
      SCOPED_TRACE(path.string() + " /c=" + std::to_string(width));
      TempDir dir;
      dir.write_file("in.txt", text);
      const RunResult run = run_rewrap(dir.path(), {"in.txt", "/u", "/c=" + std::to_string(width)});
      ASSERT_EQ(run.exit_code, 0) << run.output;
      const std::string out = dir.read_file("in.txt");
      EXPECT_TRUE(same_bytes(dir.read_file("in.bak"), text));
      EXPECT_EQ(unix_line_fault(out, static_cast<std::size_t>(width)), "");
      EXPECT_TRUE(same_bytes(unix_output_content_of(out), unix_content_of(text)));
      EXPECT_TRUE(valid_utf8(out));
    }
  }
}

TEST(UnixText, EveryLineOfAUnixTextIsKeptWithU) {
  TempDir dir;
  const std::string text = "caf\xc3\xa9 au lait\nsecond line\r\nthird\n";
  dir.write_file("in.txt", text);
  const RunResult run = run_rewrap(dir.path(), {"in.txt", "/U"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(dir.read_file("in.txt"), "caf\xc3\xa9 au lait\nsecond line\nthird\n");
  EXPECT_NE(run.output.find(" 3 lines read"), std::string::npos) << run.output;
}

class UnixHint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    messages::load_message_key();
    messages::unscramble_messages();
  }
};

TEST_F(UnixHint, ComesBeforeTheTitlePageForLineFeedsWithoutCarriageReturns) {
  const std::string window(64 * 1024, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> switches;
    bool hint;
  };
  const Case cases[] = {
      {"line feeds only", "one\ntwo\n", {}, true},
      {"line feeds only, with /U", "one\ntwo\n", {"/u"}, false},
      {"carriage returns and line feeds", "one\r\ntwo\r\n", {}, false},
      {"one carriage return among line feeds", "one\ntwo\rthree\n", {}, false},
      {"no line end", "one two", {}, false},
      {"empty", "", {}, false},
      {"a carriage return behind the first 64 KiB", "one\n" + window + "\r\n", {}, true},
      {"the first line feed behind the first 64 KiB", window + "\n", {}, false},
  };
  const std::string hint = messages::MSG_UNIX_HINT.str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write_file("in.txt", c.text);
    std::vector<std::string> arguments{"in.txt"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    const RunResult run = run_rewrap(dir.path(), arguments);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::size_t at = run.output.find(hint + "\n");
    EXPECT_EQ(at != std::string::npos, c.hint) << run.output.substr(0, 2000);
    if (at != std::string::npos) {
      EXPECT_LT(at, run.output.find("Rewrapping"));
    }
    EXPECT_EQ(dir.read_file("in.bak"), c.text);  // the run itself is the same
  }
}

}  // namespace
}  // namespace rewrap::testing
