#pragma once
// The fixture and helpers that the text-file tests share.

#include "platform/console/test_hooks.hpp"
#include "platform/files/file_calls.hpp"
#include "platform/files/files.hpp"
#include "platform/files/line_ends.hpp"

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

#include "platform/console/system.hpp"
#include "platform/console/test_console.hpp"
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

// A host file opened here and handed to f, as the in-place work hands over the files
// it opens.
inline void open_for(TextFile& f, const std::string& path, FileMode mode) {
  const int flags = mode == FileMode::input ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  attach_file(f, fd, mode, mode == FileMode::input ? "open_input" : "create_output");
}

// Every test works in a fresh directory that is also the current one.
class FilesTest : public testing::ConsoleTest {
 protected:
  void TearDown() override {
    file_calls = system_file_calls();
    test_buffer_size = 0;
  }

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
    reflow::ShortString<255> spare;
    while (pieces.size() <= most) {
      const LinePiece piece = DosLines::read_line_piece(f, spare);
      if (piece.text_ended) break;
      const std::string bytes(reinterpret_cast<const char*>(piece.bytes.data()),
                              piece.bytes.size());
      pieces.push_back(bytes + (piece.line_ended ? "$" : "+"));
    }
    return pieces;
  }

  std::vector<std::string> read_pieces(std::string_view content) {
    dir.write_file("in.txt", content);
    TextFile f;
    open_for(f, "in.txt", FileMode::input);
    std::vector<std::string> pieces = pieces_of(f);
    close_file(f);
    return pieces;
  }

  TempDir dir;
  ScopedWorkingDirectory here{dir.path()};
};

}  // namespace rewrap::platform
