/*
 * Runs a command in a detached tmux session and talks to it through short tmux client calls, each
 * started with popen. The constructor wraps the command in shell code that leaves its exit code
 * and terminal modes in two files in the test's directory; the waiting methods poll the screen or
 * the status file. All sessions of one test program share a server whose socket is named after the
 * process, and a static object stops that server at exit.
 */
#include "support/tmux.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/polling.hpp"

namespace rewrap::testing {

namespace {

std::string socket_name() {
  return "rewrap-test-" + std::to_string(getpid());
}

// Returns what the command printed, or an empty string if it could not be started; its exit status
// is dropped, so callers see a failed tmux command only as missing output.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string opened again: it's becomes 'it'\''s'.
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that doesn't exist yet reads as empty, which wait_for_exit relies on while it polls.
std::string read_whole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

bool tmux_available() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& dir, const std::string& command, int width,
                         int height) {
  static int counter = 0;
  name_ = "s" + std::to_string(++counter);
  // The shell has already changed to dir when it opens these files, so dir must be an absolute
  // path. The session name in them keeps two sessions in one directory apart.
  status_file_ = dir + "/.exit-status-" + name_;
  stty_file_ = dir + "/.stty-" + name_;
  // The wrapper records the exit code and the terminal modes the program left behind,
  // then stays so the screen can still be read.
  const std::string wrapped = "cd " + quoted(dir) + " && " + command + "; echo $? > " +
                              quoted(status_file_) + "; stty -a > " + quoted(stty_file_) +
                              " 2>&1; exec sleep 600";
  // Each layer of quotes is for one shell: the outer for the one popen starts, the next for the
  // one tmux starts, and those inside wrapped for the final sh.
  tmux("new-session -d -s " + name_ + " -x " + std::to_string(width) + " -y " +
       std::to_string(height) + " " +
       quoted("env TERM=xterm-256color LANG=C.UTF-8 sh -c " + quoted(wrapped)));
}

TmuxSession::~TmuxSession() {
  kill();
}

std::string TmuxSession::tmux(const std::string& arguments) const {
  // The empty configuration keeps the user's own tmux settings from changing the tests.
  return run("tmux -L " + socket_name() + " -f /dev/null " + arguments + " 2>/dev/null");
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::string line = "send-keys -t " + name_;
  for (const std::string& k : keys) line += " " + quoted(k);
  tmux(line);
}

std::string TmuxSession::screen() const {
  return tmux("capture-pane -p -t " + name_);
}

std::string TmuxSession::screen_with_attributes() const {
  return tmux("capture-pane -p -e -t " + name_);
}

std::vector<std::string> TmuxSession::rows() const {
  std::vector<std::string> lines;
  std::stringstream s(screen());
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& ready,
                           std::chrono::milliseconds timeout) const {
  // Each look at the screen starts a tmux client: not too often.
  return wait_until([&] { return ready(screen()); }, timeout, std::chrono::milliseconds(50));
}

bool TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
  return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) const {
  std::string status;
  const bool ended = wait_until(
      [&] {
        // The redirection creates the file before echo fills it, so only the closing newline shows
        // that the number is whole: "12\n" is accepted, while an empty file or "1" is polled
        // again.
        status = read_whole(status_file_);
        return !status.empty() && status.back() == '\n';
      },
      timeout, std::chrono::milliseconds(50));
  if (!ended) return std::nullopt;
  // The modes are written right after the status.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return std::stoi(status);
}

std::string TmuxSession::stty_after() const {
  return read_whole(stty_file_);
}

void TmuxSession::kill() {
  tmux("kill-session -t " + name_);
}

}  // namespace rewrap::testing

namespace rewrap::testing {
namespace {
// The private server goes when the test program ends.
struct ServerReaper {
  // Runs when static objects are destroyed, after the tests; the pid in the socket name keeps it
  // from stopping another test program's server.
  ~ServerReaper() { run("tmux -L " + socket_name() + " kill-server 2>/dev/null"); }
} reaper;
}  // namespace
}  // namespace rewrap::testing
