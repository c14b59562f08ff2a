#include "platform/files/io_errors.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "messages/messages.hpp"

namespace rewrap::platform {

FailurePath failure_path;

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
    // A full disk or quota gives 101 even for Access::reading; EIO, by contrast, falls to the
    // default and gives 100 or 101 by access.
    case ENOSPC:
    case EDQUOT:
      return error_disk_write;
    default:
      return access == Access::reading ? error_disk_read : error_disk_write;
  }
}

namespace {

// The give-back and the note run once, should either fail itself and come back here.
std::string give_back() {
  std::string (*const slot)() = std::exchange(failure_path.give_back, nullptr);
  return slot != nullptr ? slot() : std::string();
}

void report(const std::string& line) {
  if (failure_path.report != nullptr) return failure_path.report(line);
  const std::string own_line = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(2, own_line.data(), own_line.size());
}

void add_note() {
  if (void (*const slot)() = std::exchange(failure_path.note, nullptr)) slot();
}

void say_where_the_original_is(const std::string& kept_in) {
  if (!kept_in.empty()) report(messages::MSG_ORIGINAL_IS_IN.str() + kept_in);
}

[[noreturn]] void end(std::uint8_t code) {
  if (failure_path.end != nullptr) failure_path.end(code);
  std::_Exit(code);
}

// The failure path, in its order: give back, report, note, where the original is, end.
void clear_progress() {
  if (void (*const slot)() = std::exchange(failure_path.progress, nullptr)) slot();
}

[[noreturn]] void end_failed_run(std::uint8_t code, std::initializer_list<std::string> lines) {
  const std::string kept_in = give_back();
  clear_progress();
  for (const std::string& line : lines) report(line);
  add_note();
  say_where_the_original_is(kept_in);
  end(code);
}

std::string runtime_error_line(std::uint8_t code, std::string_view location) {
  return "Runtime error " + std::to_string(code) + " at " + std::string(location) + ".";
}

}  // namespace

void runtime_error(std::uint8_t code, std::string_view location) {
  end_failed_run(code, {runtime_error_line(code, location)});
}

void runtime_error_in_the_way(std::uint8_t code, std::string_view location,
                              std::string_view entry) {
  end_failed_run(code, {runtime_error_line(code, location),
                        messages::MSG_IN_THE_WAY.str() + std::string(entry)});
}

void run_stopped(std::uint8_t code, std::string_view line) {
  end_failed_run(code, {std::string(line)});
}

void give_back_for_signal() {
  const std::string kept_in = give_back();
  clear_progress();
  say_where_the_original_is(kept_in);
}

}  // namespace rewrap::platform
