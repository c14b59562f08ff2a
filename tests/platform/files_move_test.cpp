// Moving an entry to a new name: never over another one, whatever the file system can do.

#include "files_fixture.hpp"
#include "platform/files/moves.hpp"
#include "support/folder_snapshot.hpp"

namespace rewrap::platform {
namespace {

using testing::differences;
using testing::FolderSnapshot;
using testing::snapshot_of;

// Another program creates the new name just before the call that would take it.
bool name_appears = false;

// Creates an empty file at the new name if the case asks for it. O_EXCL makes the open succeed
// only while the name is free, so a name that exists is left as it is.
void appear(const char* to) {
  if (name_appears) ::close(::open(to, O_WRONLY | O_CREAT | O_EXCL, 0600));
}

// The flags go to the real renameat2 unchanged, after the name has been created, so a late name is
// refused only if the caller asked for no replacing.
int rename_no_replace(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  appear(to);
  return ::renameat2(from_dir, from, to_dir, to, flags);
}

// Fails with EINVAL, as Linux does where a file system lacks the flag. It does not call appear:
// the name then turns up later, in the linkat step of the move.
int rename_without_no_replace(int, const char*, int, const char*, unsigned) {
  errno = EINVAL;
  return -1;
}

int hard_link(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  appear(to);
  return ::linkat(from_dir, from, to_dir, to, flags);
}

int no_hard_link(int, const char*, int, const char* to, int) {
  appear(to);
  // Set after appear, whose own calls may change errno; the caller must see EPERM, the sign that
  // hard links are not possible.
  errno = EPERM;
  return -1;
}

struct FileSystemKind {
  const char* what;
  decltype(FileCalls::renameat2) renameat2;
  decltype(FileCalls::linkat) linkat;
};

const FileSystemKind file_system_kinds[] = {
    {"with RENAME_NOREPLACE", rename_no_replace, hard_link},
    {"without RENAME_NOREPLACE", rename_without_no_replace, hard_link},
    {"without hard links either", rename_without_no_replace, no_hard_link},
};

struct MoveCase {
  const char* what;
  // Null selects the case that moves link.txt to moved.txt in place of a.txt.
  const char* to;
  bool appears;  // the new name is created in the middle of the move
  std::uint8_t result;
  // The whole directory after the move, so a leftover old name or a lost file fails too; a name
  // that appeared shows as "file " with no content.
  FolderSnapshot after;
};

// Every case starts from a.txt, b.txt and link.txt, a link to b.txt.
const MoveCase move_cases[] = {
    {"to a free name",
     "c.txt",
     false,
     0,
     {{"b.txt", "file b"}, {"c.txt", "file a"}, {"link.txt", "link to b.txt"}}},
    {"onto an existing file",
     "b.txt",
     false,
     error_access_denied,
     {{"a.txt", "file a"}, {"b.txt", "file b"}, {"link.txt", "link to b.txt"}}},
    {"onto a name that appears at the last moment",
     "c.txt",
     true,
     error_access_denied,
     {{"a.txt", "file a"}, {"b.txt", "file b"}, {"c.txt", "file "}, {"link.txt", "link to b.txt"}}},
    {"a link, which moves itself",
     nullptr,
     false,
     0,
     {{"a.txt", "file a"}, {"b.txt", "file b"}, {"moved.txt", "link to b.txt"}}},
};

void PrintTo(const FileSystemKind& row, std::ostream* os) {
  *os << row.what;
}
void PrintTo(const MoveCase& row, std::ostream* os) {
  *os << row.what;
}

class Move : public FilesTest,
             public ::testing::WithParamInterface<std::tuple<FileSystemKind, MoveCase>> {
 protected:
  void TearDown() override {
    // The flag is a global and would carry over into the next test; the base class puts the file
    // calls back.
    name_appears = false;
    FilesTest::TearDown();
  }
};

// Runs each of the four moves on each of the three kinds of file system, 12 tests, and expects the
// same result for a move whichever way it is done.
TEST_P(Move, NeverReplacesAnEntry) {
  const auto& [kind, row] = GetParam();
  dir.write_file("a.txt", "a");
  dir.write_file("b.txt", "b");
  ASSERT_EQ(::symlink("b.txt", dir.path("link.txt").c_str()), 0);
  file_calls.renameat2 = kind.renameat2;
  file_calls.linkat = kind.linkat;
  name_appears = row.appears;
  const std::uint8_t result = row.to != nullptr
                                  ? move_entry(AT_FDCWD, "a.txt", AT_FDCWD, row.to)
                                  : move_entry(AT_FDCWD, "link.txt", AT_FDCWD, "moved.txt");
  EXPECT_EQ(result, row.result);
  const FolderSnapshot after = snapshot_of(dir.path());
  EXPECT_EQ(after, row.after) << differences(row.after, after);
}

INSTANTIATE_TEST_SUITE_P(Files, Move,
                         ::testing::Combine(::testing::ValuesIn(file_system_kinds),
                                            ::testing::ValuesIn(move_cases)));

}  // namespace
}  // namespace rewrap::platform
