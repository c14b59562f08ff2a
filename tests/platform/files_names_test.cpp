// Operations on names: rename, erase, the search and split_path.

#include "files_fixture.hpp"

namespace rewrap::platform {
namespace {

// --- Rename and erase ---

TEST_F(FilesTest, RenameMovesTheFileAndTakesTheNewName) {
  // The host file is in mixed case and the DOS name in capitals: the name is matched without
  // regard to case, and the new one is created in lower case as notes.bak.
  dir.write_file("Notes.txt", "text");
  TextFile f;
  assign(f, "NOTES.TXT");
  rename_file(f, bytes_of("NOTES.BAK"));
  EXPECT_EQ(f.name, "NOTES.BAK");
  EXPECT_FALSE(dir.exists("Notes.txt"));
  EXPECT_EQ(dir.read_file("notes.bak"), "text");
}

TEST_F(FilesTest, RenameMovesALinkItself) {
  dir.write_file("target.txt", "target");
  ASSERT_EQ(::symlink("target.txt", dir.path("link.txt").c_str()), 0);
  TextFile f;
  assign(f, "LINK.TXT");
  rename_file(f, bytes_of("MOVED.TXT"));
  char buffer[64] = {};
  // readlink adds no NUL, so the buffer starts zeroed and gives up its last byte. The result 10 is
  // the length of "target.txt".
  ASSERT_EQ(::readlink(dir.path("moved.txt").c_str(), buffer, sizeof buffer - 1), 10);
  EXPECT_STREQ(buffer, "target.txt");
  EXPECT_EQ(dir.read_file("target.txt"), "target");
}

// A file system without RENAME_NOREPLACE.
void without_no_replace_rename() {
  file_calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
    errno = EINVAL;
    return -1;
  };
}

TEST_F(FilesTest, RenameWithoutNoReplaceSupportStillNeverReplaces) {
  without_no_replace_rename();
  dir.write_file("a.txt", "a");
  dir.write_file("b.txt", "b");
  TextFile f;
  assign(f, "A.TXT");
  rename_file(f, bytes_of("B.TXT"), unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  EXPECT_EQ(dir.read_file("b.txt"), "b");
  // f still names A.TXT after the refused rename, so the same variable can try again with a free
  // name.
  rename_file(f, bytes_of("C.TXT"));
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_EQ(dir.read_file("c.txt"), "a");
}

TEST_F(FilesTest, RenameWithoutHardLinksTestsBeforeItMoves) {
  without_no_replace_rename();
  // A name that only appears after the first test must still be found by the second.
  file_calls.linkat = [](int, const char*, int, const char* to, int) {
    // Only this name turns up between the two tests. B.TXT is there from the start and C.TXT stays
    // free, so the three renames cover a name found at once, one found late and none.
    if (std::string_view(to).ends_with("late.txt")) ::close(::creat(to, 0600));
    errno = EPERM;
    return -1;
  };
  dir.write_file("a.txt", "a");
  dir.write_file("b.txt", "b");
  TextFile f;
  assign(f, "A.TXT");
  rename_file(f, bytes_of("B.TXT"), unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  EXPECT_EQ(dir.read_file("b.txt"), "b");
  rename_file(f, bytes_of("LATE.TXT"), unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  // Empty content proves that the file made by creat is still there; a replaced one would hold
  // "a".
  EXPECT_EQ(dir.read_file("late.txt"), "");
  rename_file(f, bytes_of("C.TXT"));
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_EQ(dir.read_file("c.txt"), "a");
}

TEST_F(FilesTest, RenameNeverReplacesAFileThatAppearsAtTheLastMoment) {
  // Another program creates the new name between the test and the move.
  file_calls.renameat2 = [](int from_dir, const char* from, int to_dir, const char* to,
                            unsigned flags) {
    const int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL, 0600);
    // fd is negative if the name exists already, as O_EXCL refuses it; then there is nothing to
    // close.
    if (fd >= 0) ::close(fd);
    return ::renameat2(from_dir, from, to_dir, to, flags);
  };
  dir.write_file("a.txt", "a");
  TextFile f;
  assign(f, "A.TXT");
  rename_file(f, bytes_of("B.TXT"), unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  EXPECT_EQ(dir.read_file("a.txt"), "a");
}

TEST_F(FilesTest, EraseRemovesAWritableFile) {
  dir.write_file("Old.bak", "old");
  TextFile f;
  assign(f, "OLD.BAK");
  erase_file(f);
  EXPECT_FALSE(dir.exists("Old.bak"));
}

TEST_F(FilesTest, FailedUnlinkKeepsTheFileAndReportsTheError) {
  dir.write_file("Old.bak", "old");
  // EIO from the unlink is reported as a disk write error, and nothing has been removed because
  // the real call is not made.
  file_calls.unlinkat = [](int, const char*, int) {
    errno = EIO;
    return -1;
  };
  TextFile f;
  assign(f, "OLD.BAK");
  erase_file(f, unchecked);
  EXPECT_EQ(io_result(), error_disk_write);
  EXPECT_EQ(dir.read_file("Old.bak"), "old");
}

// --- find_first ---

struct FindCase {
  const char* path;
  // The mask of attributes the search may return: SubDir, whose attribute is 16, is found with 63
  // but not with 63 & ~16 = 47.
  std::uint8_t attributes;
  std::uint16_t status;
  const char* name;  // the host spelling found
  std::uint8_t found_attributes;
  std::uint64_t size;
};

// A miss has three results: 2 for a plain name, 18 for a pattern with wildcards and 3 if the
// directory itself is missing. ro.txt reports 33 = 32 + 1, the 1 being its read-only bit.
const FindCase find_cases[] = {
    {"NOTES.TXT", 63, 0, "Notes.txt", 32, 5},
    {"notes.txt", 0, 0, "Notes.txt", 32, 5},
    {"SUBDIR", 63, 0, "SubDir", 16, 0},
    {"SUBDIR", 63 & ~16, 2, "", 0, 0},
    {"S*", 63, 0, "SubDir", 16, 0},
    {"S*", 63 & ~16, 18, "", 0, 0},
    {"*.TXT", 63, 0, "Notes.txt", 32, 5},
    {"?OTES.TXT", 63, 0, "Notes.txt", 32, 5},
    {"R*", 63, 0, "ro.txt", 33, 1},
    {"*", 63 & ~16, 0, "Notes.txt", 32, 5},
    {"NOPE", 63, 2, "", 0, 0},
    {"NOPE*", 63, 18, "", 0, 0},
    {"NODIR\\*", 63, 3, "", 0, 0},
    {"NODIR\\A.TXT", 63, 3, "", 0, 0},
    {"SUBDIR\\INNER.TXT", 63, 0, "Inner.TXT", 32, 3},
    {"X:SUBDIR\\..\\NOTES.TXT", 63, 0, "Notes.txt", 32, 5},
};

void PrintTo(const FindCase& row, std::ostream* os) {
  *os << row.path << " with mask " << int{row.attributes};
}

class Find : public FilesTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(Find, MatchesAsDosDoes) {
  const FindCase& row = GetParam();
  dir.write_file("Notes.txt", "12345");
  dir.write_file("ro.txt", "r");
  ASSERT_EQ(::chmod(dir.path("ro.txt").c_str(), 0444), 0);
  dir.make_dir("SubDir");
  dir.write_file("SubDir/Inner.TXT", "123");
  SearchRecord record;
  EXPECT_EQ(find_first(bytes_of(row.path), row.attributes, record), row.status) << row.path;
  // The record is looked at only after a success, so the other fields of a failing row are not
  // compared.
  if (row.status != 0) return;
  EXPECT_EQ(record.name, row.name) << row.path;
  EXPECT_EQ(record.attributes, row.found_attributes) << row.path;
  EXPECT_EQ(record.size, row.size) << row.path;
}

INSTANTIATE_TEST_SUITE_P(Files, Find, ::testing::ValuesIn(find_cases));

TEST_F(FilesTest, AnUnreadableDirectoryShowsNoEntries) {
  dir.write_file("Notes.txt", "12345");
  // A directory that cannot be opened counts as one without matches: EACCES ends as no more files,
  // not as access denied.
  file_calls.opendir = [](const char*) -> DIR* {
    errno = EACCES;
    return nullptr;
  };
  SearchRecord record;
  EXPECT_EQ(find_first(bytes_of("*.TXT"), 63, record), error_no_more_files);
}

TEST_F(FilesTest, FailedOpenIsTheOpenersError) {
  dir.write_file("in.txt", "x");
  file_calls.openat = [](int, const char*, int, mode_t) {
    errno = EMFILE;
    return -1;
  };
  TextFile f;
  assign(f, "IN.TXT");
  open_read(f, unchecked);
  EXPECT_EQ(io_result(), error_too_many_open_files);
  EXPECT_EQ(f.mode, FileMode::closed);
}

// --- split_path ---

struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
};

// The parts are cut to 67, 8 and 4 characters: LONGFILENAME.TEXT gives LONGFILE and .TEX. A
// leading dot leaves the name empty, and a dot in the directory part, as in DIR.X\FILE, starts no
// extension.
const SplitCase split_cases[] = {
    {"A:\\DOCS\\LETTER.TXT", "A:\\DOCS\\", "LETTER", ".TXT"},
    {"README", "", "README", ""},
    {"A.B.C", "", "A", ".B.C"},
    {"C:FILE.TXT", "C:", "FILE", ".TXT"},
    {"DIR.X\\FILE", "DIR.X\\", "FILE", ""},
    {"\\FILE.", "\\", "FILE", "."},
    {".PROFILE", "", "", ".PRO"},
    {"LONGFILENAME.TEXT", "", "LONGFILE", ".TEX"},
    {"A:\\DIR\\", "A:\\DIR\\", "", ""},
};

TEST(SplitPath, CutsAtTheLastSeparatorAndTheFirstDotAfterIt) {
  for (const SplitCase& row : split_cases) {
    ShortString<67> dir;
    ShortString<8> name;
    ShortString<4> ext;
    split_path(bytes_of(row.path), dir, name, ext);
    EXPECT_EQ(dir, row.dir) << row.path;
    EXPECT_EQ(name, row.name) << row.path;
    EXPECT_EQ(ext, row.ext) << row.path;
  }
  ShortString<67> dir;
  ShortString<8> name;
  ShortString<4> ext;
  // 71 characters, so the cut at 67 takes three D's and the backslash off the directory. The name
  // still begins after the real separator, not at the cut.
  const std::string long_dir = std::string(70, 'D') + "\\";
  split_path(bytes_of(long_dir + "F.E"), dir, name, ext);
  EXPECT_EQ(dir, long_dir.substr(0, 67));
  EXPECT_EQ(name, "F");
  EXPECT_EQ(ext, ".E");
}

}  // namespace
}  // namespace rewrap::platform
