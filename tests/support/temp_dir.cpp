#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace rewrap::testing {

namespace {

std::string temp_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] != '\0') return tmpdir;
  return "/tmp";
}

// A test may leave directories without write permission; removal needs it back.
void make_removable(const std::filesystem::path& root) {
  // Errors in here are dropped: whatever still can't be deleted is reported by the destructor
  // after remove_all.
  std::error_code ec;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Permissions are added before the iterator steps into the directory, which it could not open
    // otherwise. Links are left out because changing permissions follows them, perhaps to a
    // directory outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = temp_root() + "/rewrap-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  make_removable(path_);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (ec) ADD_FAILURE() << "removing " << path_ << ": " << ec.message();
}

std::string TempDir::path(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

// Closed on exec: a run that another thread starts meanwhile must not inherit the file
// open for writing, which a run refuses to change.
void TempDir::write_file(std::string_view name, std::string_view bytes) const {
  const int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = fd >= 0;
  while (written && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    written = n > 0 || (n < 0 && errno == EINTR);
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) ADD_FAILURE() << "writing " << path(name);
}

std::string original_kept_in(const TempDir& dir, std::string_view file, std::string_view backup) {
  return dir.read_file(dir.exists(backup) ? backup : file);
}

std::string TempDir::read_file(std::string_view name) const {
  std::ifstream in(path(name), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "reading " << path(name);
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDir::make_dir(std::string_view name) const {
  if (::mkdir(path(name).c_str(), 0755) != 0)
    ADD_FAILURE() << "mkdir " << path(name) << ": " << std::strerror(errno);
}

bool TempDir::exists(std::string_view name) const {
  struct stat st {};
  // lstat doesn't follow links, so a dangling link counts as existing.
  return ::lstat(path(name).c_str(), &st) == 0;
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path) {
  std::error_code ec;
  previous_ = std::filesystem::current_path(ec).string();
  if (::chdir(path.c_str()) != 0) ADD_FAILURE() << "chdir " << path << ": " << std::strerror(errno);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  // An empty previous_ means the old directory could not be read, and there is nowhere to go back
  // to.
  if (!previous_.empty() && ::chdir(previous_.c_str()) != 0)
    ADD_FAILURE() << "chdir back to " << previous_ << ": " << std::strerror(errno);
}

}  // namespace rewrap::testing
