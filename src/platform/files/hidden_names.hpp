#pragma once
// The hidden names of a run's own beside an entry: the new text before it takes the
// input's name, and an old backup set aside while the new backup is made. Two entries
// never share one: a name too long to carry whole gets a short form with a hash of all
// of it.

#include <string>
#include <string_view>

namespace rewrap::platform {

std::string new_text_name(std::string_view input_name);
std::string set_aside_name(std::string_view backup_name);

}  // namespace rewrap::platform
