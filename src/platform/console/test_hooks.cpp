#include "platform/console/test_hooks.hpp"

#include "platform/files/files.hpp"

namespace rewrap::platform {

std::size_t& test_buffer_size = text_buffer_size;

}  // namespace rewrap::platform
