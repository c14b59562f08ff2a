#pragma once
// The title page's line of what it confirms: the files, their kinds of text, the width
// and the old backups the runs replace, centred on one row and shortened to fit it.

#include <cstdint>

namespace rewrap::title {

// Writes `page_facts` on the interior row `row` in the body's light grey.
void write_facts_line(std::uint8_t base_attr, std::uint8_t row);

}  // namespace rewrap::title
