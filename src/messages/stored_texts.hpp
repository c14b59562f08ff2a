#pragma once
// What the message generator produces: the scrambled texts, one length byte and that
// many codes each, in catalogue order, and the text variable each one belongs to.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "reflow/short_string.hpp"

namespace rewrap::messages {

struct TextSlot {
  std::string_view name;
  std::size_t capacity;
  void (*store)(reflow::Bytes plain);
  reflow::Bytes (*text)();
};

extern const std::span<const std::uint8_t> stored_texts;
extern const std::span<const TextSlot> text_slots;  // in catalogue order

}  // namespace rewrap::messages
