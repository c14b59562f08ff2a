#pragma once
// Opening a named entry for reading so that what is opened is what was judged: the
// entry is first taken without effect and without following (O_PATH), that very object
// is judged, and only then is it opened for reading, through the descriptor itself. A
// device, a FIFO or a socket is never opened for reading, whatever the name leads to
// meanwhile.

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace rewrap::platform {

enum class Judged : std::uint8_t {
  opened,
  missing,        // no entry, or a link that leads nowhere
  not_regular,    // a folder, a FIFO, a device, a socket, or a link where none is taken
  stranger_link,  // a link that neither the runner nor what it leads to owns
  unreadable,     // this user may not read it (errno says why)
  no_proc,        // the process's view of its descriptors is not mounted
};

struct JudgedFile {
  Judged verdict = Judged::missing;
  int fd = -1;           // open for reading when opened
  struct stat entry {};  // the entry itself: the link, when it is one
  struct stat file {};   // what was judged and opened
};

enum class Links : std::uint8_t { followed, refused };

// The entry `name` of the folder `folder`; with Links::followed a link is followed for
// the one who made it or for the owner of what it leads to. errno is kept for a
// verdict of unreadable or missing.
JudgedFile open_judged(int folder, const std::string& name, Links links);

// The link rule alone: a link is followed only for the one who made it or for the owner
// of what it leads to, so that a run by root carries no private file into the link
// owner's folder.
bool link_may_be_followed(const struct stat& entry, const struct stat& file);

}  // namespace rewrap::platform
