#include "platform/files/dos_names.hpp"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/console/system.hpp"
#include "platform/files/file_calls.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::platform {
namespace {

using reflow::bytes_of;

using testing::ScopedWorkingDirectory;
using testing::TempDir;

// Resolves links and dots so that two spellings of one file compare equal. A missing file gives a
// text with its path in it, which makes a failed comparison readable.
std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : "(" + path + " is missing)";
}

// The host path as a DOS name from the root.
std::string dos_form(const std::string& host_path) {
  std::string dos = "X:";
  for (const char c : host_path) dos += c == '/' ? '\\' : c;
  return dos;
}

class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.make_dir("Docs");
    dir.write_file("Docs/Notes.txt", "n");
    dir.make_dir("Docs/sub");
    dir.write_file("Docs/sub/Deep.txt", "d");
    dir.make_dir("same");
    // Three names that differ only by case, so the host file system must tell case apart.
    for (const char* name : {"notes.txt", "Notes.txt", "NOTES.TXT"})
      dir.write_file(std::string("same/") + name, name);
    dir.write_file("file.txt", "f");
  }

  // The order of the two members matters: the second is built from the path of the first and is
  // destroyed before it.
  TempDir dir;
  ScopedWorkingDirectory here{dir.path()};
};

struct LookupCase {
  std::string dos;
  // 0 means found; the host and name fields are compared only then.
  std::uint8_t error;
  const char* host;  // relative to the test directory
  const char* name;
};

// A missing last component gives file not found, a missing or empty one before it path not found.
// The slash does not separate, so DOCS/SUB is one unknown folder. An exact spelling wins over the
// others; without one, NOTES.TXT comes first because capitals sort before small letters. The name
// of 15 characters has a zero byte at its end, which the given length keeps.
const LookupCase lookup_cases[] = {
    {"DOCS\\NOTES.TXT", 0, "Docs/Notes.txt", "Notes.txt"},
    {"docs\\notes.txt", 0, "Docs/Notes.txt", "Notes.txt"},
    {"X:DOCS\\NOTES.TXT", 0, "Docs/Notes.txt", "Notes.txt"},
    {"c:Docs\\Notes.txt", 0, "Docs/Notes.txt", "Notes.txt"},
    {"DOCS\\SUB\\DEEP.TXT", 0, "Docs/sub/Deep.txt", "Deep.txt"},
    {"DOCS\\SUB\\..\\NOTES.TXT", 0, "Docs/Notes.txt", "Notes.txt"},
    {".\\DOCS\\.\\NOTES.TXT", 0, "Docs/Notes.txt", "Notes.txt"},
    {"DOCS\\SUB\\..", 0, "Docs", ".."},
    {"SAME\\NOTES.TXT", 0, "same/NOTES.TXT", "NOTES.TXT"},
    {"SAME\\notes.txt", 0, "same/notes.txt", "notes.txt"},
    {"SAME\\Notes.txt", 0, "same/Notes.txt", "Notes.txt"},
    {"SAME\\NoTeS.tXt", 0, "same/NOTES.TXT", "NOTES.TXT"},  // first in byte order
    {"NOPE.TXT", error_file_not_found, "", ""},
    {"DOCS\\NOPE.TXT", error_file_not_found, "", ""},
    {"NODIR\\NOTES.TXT", error_path_not_found, "", ""},
    {"FILE.TXT\\X", error_path_not_found, "", ""},
    {"DOCS\\\\NOTES.TXT", error_path_not_found, "", ""},
    {"DOCS\\", error_file_not_found, "", ""},
    {"", error_file_not_found, "", ""},
    {"DOCS/NOTES.TXT", error_file_not_found, "", ""},
    {"DOCS/SUB\\DEEP.TXT", error_path_not_found, "", ""},
    {std::string("DOCS\\NOTES.TXT\0", 15), error_file_not_found, "", ""},
    {"DOCS\\N*.TXT", error_file_not_found, "", ""},  // names are literal
};

void PrintTo(const LookupCase& row, std::ostream* os) {
  *os << ::testing::PrintToString(row.dos);
}

class Lookup : public DosNames, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, FindsEveryComponentInEitherCase) {
  const LookupCase& row = GetParam();
  const HostName found = find_host_name(bytes_of(row.dos));
  EXPECT_EQ(found.error, row.error) << row.dos;
  EXPECT_EQ(found.exists, row.error == 0) << row.dos;
  if (row.error != 0) return;
  EXPECT_EQ(found.name, row.name) << row.dos;
  EXPECT_EQ(real_path(found.path), real_path(dir.path(row.host))) << row.dos;
}

INSTANTIATE_TEST_SUITE_P(DosNames, Lookup, ::testing::ValuesIn(lookup_cases));

TEST_F(DosNames, DrivePrefixAndRootNameTheOneHostFileSystem) {
  const std::string expected = real_path(dir.path("Docs/Notes.txt"));
  // Drive letters are ignored, so X:, no letter and z: lead to the same file; substr(2) cuts off
  // the "X:".
  for (const std::string& dos : {dos_form(dir.path()) + "\\DOCS\\NOTES.TXT",
                                 dos_form(dir.path()).substr(2) + "\\docs\\notes.txt",
                                 "z:" + dos_form(dir.path()).substr(2) + "\\Docs\\Notes.txt"}) {
    const HostName found = find_host_name(bytes_of(dos));
    EXPECT_EQ(found.error, 0) << dos;
    EXPECT_EQ(real_path(found.path), expected) << dos;
  }
  // The parent of the root is the root itself, while without a backslash the name starts at the
  // working directory.
  const HostName root = find_host_name(bytes_of("X:\\.."));
  EXPECT_EQ(real_path(root.path), "/");
  const HostName up = find_host_name(bytes_of("X:.."));
  EXPECT_EQ(real_path(up.path), real_path(dir.path() + "/.."));
}

TEST_F(DosNames, AFolderThatCannotBeListedFindsOnlyTheSpellingsAsGivenOrInUpperCase) {
  // Without a listing only exact names can be tried: docs exists neither as given nor as DOCS, but
  // NOTES.TXT does exist in capitals.
  file_calls.opendir = [](const char*) -> DIR* {
    errno = EACCES;
    return nullptr;
  };
  const HostName as_given = find_host_name(bytes_of("Docs\\Notes.txt"));
  const HostName other_case = find_host_name(bytes_of("docs\\notes.txt"));
  const HostName in_upper_case = find_host_name(bytes_of("same\\notes.TXT"));
  // Put back before the checks, so that they run with the real calls.
  file_calls = system_file_calls();
  EXPECT_EQ(as_given.error, 0);
  EXPECT_EQ(other_case.error, error_path_not_found);
  EXPECT_EQ(in_upper_case.error, 0);
  EXPECT_EQ(in_upper_case.name, "NOTES.TXT");
}

TEST(DosNameCase, OnlyAsciiLettersFoldTogether) {
  // The pairs [ and {, @ and `, and E9h and C9h differ by 20h just as a letter and its capital do,
  // so a comparison that merely ignored that bit would fail here.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"abc", "ABC", true},    {"Notes.Txt", "nOTES.tXT", true},
      {"a", "b", false},       {"ab", "abc", false},
      {"[", "{", false},       {"@", "`", false},
      {"\xE9", "\xC9", false}, {"", "", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(same_dos_name(row.a, row.b), row.same) << row.a << " " << row.b;
}

}  // namespace
}  // namespace rewrap::platform
