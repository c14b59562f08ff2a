#pragma once
// The scrambled message store: every text is unscrambled once at start-up from one
// generator stream seeded by the message key.

#include <array>
#include <cstdint>

#include "messages/scramble.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::messages {

extern reflow::ShortString<255> message_key;
extern std::int32_t ran2_state;
extern std::int32_t ran2_y;
extern std::array<std::int32_t, 98> ran2_table;  // slots 1 to 97

void load_message_key();  // message_key := the fixed key text
void unscramble_messages();

std::int32_t message_seed(reflow::Bytes key);
void ran2_start(std::int32_t& state);
double ran2_next(std::int32_t& state);

// Shifts every character back by the next generator number; an empty text takes none.
template <std::size_t N>
void unscramble_text(reflow::ShortString<N>& s) {
  for (std::size_t i = 0; i < s.length(); ++i)
    s[i] = scramble::unscramble_code(s[i], scramble::shift_of(ran2_next(ran2_state)));
}

}  // namespace rewrap::messages
