#pragma once
// What the new file takes over from the original, through the descriptors: owner and
// group where the process may, the ACL and extended attributes, the permission bits but
// set-id. It never grants more than the original did.

#include <sys/stat.h>

namespace rewrap::platform {

// A failure that would leave the new file granting more is runtime error at
// inherit_permissions.
void inherit_attributes(int fd, int input_fd, const struct stat& original);

}  // namespace rewrap::platform
