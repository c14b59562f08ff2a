/*
 * Runs the program in a child process with pipes for its input and output, and collects what it
 * prints and how it ended. A thread feeds the input while the caller reads the output; done one
 * after the other, both sides could block on full pipes.
 */
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#ifndef REWRAP_BINARY
#define REWRAP_BINARY "rewrap"
#endif

namespace rewrap::testing {

std::string rewrap_binary() {
  const char* override_path = std::getenv("REWRAP_UNDER_TEST");
  return override_path != nullptr ? override_path : REWRAP_BINARY;
}

::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Stops at the first differing byte, or at the shorter length when one string begins with the
  // other.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; first difference at byte " << at;
}

std::string every_challenge_key() {
  // Enter, then F1 to F10 as an xterm sends them.
  return "\r\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~";
}

RunResult run_rewrap(const std::string& dir, const std::vector<std::string>& arguments,
                     const std::string& input, const std::vector<std::string>& environment) {
  std::signal(SIGPIPE, SIG_IGN);  // the program may end without reading its input
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return {};
  const std::string binary = rewrap_binary();
  const pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the default is set again for the program.
    std::signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(out_pipe[1], 2);
    close(in_pipe[0]);
    // The child must drop its copy of the write end, or it would never see the end of its input.
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    // execv searches no PATH, and a relative path is resolved from the folder just entered.
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  // While the parent held this end open, the read loop would never get its 0.
  close(out_pipe[1]);
  std::thread feeder([fd = in_pipe[1], input] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  RunResult result;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = read(out_pipe[0], buffer.data(), buffer.size());
    if (n > 0) {
      result.output.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Once the program is gone no reader is left, so a pending write fails and the thread ends.
  feeder.join();
  // Death by a signal is reported as a shell does: signal 15 gives 143.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace rewrap::testing
