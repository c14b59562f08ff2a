#pragma once
// The length-prefixed byte string that holds every text, name, path and line.
// Storing a longer value cuts it to the capacity; every character is one byte.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace rewrap::reflow {

using Bytes = std::span<const std::uint8_t>;

inline Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <std::size_t Capacity>
class ShortString {
  static_assert(Capacity >= 1 && Capacity <= 2048);

 public:
  ShortString() = default;
  ShortString(std::string_view text) { assign(bytes_of(text)); }  // NOLINT: implicit by design
  ShortString(const char* text) : ShortString(std::string_view(text)) {}  // NOLINT
  ShortString(Bytes text) { assign(text); }                               // NOLINT
  template <std::size_t Other>
  ShortString(const ShortString<Other>& other) {  // NOLINT: cuts like an assignment
    assign(other.bytes());
  }

  static constexpr std::size_t capacity() { return Capacity; }
  std::size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }

  // 0-based access; the algorithms that count from 1 say so at the call.
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t last() const { return data_[length_ - 1]; }
  const std::uint8_t* data() const { return data_.data(); }

  Bytes bytes() const { return {data_.data(), length_}; }
  operator Bytes() const { return bytes(); }  // NOLINT: every byte operation takes a view
  std::string str() const {
    return std::string(reinterpret_cast<const char*>(data_.data()), length_);
  }

  void clear() { length_ = 0; }
  void assign(Bytes text) {
    length_ = static_cast<std::uint16_t>(std::min(text.size(), Capacity));
    if (length_ != 0) std::memmove(data_.data(), text.data(), length_);
  }
  void append(Bytes text) {
    const std::size_t n = std::min(text.size(), Capacity - length_);
    if (n != 0) std::memmove(data_.data() + length_, text.data(), n);
    length_ = static_cast<std::uint16_t>(length_ + n);
  }
  void append(std::string_view text) { append(bytes_of(text)); }
  void append(std::uint8_t c) {
    if (length_ < Capacity) data_[length_++] = c;
  }
  // Keeps the first n characters.
  void truncate(std::size_t n) {
    length_ = static_cast<std::uint16_t>(std::min<std::size_t>(n, length_));
  }
  // Deletes the first n characters.
  void erase_front(std::size_t n) {
    n = std::min<std::size_t>(n, length_);
    std::memmove(data_.data(), data_.data() + n, length_ - n);
    length_ = static_cast<std::uint16_t>(length_ - n);
  }

  template <std::size_t Other>
  bool operator==(const ShortString<Other>& other) const {
    return std::equal(bytes().begin(), bytes().end(), other.bytes().begin(), other.bytes().end());
  }
  bool operator==(std::string_view text) const {
    const Bytes b = bytes_of(text);
    return std::equal(bytes().begin(), bytes().end(), b.begin(), b.end());
  }

 private:
  std::uint16_t length_ = 0;
  std::array<std::uint8_t, Capacity> data_{};
};

}  // namespace rewrap::reflow
