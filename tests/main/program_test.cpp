// The whole run sequence in-process on the test console: start-up, probe, banner,
// pauses, command line, title screen, reflow, and the ways the program ends.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/program.hpp"
#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "platform/console/test_console.hpp"
#include "platform/files/file_calls.hpp"
#include "reflow/spinner.hpp"
#include "screen/colours.hpp"
#include "support/asked_key.hpp"
#include "support/folder_snapshot.hpp"
#include "support/temp_dir.hpp"
#include "title/title_screen.hpp"

namespace rewrap::main {
namespace {

using platform::Halted;
using platform::TestConsole;

const std::string text = "One line of the text.\r\nAnother line.\r\n";

class Program : public ::testing::Test {
 protected:
  // Runs the program to its end; the exit code, or -1 when it returned.
  int run(const std::vector<std::string>& arguments, TestConsole::Settings settings = {}) {
    console = std::make_unique<TestConsole>(settings);
    platform::use_device(*console);
    platform::set_command_line(arguments);
    // The spinner's state starts at zero once per program.
    reflow::spinner_phase = 0;
    reflow::spinner_pauses = 0;
    console->on_key_wait = [this] {
      if (after_page) std::exchange(after_page, nullptr)();
      answer_title_screen();
    };
    try {
      run_program();
    } catch (const Halted& h) {
      return h.code;
    }
    return -1;
  }

  // Presses what the prompt on screen row 24 asks for, as a user does.
  void answer_title_screen() {
    std::string row;
    for (std::uint8_t x = 0; x < 80; ++x) row += static_cast<char>(platform::cell_char(x, 23));
    const std::optional<int> key = testing::asked_key(row);
    if (key == 0) {
      console->type("\r");
    } else if (key) {
      console->press_extended(static_cast<std::uint8_t>(58 + *key));
    }
  }

  std::vector<std::string> lines() const { return console->lines(); }

  std::function<void()> after_page;  // what changes while the page waits for its key

  testing::TempDir dir;
  testing::ScopedWorkingDirectory here{dir.path()};
  std::unique_ptr<TestConsole> console;
};

TEST_F(Program, WholeRunReflowsTheFileAndEndsWithZero) {
  dir.write_file("notes.txt", text);
  EXPECT_EQ(run({"notes.txt", "/c=12"}), 0);
  EXPECT_EQ(dir.read_file("notes.bak"), text);
  EXPECT_EQ(dir.read_file("notes.txt"), "One line of \r\nthe text.\r\nAnother \r\nline.\r\n");
  // The two pauses come first, before any spinner pause.
  ASSERT_GE(console->delays.size(), 2u);
  EXPECT_EQ(console->delays[0], 100u);
  EXPECT_EQ(console->delays[1], 500u);
  EXPECT_FALSE(console->in_full_screen);
  EXPECT_EQ(platform::cursor_shape(), 0x0607);
}

TEST_F(Program, BannerStandsBetweenEmptyLinesInWhiteThenTheConsoleAttribute) {
  dir.write_file("notes.txt", text);
  run({"/?"});
  const auto out = lines();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1].rfind("rewrap " REWRAP_VERSION, 0), 0u) << out[1];  // no blank before it
  EXPECT_NE(out[2], "");
  EXPECT_EQ(out[3], "");
}

TEST_F(Program, HelpAndErrorsEndBeforeTheTitleScreen) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
  };
  dir.write_file("notes.txt", text);
  for (const Case& c : {Case{{"/?"}, 0}, Case{{"notes.txt", "/?"}, 0}, Case{{}, 1},
                        Case{{"missing.txt"}, 1}, Case{{"notes.txt", "/c"}, 1}}) {
    EXPECT_EQ(run(c.arguments), c.code);
    EXPECT_EQ(console->presents, 0) << "the title screen was drawn";
    EXPECT_FALSE(dir.exists("notes.bak"));
    // The exits leave the cursor on the row of their final blank, in column 1.
    EXPECT_EQ(platform::where_x(), 1);
    EXPECT_EQ(platform::text_attr, 0x07);
    ASSERT_GE(console->delays.size(), 2u);  // the pauses come also before a wrong command line
  }
}

TEST_F(Program, OldSystemIsRefusedBeforeTheBanner) {
  TestConsole::Settings old;
  old.dos = {3, 0};
  EXPECT_EQ(run({"notes.txt"}, old), 1);
  const auto out = lines();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1].find("rewrap " REWRAP_VERSION), std::string::npos);
  EXPECT_TRUE(console->delays.empty());
}

TEST_F(Program, DisplayWithoutColoursGetsTheMonochromeScheme) {
  dir.write_file("notes.txt", text);
  TestConsole::Settings mono;
  mono.colour = false;
  console = nullptr;
  EXPECT_EQ(run({"missing.txt"}, mono), 1);
  EXPECT_EQ(platform::last_mode, 7);
  EXPECT_EQ(platform::bios_video_mode(), 3);  // only the colours change, not the mode
  TestConsole::Settings colour;
  EXPECT_EQ(run({"missing.txt"}, colour), 1);
  EXPECT_EQ(platform::last_mode, 3);
}

TEST_F(Program, QuitOnTheTitleScreenTouchesNothing) {
  dir.write_file("notes.txt", text);
  console = std::make_unique<TestConsole>();
  const int code = [&] {
    platform::use_device(*console);
    platform::set_command_line({"notes.txt"});
    console->type("\x1b\x1b");
    try {
      run_program();
    } catch (const Halted& h) {
      return static_cast<int>(h.code);
    }
    return -1;
  }();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.read_file("notes.txt"), text);
  EXPECT_FALSE(dir.exists("notes.bak"));
  EXPECT_EQ(platform::text_attr, 0x07);
  EXPECT_EQ(platform::cursor_shape(), screen::saved_cursor_shape);
}

int no_descriptor_for_the_input(int dir, const char* name, int flags, mode_t mode) {
  // The file is held without effect first, then opened for reading through its holder.
  if (std::strncmp(name, "/proc/self/fd/", 14) == 0 && (flags & O_PATH) == 0) {
    errno = EMFILE;
    return -1;
  }
  return platform::system_file_calls().openat(dir, name, flags, mode);
}

TEST_F(Program, NoFreeDescriptorBeforeThePageIsRuntimeErrorFourNotARefusal) {
  dir.write_file("notes.txt", text);
  platform::file_calls.openat = no_descriptor_for_the_input;
  const int code = run({"notes.txt"});
  platform::file_calls = platform::system_file_calls();
  EXPECT_EQ(code, 4);
  EXPECT_EQ(console->presents, 0) << "the title screen was drawn";
  EXPECT_NE(console->text().find("Runtime error 4 at open_input."), std::string::npos)
      << console->text();
  EXPECT_EQ(dir.read_file("notes.txt"), text);
  EXPECT_FALSE(dir.exists("notes.bak"));
}

// Once a.txt is done, another program changes b.txt.
struct TurnCase {
  const char* name;
  void (*change_b)();
  std::string (*line)();
  bool b_stays;  // b.txt is still there, as it was changed
};

const TurnCase* turn_case;
int writer_of_b = -1;  // another program's, open for writing from a's end on

int b_changes_after_a(int from_dir, const char* from, int to_dir, const char* to) {
  const int result = platform::system_file_calls().renameat(from_dir, from, to_dir, to);
  if (std::strcmp(to, "a.txt") == 0) turn_case->change_b();
  return result;
}

class Turns : public Program, public ::testing::WithParamInterface<TurnCase> {
 protected:
  bool leases_here() const {
    dir.write_file("probe", "");
    const int fd = ::open(dir.path("probe").c_str(), O_RDONLY | O_CLOEXEC);
    const bool given = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (fd >= 0) ::close(fd);
    std::remove(dir.path("probe").c_str());
    return given;
  }
};

TEST_P(Turns, EachFileIsLookedAtAgainWhenItsTurnComes) {
  turn_case = &GetParam();
  if (std::string_view(GetParam().name) == "OpenForWritingByThen" && !leases_here())
    GTEST_SKIP() << "\n*** NOT TESTED: this file system gives no read leases ***\n";
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write_file(name, text);
  platform::file_calls.renameat = b_changes_after_a;
  const int code = run({"a.txt", "b.txt", "c.txt", "/c=12"});
  platform::file_calls = platform::system_file_calls();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(dir.read_file("a.bak"), text);
  EXPECT_EQ(dir.exists("b.txt"), GetParam().b_stays);
  EXPECT_FALSE(dir.exists("b.bak"));
  EXPECT_EQ(dir.read_file("c.txt"), text);
  using namespace messages;
  const std::vector<std::string> expected = {GetParam().line(), MSG_FILES_DONE.str() + "a.txt",
                                             MSG_FILES_STOPPED.str() + "b.txt",
                                             MSG_FILES_UNTOUCHED.str() + "c.txt"};
  EXPECT_EQ(console->error_lines, expected);
  if (writer_of_b >= 0) ::close(writer_of_b);
  writer_of_b = -1;
}

INSTANTIATE_TEST_SUITE_P(
    Program, Turns,
    ::testing::Values(TurnCase{"NoTextByThen",
                               [] {
                                 std::ofstream b("b.txt", std::ios::app | std::ios::binary);
                                 b << '\0';
                               },
                               [] { return "b.txt" + messages::MSG_NOT_TEXT.str(); }, true},
                      TurnCase{"GoneByThen", [] { std::remove("b.txt"); },
                               [] { return messages::MSG_ERROR_3.str() + "b.txt"; }, false},
                      TurnCase{"AFolderByThen",
                               [] {
                                 std::remove("b.txt");
                                 mkdir("b.txt", 0755);
                               },
                               [] { return messages::MSG_REFUSED_FOLDER.str() + "b.txt"; }, true},
                      // The look before the page holds a lease on b.txt: the open breaks
                      // it (and waits until the run gives it up), and the writer stays.
                      TurnCase{"OpenForWritingByThen",
                               [] { writer_of_b = ::open("b.txt", O_WRONLY | O_CLOEXEC); },
                               [] { return "b.txt" + messages::MSG_OPEN_FOR_WRITING.str(); },
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The end of a run that fails late ---

int folder_sync_fails(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  return platform::system_file_calls().fsync(fd);
}

// The change is made, but the folder's sync, which makes the names last, failed: the
// summary says so, and the run ends with the status of a failed write.
TEST_F(Program, AFailedFolderSyncIsSaidAndEndsTheRunWithAFailedWrite) {
  for (const char* name : {"a.txt", "b.txt"}) dir.write_file(name, text);
  platform::file_calls.fsync = folder_sync_fails;
  const int code = run({"a.txt", "b.txt", "/c=12"});
  platform::file_calls = platform::system_file_calls();
  EXPECT_EQ(code, 101);
  EXPECT_EQ(dir.read_file("a.bak"), text);
  EXPECT_NE(dir.read_file("a.txt"), text);
  EXPECT_EQ(dir.read_file("b.txt"), text);
  EXPECT_FALSE(dir.exists("b.bak"));
  const std::vector<std::string> out = lines();
  EXPECT_NE(std::find(out.begin(), out.end(), messages::MSG_FOLDER_UNSYNCED.str()), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), messages::MSG_FILES_UNTOUCHED.str() + "b.txt"),
            out.end());
}

int final_rename_fails(int from_dir, const char* from, int to_dir, const char* to) {
  if (std::strcmp(to, "notes.txt") == 0) {
    errno = EIO;
    return -1;
  }
  return platform::system_file_calls().renameat(from_dir, from, to_dir, to);
}

// Done is said only once the change is made; a failure at the last step leaves no mark
// of the spinner on the line before its report.
TEST_F(Program, AFailureAtTheLastStepShowsNeitherDoneNorTheSpinner) {
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "A line of words that the width cuts in two.\r\n";
  dir.write_file("notes.txt", long_text);
  platform::file_calls.renameat = final_rename_fails;
  const int code = run({"notes.txt", "/c=20"});
  platform::file_calls = platform::system_file_calls();
  EXPECT_EQ(code, 101);
  EXPECT_EQ(dir.read_file("notes.txt"), long_text);
  EXPECT_FALSE(dir.exists("notes.bak"));
  const std::vector<std::string> out = lines();
  const auto processing = std::find_if(out.begin(), out.end(), [](const std::string& line) {
    return line.rfind(messages::MSG_PROCESSING.str(), 0) == 0;
  });
  ASSERT_NE(processing, out.end());
  EXPECT_EQ(processing->find_first_not_of(' ', messages::MSG_PROCESSING.length()),
            std::string::npos)
      << *processing;
  ASSERT_NE(processing + 1, out.end());
  EXPECT_EQ(*(processing + 1), "Runtime error 101 at rename_file.");
}

// --- Files refused before the title page ---

struct RefusalCase {
  const char* what;
  std::function<void(const testing::TempDir&)> make;
  std::vector<std::string> arguments;
  std::function<std::string()> line;  // the one error line, once the texts are plain
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.what;
}

// A failure the host would give this user, through the system-call seam.
int refused_open(int dir, const char* name, int flags, mode_t mode) {
  if (std::strstr(name, "secret") != nullptr && (flags & O_ACCMODE) == O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  return platform::system_file_calls().openat(dir, name, flags, mode);
}

// The folder "locked" is read-only: asked by its path or through a handle.
int refused_access(int dir, const char* name, int mode, int flags) {
  std::string path = name;
  if (dir != AT_FDCWD) {
    char target[4096] = {};
    if (readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), target, sizeof target - 1) > 0)
      path = std::string(target) + "/" + name;
  }
  if (path.find("locked") != std::string::npos && (mode & W_OK) != 0) {
    errno = EROFS;
    return -1;
  }
  return platform::system_file_calls().faccessat(dir, name, mode, flags);
}

class Refusals : public Program, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void TearDown() override { platform::file_calls = platform::system_file_calls(); }
};

TEST_P(Refusals, NameTheFileBeforeTheTitlePageAndTouchNothing) {
  const RefusalCase& c = GetParam();
  dir.write_file("a.txt", text);
  c.make(dir);
  platform::file_calls.openat = refused_open;
  platform::file_calls.faccessat = refused_access;
  const testing::FolderSnapshot before = testing::snapshot_of(dir.path());
  EXPECT_EQ(run(c.arguments), 1);
  EXPECT_EQ(console->presents, 0) << "the title screen was drawn";
  EXPECT_TRUE(testing::snapshot_of(dir.path()) == before);
  // Banner, then the error line and an empty one, then the exit's blank.
  const auto out = lines();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[out.size() - 4], c.line());
  EXPECT_EQ(console->error_lines, std::vector<std::string>{c.line()});
}

using namespace messages;

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"missing among several",
                    [](const testing::TempDir&) {},
                    {"a.txt", "gone.txt"},
                    [] { return MSG_ERROR_3.str() + "gone.txt"; }},
        RefusalCase{"a folder",
                    [](const testing::TempDir& d) { d.make_dir("docs"); },
                    {"a.txt", "docs"},
                    [] { return MSG_REFUSED_FOLDER.str() + "docs"; }},
        RefusalCase{"a link to a folder",
                    [](const testing::TempDir& d) {
                      d.make_dir("docs");
                      ASSERT_EQ(symlink("docs", d.path("link").c_str()), 0);
                    },
                    {"link"},
                    [] { return MSG_REFUSED_FOLDER.str() + "link"; }},
        RefusalCase{"a link to nothing",
                    [](const testing::TempDir& d) {
                      ASSERT_EQ(symlink("nowhere", d.path("link").c_str()), 0);
                    },
                    {"a.txt", "link"},
                    [] { return MSG_ERROR_3.str() + "link"; }},
        RefusalCase{"unreadable",
                    [](const testing::TempDir& d) { d.write_file("secret.txt", text); },
                    {"a.txt", "secret.txt", "/c=60"},
                    [] { return MSG_REFUSED_UNREADABLE.str() + "secret.txt"; }},
        RefusalCase{"folder takes no new file",
                    [](const testing::TempDir& d) {
                      d.make_dir("locked");
                      d.write_file("locked/b.txt", text);
                    },
                    {"a.txt", "locked/b.txt"},
                    [] { return MSG_REFUSED_NO_NEW_FILE.str() + "locked/b.txt"; }},
        RefusalCase{"two names, one backup",
                    [](const testing::TempDir& d) { d.write_file("a.md", text); },
                    {"a.txt", "a.md"},
                    [] {
                      return "a.txt" + MSG_NAME_AND.str() + "a.md" + MSG_SHARED_BACKUP.str() +
                             "a.bak";
                    }},
        RefusalCase{"one name twice, another way",
                    [](const testing::TempDir& d) { d.make_dir("sub"); },
                    {"a.txt", "sub/../a.txt"},
                    [] { return "a.txt" + MSG_NAMED_TWICE.str(); }},
        RefusalCase{"a name that is another's backup",
                    [](const testing::TempDir& d) { d.write_file("a.bak", text); },
                    {"a.bak", "a.txt"},
                    [] {
                      return "a.bak" + MSG_NAME_AND.str() + "a.txt" + MSG_SHARED_BACKUP.str() +
                             "a.bak";
                    }},
        RefusalCase{"an old backup that is a folder",
                    [](const testing::TempDir& d) { d.make_dir("a.bak"); },
                    {"a.txt"},
                    [] { return "a.bak" + MSG_CANNOT_REPLACE.str() + MSG_BACKUP_FOLDER.str(); }},
        RefusalCase{"a read-only old backup of the second",
                    [](const testing::TempDir& d) {
                      d.write_file("b.txt", text);
                      d.write_file("b.bak", text);
                      ASSERT_EQ(chmod(d.path("b.bak").c_str(), 0444), 0);
                    },
                    {"a.txt", "b.txt"},
                    [] { return "b.bak" + MSG_CANNOT_REPLACE.str() + MSG_BACKUP_READ_ONLY.str(); }},
        RefusalCase{"a link to a device",
                    [](const testing::TempDir& d) {
                      ASSERT_EQ(symlink("/dev/null", d.path("null").c_str()), 0);
                    },
                    {"a.txt", "null"},
                    [] { return "null" + MSG_NOT_REGULAR.str(); }},
        RefusalCase{"a Linux option",
                    [](const testing::TempDir&) {},
                    {"-w", "60", "a.txt"},
                    [] { return "-w" + MSG_DASH_WORD.str(); }}),
    [](const auto& info) {
      std::string name;
      for (const char ch : std::string(info.param.what)) name += std::isalnum(ch) ? ch : '_';
      return name;
    });

TEST_F(Program, SeveralFilesAfterOneTitlePageEachWithItsSummary) {
  const std::string long_line(100, 'x');
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write_file(name, text);
  EXPECT_EQ(run({"a.txt", "b.txt", "c.txt", "/c=12"}), 0);
  for (const std::string name : {"a", "b", "c"}) {
    EXPECT_EQ(dir.read_file(name + ".bak"), text);
    EXPECT_EQ(dir.read_file(name + ".txt"), "One line of \r\nthe text.\r\nAnother \r\nline.\r\n");
  }
  EXPECT_EQ(title::page_facts.files, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(title::page_facts.width, 12);
  int summaries = 0;
  for (const std::string& line : lines())
    if (line.find(MSG_SUMMARY_4.str()) != std::string::npos) ++summaries;
  EXPECT_EQ(summaries, 3);
  EXPECT_TRUE(console->error_lines.empty());
}

TEST_F(Program, PageFactsNameTheOldBackupThatIsReplaced) {
  dir.make_dir("docs");
  dir.write_file("docs/a.txt", text);
  EXPECT_EQ(run({"docs/a.txt", "/c=12"}), 0);
  EXPECT_TRUE(title::page_facts.replaced_backups.empty());
  EXPECT_EQ(run({"docs/a.txt", "/c=60"}), 0);
  EXPECT_EQ(title::page_facts.replaced_backups, std::vector<std::string>{"docs/a.bak"});
  EXPECT_EQ(title::page_facts.width, 60);
}

// Every file's kind and every old backup that the runs replace, not the first file's.
TEST_F(Program, PageFactsNameEachKindAndEveryBackupReplaced) {
  dir.write_file("p1.txt", text);
  dir.write_file("p2.txt", "Unix text.\n");
  dir.write_file("p3.txt", text);
  dir.write_file("p2.bak", text);
  dir.write_file("p3.bak", text);
  EXPECT_EQ(run({"p1.txt", "p2.txt", "p3.txt"}), 0);
  EXPECT_EQ(title::page_facts.replaced_backups, (std::vector<std::string>{"p2.bak", "p3.bak"}));
  ASSERT_EQ(title::page_facts.kinds.size(), 3u);
  EXPECT_EQ(title::page_facts.kinds[0], title::page_facts.kinds[2]);
  EXPECT_NE(title::page_facts.kinds[0], title::page_facts.kinds[1]);
  // In the page's short words too.
  EXPECT_EQ(title::page_facts.kinds[0].lines, "DOS");
  EXPECT_EQ(title::page_facts.kinds[1].lines, "Unix");
  EXPECT_EQ(title::page_facts.kinds[1].characters, "");
}

// A Markdown file is named so on the page, and its heading stays whole.
TEST_F(Program, PageFactsNameMarkdownTextAndItsBlocksStay) {
  const std::string heading = "# A heading that is longer than the width of twenty";
  dir.write_file("notes.md", heading + "\n\nSome words to cut at twenty columns.\n");
  EXPECT_EQ(run({"notes.md", "/c=20"}), 0);
  ASSERT_EQ(title::page_facts.kinds.size(), 1u);
  EXPECT_EQ(title::page_facts.kinds[0].label, "Markdown text");
  EXPECT_EQ(title::page_facts.kinds[0].lines, "Markdown");
  EXPECT_EQ(dir.read_file("notes.md"), heading + "\n\nSome words to cut at\ntwenty columns.\n");
}

TEST_F(Program, FailureInTheSecondFileLeavesTheFirstDoneAndTheThirdUntouched) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write_file(name, text);
  // An old backup that cannot be erased, there only once the page has looked.
  after_page = [this] { dir.make_dir("b.bak"); };
  const int code = run({"a.txt", "b.txt", "c.txt", "/c=12"});
  EXPECT_EQ(code, 5);
  EXPECT_EQ(dir.read_file("a.bak"), text);
  EXPECT_EQ(dir.read_file("b.txt"), text);
  EXPECT_EQ(dir.read_file("c.txt"), text);
  EXPECT_FALSE(dir.exists("c.bak"));
  const auto out = lines();
  const auto runtime = std::find_if(out.begin(), out.end(), [](const std::string& line) {
    return line.rfind("Runtime error 5 at ", 0) == 0;
  });
  ASSERT_NE(runtime, out.end());
  const std::vector<std::string> last(runtime, runtime + 5);
  const std::vector<std::string> expected = {
      *runtime, "In the way: b.bak", MSG_FILES_DONE.str() + "a.txt",
      MSG_FILES_STOPPED.str() + "b.txt", MSG_FILES_UNTOUCHED.str() + "c.txt"};
  ASSERT_EQ(out.end() - runtime, 6);  // and the empty line the cursor stands on
  EXPECT_EQ(last, expected);
  EXPECT_EQ(console->error_lines, expected);
}

}  // namespace
}  // namespace rewrap::main
