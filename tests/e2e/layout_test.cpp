// Unix text laid out as it was written, through the real binary: small real texts (a
// Debian changelog entry, a quoted mail, a manual page's options, a README with a
// command and a comment block, a licence whose lines all fit), each a folder of its own
// with the switches (cmd), the text (in) and the exact bytes expected (out).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(Layout, RealTextsComeOutAsWritten) {
  const std::filesystem::path cases = std::filesystem::path(REWRAP_SOURCE_DIR) / "tests/e2e/layout";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cases)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::vector<std::string> arguments{"-"};
    for (const std::string& word : words_of(file_text(entry.path() / "cmd")))
      arguments.push_back(word);
    const TempDir dir;
    const RunResult run = run_rewrap(dir.path(), arguments, file_text(entry.path() / "in"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_bytes(run.output, file_text(entry.path() / "out")));
    ++seen;
  }
  EXPECT_EQ(seen, 5) << "every case was run";
}

}  // namespace
}  // namespace rewrap::testing
