#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "platform/console/system.hpp"
#include "platform/files/file_calls.hpp"
#include "platform/files/hidden_names.hpp"
#include "reflow/backup.hpp"
#include "reflow_run.hpp"
#include "support/folder_snapshot.hpp"

namespace rewrap::reflow {
namespace {

namespace fs = std::filesystem;
using testing::crlf_lines;

// At width 20 the reflow changes it, so the original and the new text are told apart.
const std::string text = crlf_lines({"The original text of the file."});
// The first 20 columns are "The original text of" and the last blank among them is column 18, so
// the line is cut after it and the blank stays at its end.
const std::string reflowed = crlf_lines({"The original text ", "of the file."});
constexpr std::uint8_t width = 20;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// {ext} stands for the backup extension in lower case, {EXT} for it in upper case.
std::string with_extension(std::string name) {
  // Read at each call and not kept in a constant, because the extension comes from the messages
  // and is known only once the modules have started.
  const std::string ext = messages::MSG_BACKUP_EXT.str();
  // The search starts again at the front after each replacement, so notes{ext}{ext} gets both
  // marks filled. It ends only because the extension does not itself contain a mark.
  for (const auto& [mark, value] : {std::pair{"{ext}", lower(ext)}, {"{EXT}", upper(ext)}})
    for (std::size_t at; (at = name.find(mark)) != std::string::npos;)
      name.replace(at, std::string_view(mark).size(), value);
  return name;
}

struct NamingCase {
  std::string name;
  std::string host_input;   // the file in the folder
  std::string typed;        // as the command line hands it over
  std::string host_backup;  // expected, as the summary shows it
};

std::ostream& operator<<(std::ostream& out, const NamingCase& c) {
  return out << c.name;
}

// The letter case of the extension follows the file's name in the folder, not the typed one:
// README.TXT typed as readme.txt still gets it in upper case. The directory does not count, so
// v1.0/README gets it in upper case too.
const std::vector<NamingCase> naming_cases = {
    {"ExtensionIsReplaced", "letter.txt", "LETTER.TXT", "letter{ext}"},
    {"UpperCaseNameGetsTheExtensionInUpperCase", "README.TXT", "readme.txt", "README{EXT}"},
    {"MixedCaseNameGetsItInLowerCase", "Notes.txt", "NOTES.TXT", "Notes{ext}"},
    {"NameWithoutExtension", "README", "README", "README{EXT}"},
    {"LastDotStartsTheExtension", "chapter.1.txt", "CHAPTER.1.TXT", "chapter.1{ext}"},
    {"LeadingDotStartsNone", ".profile", ".PROFILE", ".profile{ext}"},
    {"LongBaseNameIsKept", "chapter-one.txt", "chapter-one.txt", "chapter-one{ext}"},
    {"InputWithTheBackupExtensionKeepsItsText", "notes{ext}", "NOTES{EXT}", "notes{ext}{ext}"},
    {"UpperCaseInputWithTheBackupExtension", "NOTES{EXT}", "notes{ext}", "NOTES{EXT}{EXT}"},
    {"DirectoryIsKept", "Docs/letter.txt", "DOCS\\LETTER.TXT", "Docs/letter{ext}"},
    {"DotInADirectoryNameIsNoExtension", "v1.0/README", "V1.0\\README", "v1.0/README{EXT}"},
};

class BackupNaming : public testing::ReflowRun, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(BackupNaming, TheOriginalSurvivesUnderTheBackupName) {
  const fs::path input = with_extension(GetParam().host_input);
  const std::string backup = with_extension(GetParam().host_backup);
  if (input.has_parent_path()) fs::create_directories(input.parent_path());
  EXPECT_EQ(reflow(text, width, false, input.string(), with_extension(GetParam().typed)), reflowed);
  EXPECT_EQ(backup_path.str(), backup);
  EXPECT_EQ(shown_input_path.str(), input.string());
  EXPECT_EQ(read_file(backup), text);
}

// GoogleTest builds the test's name from this, so each case name must be unique and made of
// letters, digits or underscores.
std::string naming_case_name(const ::testing::TestParamInfo<NamingCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Names, BackupNaming, ::testing::ValuesIn(naming_cases), naming_case_name);

using Backup = testing::ReflowRun;

TEST_F(Backup, NamesThatShareTheirFirstEightCharactersKeepTheirOwnBackups) {
  const std::string one = crlf_lines({"first chapter"});
  const std::string two = crlf_lines({"second chapter"});
  // Cut at this width, so that each run changes its file.
  reflow(one, 10, false, "chapter-one.txt", "CHAPTER-ONE.TXT");
  reflow(two, 10, false, "chapter-two.txt", "CHAPTER-TWO.TXT");
  EXPECT_EQ(read_file(backup_host_name("chapter-one")), one);
  EXPECT_EQ(read_file(backup_host_name("chapter-two")), two);
}

TEST_F(Backup, AnOldBackupIsReplaced) {
  write_file(backup_host_name("letter"), "old backup\r\n");
  EXPECT_EQ(reflow(text, width, false, "letter.txt", "LETTER.TXT"), reflowed);
  EXPECT_EQ(read_file(backup_host_name("letter")), text);
}

TEST_F(Backup, WithoutAnOldBackupNothingElseIsTouched) {
  write_file("other.txt", "other\r\n");
  reflow(text, width, false, "letter.txt", "LETTER.TXT");
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder.path()))
    names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, and the backup's place depends on its extension, so
  // both lists are sorted before they are compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"letter.txt", "other.txt", backup_host_name("letter")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// The typed name finds a directory, so the run must halt before it moves anything: the old backup
// has to keep its content too.
TEST_F(Backup, ADirectoryNamedAsTheInputIsNeverMoved) {
  fs::create_directory("notes.txt");
  write_file("notes.txt/inside", "kept");
  write_file(backup_host_name("notes"), "old backup\r\n");
  EXPECT_EQ(run("NOTES.TXT"), platform::error_access_denied);
  EXPECT_TRUE(fs::is_directory("notes.txt"));
  EXPECT_EQ(read_file("notes.txt/inside"), "kept");
  EXPECT_EQ(read_file(backup_host_name("notes")), "old backup\r\n");
  EXPECT_NE(console->text().find("Runtime error 5 at "), std::string::npos) << console->text();
}

// The directory occupies the name the original would be moved to. The input must still hold the
// text as it was before the reflow, and the directory must still be there.
TEST_F(Backup, ADirectoryUnderTheBackupNameStopsTheRunBeforeTheInputIsTouched) {
  write_file("letter.txt", text);
  fs::create_directory(backup_host_name("letter"));
  const std::optional<std::uint8_t> halted = run("LETTER.TXT");
  EXPECT_EQ(halted, platform::error_access_denied);
  EXPECT_EQ(read_file("letter.txt"), text);
  EXPECT_TRUE(fs::is_directory(backup_host_name("letter")));
}

// Two long names that begin alike: a run on one never takes what a crashed run on the
// other left under its hidden names.
TEST_F(Backup, LongNamesThatBeginAlikeShareNoHiddenName) {
  const std::string stem(240, 'n');
  const std::string first = stem + "-first.txt", second = stem + "-second.txt";
  for (const auto& name : {platform::new_text_name(first), platform::set_aside_name(first)}) {
    EXPECT_LE(name.size(), std::size_t{NAME_MAX}) << name;
    EXPECT_NE(name, platform::new_text_name(second));
    EXPECT_NE(name, platform::set_aside_name(second));
  }
  EXPECT_NE(platform::set_aside_name(backup_name_for(first)),
            platform::set_aside_name(backup_name_for(second)));
  // The first file's old backup, set aside by a run that was killed.
  const std::string first_aside = platform::set_aside_name(backup_name_for(first));
  write_file(first, text);
  write_file(first_aside, "the first file's old backup\r\n");
  write_file(second, text);
  cmdline::line_width = width;
  ASSERT_EQ(run(second), std::nullopt) << console->text();
  EXPECT_EQ(read_file(second), reflowed);
  EXPECT_EQ(read_file(backup_name_for(second)), text);
  EXPECT_EQ(read_file(first_aside), "the first file's old backup\r\n");
  EXPECT_EQ(read_file(first), text);
}

// A backup name that leads to the input is no old backup: the page, the refusals and
// the run all take the fallback, from the one choice.
TEST_F(Backup, ThePageAndTheRunTakeTheSameFallback) {
  write_file("a.txt", text);
  fs::create_symlink("a.txt", backup_host_name("a"));
  const std::string fallback = "a.txt" + backup_host_name("");
  write_file(fallback, "an old backup\r\n");
  const platform::HostName found = platform::find_host_name(bytes_of("a.txt"));
  const BackupChoice choice = backup_choice(found);
  EXPECT_TRUE(choice.fallback);
  EXPECT_EQ(choice.name, fallback);
  EXPECT_EQ(choice.replaces, fallback);
  cmdline::line_width = width;
  ASSERT_EQ(run("a.txt"), std::nullopt) << console->text();
  EXPECT_EQ(backup_path.str(), fallback);
  EXPECT_EQ(read_file(fallback), text);
  EXPECT_EQ(read_file("a.txt"), reflowed);
  EXPECT_TRUE(fs::is_symlink(backup_host_name("a")));
}

// What the title page says the run will erase, read before the run without changing
// anything, must be what the run then erases.
struct OldBackupCase {
  std::string name;
  std::string input;       // the file, written with the text
  std::string typed;       // as the command line names it
  std::string old_backup;  // written before the look, empty for none
  std::string linked;      // a hard link to the input, empty for none
  std::string expected;    // the name the page shows, empty for none
};

std::ostream& operator<<(std::ostream& out, const OldBackupCase& c) {
  return out << c.name;
}

const std::vector<OldBackupCase> old_backup_cases = {
    {"NoneWithoutAnOldBackup", "letter.txt", "LETTER.TXT", "", "", ""},
    {"AnOldBackupIsNamed", "letter.txt", "LETTER.TXT", "letter{ext}", "", "letter{ext}"},
    {"InAFolder", "Docs/letter.txt", "DOCS\\LETTER.TXT", "Docs/letter{ext}", "",
     "Docs/letter{ext}"},
    {"ABackupNamedInput", "notes{ext}", "NOTES{EXT}", "notes{ext}{ext}", "", "notes{ext}{ext}"},
    {"AHardLinkToTheInputIsNoOldBackup", "letter.txt", "LETTER.TXT", "", "letter{ext}", ""},
    {"AHardLinkIsTheBackupAndNothingIsReplaced", "letter.txt", "LETTER.TXT", "letter.txt{ext}",
     "letter{ext}", ""},
};

class OldBackup : public testing::ReflowRun, public ::testing::WithParamInterface<OldBackupCase> {};

TEST_P(OldBackup, ThePageNamesWhatTheRunErasesAndTheLookChangesNothing) {
  const OldBackupCase& c = GetParam();
  const fs::path input = with_extension(c.input);
  if (input.has_parent_path()) fs::create_directories(input.parent_path());
  write_file(input.string(), text);
  if (!c.old_backup.empty()) write_file(with_extension(c.old_backup), "old backup\r\n");
  if (!c.linked.empty()) fs::create_hard_link(input, with_extension(c.linked));
  const testing::FolderSnapshot before = testing::snapshot_of(".");
  const platform::HostName found = platform::find_host_name(bytes_of(with_extension(c.typed)));
  ASSERT_EQ(found.error, 0);
  EXPECT_EQ(backup_choice(found).replaces, with_extension(c.expected));
  EXPECT_EQ(testing::differences(before, testing::snapshot_of(".")), "");
  ASSERT_EQ(run(with_extension(c.typed)), std::nullopt);
  if (!c.expected.empty()) {
    EXPECT_EQ(backup_path.str(), with_extension(c.expected));
  }
}

std::string old_backup_case_name(const ::testing::TestParamInfo<OldBackupCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Names, OldBackup, ::testing::ValuesIn(old_backup_cases),
                         old_backup_case_name);

class Permissions : public testing::ReflowRun, public ::testing::WithParamInterface<fs::perms> {};

TEST_P(Permissions, TheReflowedFileTakesThePermissionsOfTheOriginal) {
  write_file("private.txt", text);
  fs::permissions("private.txt", GetParam());
  cmdline::line_width = width;
  ASSERT_EQ(run("PRIVATE.TXT"), std::nullopt);
  EXPECT_EQ(fs::status("private.txt").permissions(), GetParam());
  EXPECT_EQ(read_file("private.txt"), reflowed);
}

// None of these is 0644, the mode a plain new file gets under the common umask 022, so a run that
// does not carry the mode over fails in all three.
INSTANTIATE_TEST_SUITE_P(Modes, Permissions,
                         ::testing::Values(fs::perms(0600), fs::perms(0640), fs::perms(0755)));

// A file system that cannot hold permissions refuses fchmod; the run goes on while the
// new file grants no more than the original did.
struct NoModeCase {
  const char* name;
  int refusal;
  fs::perms original;
  bool completes;
};

std::ostream& operator<<(std::ostream& out, const NoModeCase& c) {
  return out << c.name;
}

int refusal_of_fchmod;
int refusing_fchmod(int, mode_t) {
  errno = refusal_of_fchmod;
  return -1;
}

class NoModes : public testing::ReflowRun, public ::testing::WithParamInterface<NoModeCase> {};

TEST_P(NoModes, AFileSystemWithoutPermissionsDoesNotStopTheRun) {
  const NoModeCase& c = GetParam();
  write_file("letter.txt", text);
  fs::permissions("letter.txt", c.original);
  refusal_of_fchmod = c.refusal;
  platform::file_calls.fchmod = refusing_fchmod;
  cmdline::line_width = width;
  const mode_t mask = ::umask(022);
  const std::optional<std::uint8_t> halted = run("LETTER.TXT");
  ::umask(mask);
  platform::file_calls = platform::system_file_calls();
  if (c.completes) {
    EXPECT_EQ(halted, std::nullopt) << console->text();
    EXPECT_EQ(read_file("letter.txt"), reflowed);
    EXPECT_EQ(read_file(backup_host_name("letter")), text);
  } else {
    EXPECT_NE(halted, std::nullopt);
    EXPECT_NE(console->text().find(" at inherit_permissions."), std::string::npos)
        << console->text();
    EXPECT_EQ(read_file("letter.txt"), text);
    EXPECT_FALSE(fs::exists(backup_host_name("letter")));
  }
}

// The new file is made with 0600.
const std::vector<NoModeCase> no_mode_cases = {
    {"NoSuchCallSameMode", ENOSYS, fs::perms(0600), true},
    {"NotPermittedWiderOriginal", EPERM, fs::perms(0644), true},
    {"NotSupportedWiderOriginal", EOPNOTSUPP, fs::perms(0755), true},
    {"NotSupportedButTheNewFileWouldGrantMore", EOPNOTSUPP, fs::perms(0400), false},
    {"AnotherFailureStops", EIO, fs::perms(0600), false},
};

INSTANTIATE_TEST_SUITE_P(Modes, NoModes, ::testing::ValuesIn(no_mode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A power cut must not leave an empty backup: the original is synced before it gets the
// backup's name, by a second name or, without hard links, by a rename.
namespace durability {

std::vector<std::string> steps;
ino_t original_inode;
std::string backup_name;
bool without_hard_links;

int logged_fsync(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_ino == original_inode) steps.emplace_back("sync original");
  return ::fsync(fd);
}

int logged_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (without_hard_links && (flags & (AT_SYMLINK_FOLLOW | AT_EMPTY_PATH)) == 0) {
    errno = EPERM;
    return -1;
  }
  if (backup_name == to) steps.emplace_back("backup named");
  return ::linkat(from_dir, from, to_dir, to, flags);
}

int logged_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (backup_name == to) steps.emplace_back("backup named");
  return platform::system_file_calls().renameat2(from_dir, from, to_dir, to, flags);
}

}  // namespace durability

class Durability : public testing::ReflowRun, public ::testing::WithParamInterface<bool> {};

TEST_P(Durability, TheOriginalIsOnTheDiskBeforeItBecomesTheBackup) {
  namespace d = durability;
  write_file("letter.txt", text);
  struct stat st {};
  ASSERT_EQ(::stat("letter.txt", &st), 0);
  d::steps.clear();
  d::original_inode = st.st_ino;
  d::backup_name = backup_host_name("letter");
  d::without_hard_links = GetParam();
  platform::file_calls.fsync = d::logged_fsync;
  platform::file_calls.linkat = d::logged_linkat;
  platform::file_calls.renameat2 = d::logged_renameat2;
  cmdline::line_width = width;
  const std::optional<std::uint8_t> halted = run("LETTER.TXT");
  platform::file_calls = platform::system_file_calls();
  ASSERT_EQ(halted, std::nullopt) << console->text();
  EXPECT_EQ(d::steps, (std::vector<std::string>{"sync original", "backup named"}));
  EXPECT_EQ(read_file(d::backup_name), text);
  EXPECT_EQ(read_file("letter.txt"), reflowed);
}

INSTANTIATE_TEST_SUITE_P(Links, Durability, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NoHardLinks" : "HardLinks"; });

}  // namespace
}  // namespace rewrap::reflow
