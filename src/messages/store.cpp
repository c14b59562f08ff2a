#include "messages/store.hpp"

#include "messages/scramble.hpp"
#include "messages/stored_texts.hpp"

namespace rewrap::messages {

reflow::ShortString<255> message_key;
std::int32_t ran2_state;
std::int32_t ran2_y;
std::array<std::int32_t, 98> ran2_table;

void load_message_key() {
  message_key = scramble::key_text;
}

std::int32_t message_seed(reflow::Bytes key) {
  return scramble::message_seed(key);
}

void ran2_start(std::int32_t& state) {
  scramble::ran2_start(state, ran2_y, ran2_table);
}

double ran2_next(std::int32_t& state) {
  return scramble::ran2_next(state, ran2_y, ran2_table);
}

void unscramble_messages() {
  ran2_state = message_seed(message_key);
  ran2_start(ran2_state);
  reflow::Bytes rest = stored_texts;
  for (const TextSlot& slot : text_slots) {
    const std::size_t length = rest[0];
    reflow::ShortString<255> text(rest.subspan(1, length));
    unscramble_text(text);
    slot.store(text);
    rest = rest.subspan(1 + length);
  }
}

}  // namespace rewrap::messages
