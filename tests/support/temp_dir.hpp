#pragma once
// A fresh directory under $TMPDIR (or /tmp) for one test, removed with everything in it
// when the test is over.

#include <string>
#include <string_view>

namespace rewrap::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The host path of the directory, without a trailing "/".
  const std::string& path() const { return path_; }
  // The host path of name inside it; name may hold "/" for subdirectories.
  std::string path(std::string_view name) const;

  // Files are written and read byte for byte; a failure fails the test.
  void write_file(std::string_view name, std::string_view bytes) const;
  std::string read_file(std::string_view name) const;
  void make_dir(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
};

// Where a run left the original of `file`: its backup, or, where there is none, the file
// itself (a run that would change nothing changes nothing). A changed file without a
// backup gives the changed text, which then differs from the original.
std::string original_kept_in(const TempDir& dir, std::string_view file, std::string_view backup);

// Changes the working directory for one scope and goes back at its end.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string previous_;
};

}  // namespace rewrap::testing
