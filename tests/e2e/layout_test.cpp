// Unix text laid out as it was written, through the real binary: small real texts (a
// Debian changelog entry, a quoted mail, a manual page's options, a README with a
// command and a comment block, a licence whose lines all fit), each a folder of its own
// with the switches (cmd), the text (in) and the exact bytes expected (out). Texts of a
// format with a tool of its own (Markdown, mail, a Debian changelog, a commit message's
// trailers, a Korean manual page, Python) have the checks that scripts/format_checks.py
// makes (check) instead of bytes: each run of cmd, a line each, is read back by the
// format's tool and must read as the text did.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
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

const std::filesystem::path& cases() {
  static const std::filesystem::path path =
      std::filesystem::path(REWRAP_SOURCE_DIR) / "tests/e2e/layout";
  return path;
}

TEST(Layout, RealTextsComeOutAsWritten) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cases())) {
    if (!std::filesystem::exists(entry.path() / "out")) continue;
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

std::vector<std::string> checked_cases() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(cases()))
    if (std::filesystem::exists(entry.path() / "check"))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The width a run's switches give, for the check of lines over it.
std::string width_of(const std::vector<std::string>& switches) {
  for (const std::string& word : switches)
    if (word.size() > 3 && (word.compare(0, 3, "/C=") == 0 || word.compare(0, 3, "/c=") == 0))
      return word.substr(3);
  return "78";
}

class FormatKept : public ::testing::TestWithParam<std::string> {};

TEST_P(FormatKept, ItsOwnToolReadsTheOutputAsItReadTheInput) {
  const std::filesystem::path folder = cases() / GetParam();
  const std::string input = file_text(folder / "in");
  std::string checks;
  for (const std::string& check : words_of(file_text(folder / "check"))) checks += " " + check;
  std::istringstream runs(file_text(folder / "cmd"));
  int seen = 0;
  for (std::string line; std::getline(runs, line);) {
    SCOPED_TRACE(line);
    const std::vector<std::string> switches = words_of(line);
    std::vector<std::string> arguments{"-"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    const TempDir dir;
    const RunResult run = run_rewrap(dir.path(), arguments, input, {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const TempDir texts;
    texts.write_file("in", input);
    texts.write_file("out", run.output);
    const std::string command = "python3 '" + std::string(REWRAP_SOURCE_DIR) +
                                "/scripts/format_checks.py' --width " + width_of(switches) + " '" +
                                texts.path("in") + "' '" + texts.path("out") + "'" + checks +
                                " >'" + texts.path("faults") + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "the output at " << line << ":\n"
                         << run.output << "\nwhat its tools found:\n"
                         << texts.read_file("faults");
    ++seen;
  }
  EXPECT_GT(seen, 0) << "cmd names the runs, a line each";
}

// The check can fail: fmt, which knows no format, breaks each text for its format's tool.
TEST_P(FormatKept, ItsOwnToolSeesWhatFmtBreaks) {
  const std::filesystem::path folder = cases() / GetParam();
  const std::vector<std::string> checks = words_of(file_text(folder / "check"));
  ASSERT_FALSE(checks.empty());
  const TempDir texts;
  texts.write_file("in", file_text(folder / "in"));
  const std::string command = "fmt -w 40 <'" + texts.path("in") + "' >'" + texts.path("out") +
                              "' && python3 '" + std::string(REWRAP_SOURCE_DIR) +
                              "/scripts/format_checks.py' --width 40 '" + texts.path("in") + "' '" +
                              texts.path("out") + "' " + checks.back() + " >'" +
                              texts.path("faults") + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << texts.read_file("faults");
}

INSTANTIATE_TEST_SUITE_P(RealTexts, FormatKept, ::testing::ValuesIn(checked_cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace rewrap::testing
