#include "platform/terminal/key_reader.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/terminal/keys.hpp"
#include "platform/terminal/terminal_signals.hpp"

namespace rewrap::platform {

using reflow::Bytes;

KeyEvent KeyReader::next_key() {
  if (state_.given_back) return {true, 0, 0};
  state_.use_mode(TerminalMode::raw);
  KeyEvent key{true, 0, 0};
  for (;;) {
    state_.notice_signals();
    page_.show_page();
    state_.flush();
    int timeout_ms = -1;
    if (pending_length_ > 0) {
      // Once input has ended no byte can follow, so the full timeout is claimed at once: the
      // decoder then never answers need_more, and the buffer empties.
      const std::uint32_t waited = input_ended_ ? escape_timeout_ms : ms_since_last_byte();
      const DecodeResult r = decode_key(Bytes(pending_.data(), pending_length_), waited,
                                        state_.utf8 ? Typing::utf8 : Typing::single_bytes);
      if (r.kind != Decoded::need_more) {
        std::memmove(pending_.data(), pending_.data() + r.consumed, pending_length_ - r.consumed);
        pending_length_ -= r.consumed;
        if (r.kind == Decoded::key) {
          key = r.key;
          break;
        }
        continue;
      }
      // Sleeps only for what is left of the escape timeout: 20 ms waited gives 30. The cap keeps
      // the result at 1 or more.
      timeout_ms = static_cast<int>(escape_timeout_ms - std::min(waited, escape_timeout_ms - 1));
    } else if (input_ended_) {
      break;
    }
    read_input(timeout_ms);
  }
  state_.use_mode(TerminalMode::program);
  return key;
}

// Waits for input, a signal or the timeout; takes what can be read.
void KeyReader::read_input(int timeout_ms) {
  const int input_fd = state_.options.input_fd;
  if (input_fd < 0) {
    input_ended_ = true;  // started with no input at all
    return;
  }
  const int wake_read = state_.signals->wake_read;
  std::array<pollfd, 2> fds{pollfd{input_fd, POLLIN, 0}, pollfd{wake_read, POLLIN, 0}};
  const nfds_t count = wake_read >= 0 ? 2 : 1;
  if (::poll(fds.data(), count, timeout_ms) <= 0) return;
  // Left unread, the wake bytes would make each later poll return at once.
  if (fds[1].revents != 0) {
    char drain[64];
    while (::read(wake_read, drain, sizeof drain) > 0) {
    }
  }
  if (fds[0].revents == 0) return;
  if ((fds[0].revents & POLLNVAL) != 0) {
    input_ended_ = true;
    return;
  }
  // There is room here, since need_more is answered only for about half a buffer or less; a read
  // of zero bytes would look like the end of input.
  const ssize_t n =
      ::read(input_fd, pending_.data() + pending_length_, pending_.size() - pending_length_);
  if (n > 0) {
    pending_length_ += static_cast<std::size_t>(n);
    last_byte_ns_ = TerminalState::now_ns();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended_ = true;  // end of input, or a hang-up
  }
}

std::uint32_t KeyReader::ms_since_last_byte() const {
  // Capped before narrowing, so a long silence cannot wrap to a small number.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(
      (TerminalState::now_ns() - last_byte_ns_) / 1'000'000, escape_timeout_ms));
}

bool KeyReader::take_break() {
  if (state_.signals->break_pending == 0) return false;
  state_.signals->break_pending = 0;
  return true;
}

void KeyReader::discard_typed_ahead() {
  if (!state_.in_tty) return;
  ::tcflush(state_.options.input_fd, TCIFLUSH);
  pending_length_ = 0;
}

// Unlike discard_typed_ahead, this also drops bytes already read from input that is no terminal.
void KeyReader::flush_keys() {
  if (state_.in_tty) ::tcflush(state_.options.input_fd, TCIFLUSH);
  pending_length_ = 0;
}

}  // namespace rewrap::platform
