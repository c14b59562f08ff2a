#pragma once
// Drives the real binary in a real terminal: a private tmux server, one session per
// test, keys sent as a user types them and the screen read back, polled until a
// condition holds or a timeout passes.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rewrap::testing {

bool tmux_available();

class TmuxSession {
 public:
  // Runs `command` through sh in a fresh 80 x 25 (or given) terminal in directory `dir`.
  TmuxSession(const std::string& dir, const std::string& command, int width = 80, int height = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  void send_keys(const std::vector<std::string>& keys);  // tmux key names: Enter, F5, Escape, x
  std::string screen() const;                            // plain text, rows joined with "\n"
  std::string screen_with_attributes() const;            // capture-pane -e
  std::vector<std::string> rows() const;
  // Polls the screen until `ready` holds; false after the timeout.
  bool wait_for(const std::function<bool(const std::string&)>& ready,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool wait_for_text(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The command's exit code once it has ended (written by the wrapper shell).
  std::optional<int> wait_for_exit(
      std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
  // The terminal modes of the pane's tty as `stty -a` prints them, read after the run.
  std::string stty_after() const;
  std::string tmux(const std::string& arguments) const;  // runs one tmux command, returns stdout
  void kill();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string status_file_;
  std::string stty_file_;
};

}  // namespace rewrap::testing
