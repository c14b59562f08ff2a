// The real binary on real files, driven as a script drives it: keys on standard
// input, plain text on standard output.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

const std::string long_text =
    "The quick brown fox jumps over the lazy dog and keeps running across the whole "
    "field until it reaches the far side.\r\nShort line.\r\n";

TEST(LineRuns, ReflowsInPlaceAndKeepsTheOriginalAsBackup) {
  TempDir dir;
  dir.write_file("Notes.txt", long_text);
  const RunResult run = run_rewrap(dir.path(), {"notes.txt", "/c=40"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(dir.read_file("Notes.bak"), long_text);
  EXPECT_EQ(dir.read_file("Notes.txt"),
            "The quick brown fox jumps over the lazy \r\n"
            "dog and keeps running across the whole \r\n"
            "field until it reaches the far side.\r\n"
            "Short line.\r\n");
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "escape sequences in plain output";
}

TEST(LineRuns, CommandLineEndingsAndTheirExitCodes) {
  TempDir dir;
  dir.write_file("notes.txt", long_text);
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
  };
  const Case cases[] = {
      {{}, 1},                     // nothing named
      {{"/?"}, 0},                 // help alone
      {{"missing.txt", "/?"}, 0},  // help before the existence test
      {{"/b", "notes.txt"}, 1},    // a switch first
      {{"missing.txt"}, 1},        // no such file
      {{"notes.txt", "/x"}, 1},    // unknown switch
      {{"notes.txt", "/c60"}, 1},  // no "="
      {{"notes.txt", "/"}, 1},     // trailing slash
  };
  for (const Case& c : cases) {
    const RunResult run = run_rewrap(dir.path(), c.arguments);
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    EXPECT_EQ(run.exit_code, c.exit_code) << shown << "\n" << run.output;
    EXPECT_EQ(dir.read_file("notes.txt"), long_text) << shown;
    EXPECT_FALSE(dir.exists("notes.bak")) << shown;
  }
}

TEST(LineRuns, NameLongerThanTheParserKeepsMatchesNothing) {
  TempDir dir;
  const std::string name(67, 'a');
  dir.write_file(name, long_text);  // the first 67 characters of the longer name below
  const RunResult run = run_rewrap(dir.path(), {name + "b.txt"});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(dir.read_file(name), long_text);
}

TEST(LineRuns, LeavingTheTitleScreenWithoutTheAskedKeyTouchesNothing) {
  struct Case {
    const char* keys;
    int exit_code;
  };
  const Case cases[] = {
      {"x", 255},       // the input ends: no key can ever come
      {"\x1b\x1b", 0},  // Esc, then Esc in the quit dialog
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write_file("notes.txt", long_text);
    const RunResult run = run_rewrap(dir.path(), {"notes.txt"}, c.keys);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_EQ(run.output.find("No key can come") != std::string::npos, c.exit_code == 255)
        << run.output;
    EXPECT_EQ(dir.read_file("notes.txt"), long_text);
    EXPECT_FALSE(dir.exists("notes.bak"));
  }
}

// The Linux conventions hold only as the whole command line; a file of that name is
// reached as .\--help.
TEST(LineRuns, HelpAndVersionTheLinuxWay) {
  TempDir dir;
  dir.write_file("--help", long_text);
  const RunResult slash_help = run_rewrap(dir.path(), {"/?"});
  const RunResult help = run_rewrap(dir.path(), {"--help"});
  EXPECT_EQ(help.exit_code, 0) << help.output;
  EXPECT_EQ(help.output, slash_help.output);
  const RunResult version = run_rewrap(dir.path(), {"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.output;
  EXPECT_EQ(version.output, "rewrap " REWRAP_VERSION "\n");
  EXPECT_EQ(dir.read_file("--help"), long_text);
  const RunResult file = run_rewrap(dir.path(), {".\\--help"});
  EXPECT_EQ(file.exit_code, 0) << file.output;
  EXPECT_EQ(dir.read_file("--help.bak"), long_text);
  EXPECT_NE(dir.read_file("--help"), long_text);
  const RunResult not_alone = run_rewrap(dir.path(), {"--version", "/b"});
  EXPECT_EQ(not_alone.exit_code, 1) << not_alone.output;  // no such file as --version
}

TEST(LineRuns, PathsAreWrittenWithBackslashes) {
  TempDir dir;
  dir.make_dir("Docs");
  dir.write_file("Docs/Letter.TXT", long_text);
  const RunResult run = run_rewrap(dir.path(), {"docs\\letter.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(dir.read_file("Docs/Letter.bak"), long_text);
  EXPECT_TRUE(dir.exists("Docs/Letter.TXT"));
}

TEST(LineRuns, PrivateFileStaysPrivate) {
  TempDir dir;
  dir.write_file("secret.txt", long_text);
  chmod(dir.path("secret.txt").c_str(), 0600);
  const RunResult run = run_rewrap(dir.path(), {"secret.txt"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  struct stat st {};
  ASSERT_EQ(stat(dir.path("secret.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace rewrap::testing
