// What the new file carries over from the original through the real binary, and
// which links a run follows: one row per case, checked with the system's own tools.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/folder_snapshot.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

// Cut at the default width, so that the new file is another file.
const std::string text =
    "A line long enough to be cut at the default width of seventy-eight characters, "
    "surely so.\r\n";

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

bool has_tool(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) == 0;
}

struct AttributeCase {
  const char* name;
  const char* tool;                             // needed to prepare and check the case
  std::function<bool(const TempDir&)> prepare;  // false: this folder cannot hold the case
  // What the system's tool says about the file; the same before and after the run.
  std::function<std::string(const TempDir&, const std::string&)> facts;
};

std::ostream& operator<<(std::ostream& out, const AttributeCase& c) {
  return out << c.name;
}

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

const std::vector<AttributeCase> attribute_cases = {
    {"AclWithAMaskWiderThanTheGroup", "setfacl",
     [](const TempDir& d) {
       chmod(d.path("notes.txt").c_str(), 0640);
       return std::system(("setfacl -m g::---,m::rw-,u:65534:r-- " + quoted(d.path("notes.txt")) +
                           " 2>/dev/null")
                              .c_str()) == 0;
     },
     [](const TempDir& d, const std::string& name) {
       return output_of("getfacl -c -p " + quoted(d.path(name)) + " 2>/dev/null");
     }},
    {"ExtendedAttributes", "setfattr",
     [](const TempDir& d) {
       return std::system(("setfattr -n user.origin -v notebook " + quoted(d.path("notes.txt")) +
                           " 2>/dev/null")
                              .c_str()) == 0;
     },
     [](const TempDir& d, const std::string& name) {
       return output_of("getfattr -d --absolute-names " + quoted(d.path(name)) +
                        " 2>/dev/null | tail -n +2");
     }},
};

class Attributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(Attributes, TheNewFileCarriesThemOver) {
  const AttributeCase& c = GetParam();
  if (!has_tool(c.tool)) GTEST_SKIP() << "\n*** NOT TESTED: " << c.tool << " is missing ***\n";
  TempDir dir;
  dir.write_file("notes.txt", text);
  if (!c.prepare(dir))
    GTEST_SKIP() << "\n*** NOT TESTED: this folder's file system refuses it ***\n";
  const std::string before = c.facts(dir, "notes.txt");
  ASSERT_FALSE(before.empty());
  const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(dir.read_file("notes.txt"), text);
  EXPECT_EQ(c.facts(dir, "notes.txt"), before);
  EXPECT_EQ(c.facts(dir, "notes.bak"), before);
}

INSTANTIATE_TEST_SUITE_P(Safety, Attributes, ::testing::ValuesIn(attribute_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Root runs on a link that another user planted to root's private file: a readable
// copy of it would land in that user's folder.
TEST(Links, AStrangersLinkToAnotherOwnersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "\n*** NOT TESTED: needs root ***\n";
  for (const bool strangers : {true, false}) {
    TempDir dir;
    dir.write_file("private.txt", text);
    chmod(dir.path("private.txt").c_str(), 0600);
    ASSERT_EQ(symlink("private.txt", dir.path("notes.txt").c_str()), 0);
    if (strangers) {
      ASSERT_EQ(lchown(dir.path("notes.txt").c_str(), 65534, 65534), 0);
    }
    const FolderSnapshot before = snapshot_of(dir.path());
    const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
    SCOPED_TRACE(strangers ? "another user's link" : "root's own link");
    if (strangers) {
      EXPECT_EQ(run.exit_code, 5) << run.output;
      EXPECT_NE(run.output.find("Runtime error 5 at open_input."), std::string::npos) << run.output;
      EXPECT_TRUE(snapshot_of(dir.path()) == before);
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.output;
    }
  }
}

// A user who is not in the file's group cannot give the new file that group: the group
// bits, meant for it, are dropped rather than granted to the user's own group.
TEST(Links, GroupThatCannotBeKeptLosesItsBits) {
  if (geteuid() != 0 || !has_tool("setpriv"))
    GTEST_SKIP() << "\n*** NOT TESTED: needs root and setpriv to run as another user ***\n";
  TempDir dir;
  dir.write_file("notes.txt", text);
  ASSERT_EQ(chown(dir.path("notes.txt").c_str(), 65534, 0), 0);
  ASSERT_EQ(chmod(dir.path("notes.txt").c_str(), 0664), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(std::system(("cp '" + rewrap_binary() + "' '" + dir.path("rewrap") + "'").c_str()), 0);
  const std::string keyed = "cd '" + dir.path() +
                            "' && printf '\\r\\033OP\\033OQ\\033OR\\033OS\\033[15~\\033[17~"
                            "\\033[18~\\033[19~\\033[20~\\033[21~' | setpriv --reuid=65534 "
                            "--regid=65534 --clear-groups ./rewrap notes.txt >/dev/null 2>&1; "
                            "echo $? > status";
  ASSERT_EQ(std::system(keyed.c_str()), 0);
  EXPECT_EQ(dir.read_file("status"), "0\n");
  struct stat st {};
  ASSERT_EQ(stat(dir.path("notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_NE(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

}  // namespace
}  // namespace rewrap::testing
