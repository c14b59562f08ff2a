#pragma once
// The fixture and helpers that the text-file tests share.

#include "platform/files.hpp"
#include "platform/test_hooks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "platform/test_console.hpp"
#include "support/console_fixture.hpp"
#include "support/temp_dir.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define REWRAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REWRAP_ASAN 1
#endif
#endif

namespace rewrap::platform {

using testing::ScopedWorkingDirectory;
using testing::TempDir;

// Every test works in a fresh directory that is also the current one, so the DOS names
// stay short whatever $TMPDIR is.
class FilesTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    io_result();
  }
  void TearDown() override {
    file_calls = system_file_calls();
    test_buffer_size = 0;
  }

  static void assign(TextFile& f, std::string_view dos_name) { assign_file(f, bytes_of(dos_name)); }

  struct RuntimeError {
    int number = -1;
    std::string report;
  };
  // The runtime error that op ends the program with.
  RuntimeError runtime_error_of(const std::function<void()>& op) {
    try {
      op();
    } catch (const Halted& halted) {
      return {halted.code, console->text()};
    }
    ADD_FAILURE() << "no runtime error";
    return {};
  }

  // Reads f as the reflow does: a piece, then "$" when its line ended or "+" when the
  // line goes on.
  static std::vector<std::string> pieces_of(TextFile& f) {
    // A reader that stops advancing must fail the test, not hang it.
    const std::size_t most = 1 + static_cast<std::size_t>(::lseek(f.fd, 0, SEEK_END));
    ::lseek(f.fd, 0, SEEK_SET);
    return pieces_from_here(f, most);
  }

  // The same from where the reads stand, at most `most` pieces: a pipe has no rewind.
  static std::vector<std::string> pieces_from_here(TextFile& f, std::size_t most) {
    std::vector<std::string> pieces;
    ShortString<255> s;
    while (!at_file_end(f) && pieces.size() <= most) {
      read_chunk(f, s);
      const bool line_ended = at_line_end(f);
      if (line_ended) skip_line_end(f);
      pieces.push_back(s.str() + (line_ended ? "$" : "+"));
    }
    return pieces;
  }

  std::vector<std::string> read_pieces(std::string_view content) {
    dir.write_file("in.txt", content);
    TextFile f;
    assign(f, "IN.TXT");
    open_read(f);
    std::vector<std::string> pieces = pieces_of(f);
    close_file(f);
    return pieces;
  }

  TempDir dir;
  ScopedWorkingDirectory here{dir.path()};
};

}  // namespace rewrap::platform
