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
}

}  // namespace
}  // namespace rewrap::title
