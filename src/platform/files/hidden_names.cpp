#include "platform/files/hidden_names.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace rewrap::platform {

namespace {

// What the short form keeps of a long name, for the user to recognise it.
constexpr std::size_t kept_of_a_long_name = 64;

// FNV-1a over every byte of the name: two long names that begin alike differ in it.
std::uint64_t hash_of(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string hex_of(std::uint64_t value) {
  std::string digits(16, '0');
  for (std::size_t i = digits.size(); i-- > 0; value >>= 4)
    digits[i] = "0123456789abcdef"[value & 15];
  return digits;
}

// The front of a long name, cut where no UTF-8 character is split.
std::string_view front_of(std::string_view name) {
  std::size_t cut = kept_of_a_long_name;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// Built by appending: g++ 12 at -O3 takes "." + std::string for an overlapping copy
// (-Wrestrict).
std::string hidden_name(std::string_view name, std::string_view ending) {
  std::string hidden(1, '.');
  if (1 + name.size() + ending.size() <= NAME_MAX) {
    hidden.append(name);
  } else {
    hidden.append(front_of(name));
    hidden.append(1, '~');
    hidden.append(hex_of(hash_of(name)));
  }
  hidden.append(ending);
  return hidden;
}

}  // namespace

std::string new_text_name(std::string_view input_name) {
  return hidden_name(input_name, ".rewrap-new");
}

std::string set_aside_name(std::string_view backup_name) {
  return hidden_name(backup_name, ".rewrap-old");
}

}  // namespace rewrap::platform
