#include "platform/files/io_errors.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace rewrap::platform {

void (*runtime_error_note)();

namespace {
std::string (*registered_give_back)();
FailureReport report;
std::string in_the_way;
}  // namespace

std::uint8_t dos_error(int err, Access access) {
  switch (err) {
    case ENOENT:
      return error_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return error_path_not_found;
    case EMFILE:
    case ENFILE:
      return error_too_many_open_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return error_access_denied;
    case EBADF:
      return error_invalid_handle;
    case ENOMEM:
      return error_not_enough_memory;
    case EXDEV:
      return error_not_same_device;
    case ENOSPC:
    case EDQUOT:
      return error_disk_write;
    default:
      return access == Access::reading ? error_disk_read : error_disk_write;
  }
}

void register_give_back(std::string (*give_back)()) {
  registered_give_back = give_back;
}

void clear_give_back() {
  registered_give_back = nullptr;
}

std::string give_back_registered() {
  // Once only, should giving back itself fail.
  if (std::string(*const give_back)() = std::exchange(registered_give_back, nullptr))
    return give_back();
  return {};
}

void set_failure_report(FailureReport new_report) {
  report = new_report;
}

void say_where_the_original_is(std::string_view path) {
  if (!path.empty() && report.original_is_in != nullptr) report.original_is_in(path);
}

void runtime_error(std::uint8_t code, std::string_view location) {
  const std::string kept_in = give_back_registered();
  if (report.runtime_error != nullptr) report.runtime_error(code, location, kept_in);
  const std::string line =
      "Runtime error " + std::to_string(code) + " at " + std::string(location) + ".\n";
  [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
  std::_Exit(code);
}

void runtime_error_in_the_way(std::uint8_t code, std::string_view location,
                              std::string_view entry) {
  in_the_way = entry;
  if (report.runtime_error == nullptr) {
    const std::string line = "In the way: " + in_the_way + "\n";
    [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
  }
  runtime_error(code, location);
}

std::string_view entry_in_the_way() {
  return in_the_way;
}

void run_stopped(std::uint8_t code, std::string_view line) {
  const std::string kept_in = give_back_registered();
  if (report.stopped != nullptr) report.stopped(code, line, kept_in);
  const std::string own_line = std::string(line) + "\n";
  [[maybe_unused]] const ssize_t n = ::write(2, own_line.data(), own_line.size());
  std::_Exit(code);
}

}  // namespace rewrap::platform
