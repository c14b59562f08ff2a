#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "messages/catalogue.hpp"
#include "messages/messages.hpp"
#include "messages/scramble.hpp"
#include "messages/store.hpp"
#include "messages/stored_texts.hpp"

namespace rewrap::messages {
namespace {

// A file that cannot be opened yields an empty string, not an error, so a caller that depends on
// the content has to check for that.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<catalogue::Entry> plain_catalogue() {
  std::vector<std::string> problems;
  auto entries = catalogue::parse_catalogue(
      read_whole(REWRAP_SOURCE_DIR "/src/messages/catalogue.txt"), problems);
  // An ASSERT cannot stand in a function that returns a value, so problems are recorded here and
  // the entries are returned all the same.
  EXPECT_TRUE(problems.empty());
  return entries;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool contains(std::string_view haystack, const std::string& needle) {
  return haystack.find(needle) != std::string_view::npos;
}

class MessageStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key comes first because the unscrambling is seeded from it. Both run again before each
    // test of the fixture, so the pair has to give the same texts when repeated.
    load_message_key();
    unscramble_messages();
  }
};

TEST_F(MessageStore, KeyIsTheFixedText) {
  EXPECT_EQ(message_key.length(), 240u);
  EXPECT_EQ(message_key, scramble::key_text);
}

TEST_F(MessageStore, UnscramblesToTheCatalogueTexts) {
  const auto entries = plain_catalogue();
  ASSERT_EQ(entries.size(), text_slots.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TextSlot& slot = text_slots[i];
    EXPECT_EQ(slot.name, entries[i].name);
    const reflow::Bytes text = slot.text();
    EXPECT_EQ(std::string(text.begin(), text.end()), entries[i].text) << slot.name;
  }
}

TEST_F(MessageStore, EveryTextFillsItsCapacityWithCodes32To253) {
  for (const TextSlot& slot : text_slots) {
    const reflow::Bytes text = slot.text();
    EXPECT_EQ(text.size(), slot.capacity) << slot.name;
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](std::uint8_t c) {
      return c >= 32 && c <= 253;
    })) << slot.name;
  }
}

TEST_F(MessageStore, TextsThePartsOfTheProgramNeed) {
  EXPECT_EQ(MSG_BACKUP_EXT, ".BAK");
  EXPECT_EQ(MSG_BANNER_NAME, "rewrap ");
  // The tab on the title page holds the label, the version and a blank.
  EXPECT_EQ(MSG_VERSION_LABEL.length() + std::string_view(REWRAP_VERSION).size() + 1, 19u);
}

TEST_F(MessageStore, StoredFormHoldsNoPlainText) {
  const std::string_view store(reinterpret_cast<const char*>(stored_texts.data()),
                               stored_texts.size());
  std::size_t length = 0;
  // A stored text takes one byte more than its capacity.
  for (const TextSlot& slot : text_slots) length += 1 + slot.capacity;
  EXPECT_EQ(store.size(), length);
  for (const auto& entry : plain_catalogue()) {
    const std::string text = trimmed(entry.text);
    // Very short texts could turn up in scrambled bytes by chance.
    if (text.size() < 4) continue;
    EXPECT_FALSE(contains(store, text)) << entry.name;
  }
}

TEST(ProgramBinary, HoldsNoPlainText) {
  const std::string binary = read_whole(REWRAP_BINARY);
  ASSERT_FALSE(binary.empty());
  // The key is in the program, so the store is: the texts are there, only scrambled.
  ASSERT_TRUE(contains(binary, std::string(scramble::key_text)));
  EXPECT_FALSE(contains(binary, "monochrome colours"));
  for (const auto& entry : plain_catalogue()) {
    const std::string text = trimmed(entry.text);
    if (text.size() < 8) continue;
    EXPECT_FALSE(contains(binary, text)) << entry.name;
  }
}

}  // namespace
}  // namespace rewrap::messages
