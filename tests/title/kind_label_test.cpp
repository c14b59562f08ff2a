// The words the title page gives each kind of text.

#include <gtest/gtest.h>

#include "reflow/text_kind.hpp"
#include "screen/started_console.hpp"
#include "title/kind_label.hpp"

namespace rewrap::title {
namespace {

using enum reflow::LineEnds;
using enum reflow::Characters;

class KindLabel : public testing::StartedConsole {};

TEST_F(KindLabel, NamesTheKindFromTheMessageStore) {
  EXPECT_EQ(kind_label({dos, bytes, false}), "DOS text");
  EXPECT_EQ(kind_label({dos, utf8, false}), "DOS text, UTF-8");
  EXPECT_EQ(kind_label({unix, bytes, false}), "Unix text");
  EXPECT_EQ(kind_label({unix, utf8, false}), "Unix text, UTF-8");
  EXPECT_EQ(kind_label({unix, bytes, false, false, false, true}), "Markdown text");
  EXPECT_EQ(kind_label({unix, utf8, false, false, false, true}), "Markdown text, UTF-8");
  // DOS text knows no Markdown.
  EXPECT_EQ(kind_label({dos, bytes, false, false, false, true}), "DOS text");
}

TEST_F(KindLabel, ShortWordsNameMarkdownApartFromUnixText) {
  const KindWords markdown = kind_short_words({unix, utf8, false, false, false, true});
  EXPECT_EQ(markdown.lines, "Markdown");
  EXPECT_EQ(markdown.characters, "UTF-8");
  EXPECT_EQ(kind_short_words({unix, bytes, false}).lines, "Unix");
  EXPECT_EQ(kind_short_words({dos, utf8, false, false, false, true}).lines, "DOS");
}

}  // namespace
}  // namespace rewrap::title
