#pragma once
// The kind of text a run takes a file for: the kind its start shows, or the one a switch
// forces.

#include "platform/files/dos_names.hpp"
#include "platform/files/files.hpp"
#include "reflow/text_kind.hpp"

namespace rewrap::reflow {

// How a run takes this file: /U forces Unix text in UTF-8, /D DOS text in bytes;
// otherwise the file's start decides. Before the title page, the file as its name finds
// it; for the run, the file the run holds under that name. Unix text named "*.md" or
// "*.markdown" (in any case) is Markdown, other Unix text when its start says so.
TextKind kind_of_text(const platform::HostName& file);
TextKind kind_of_text(const platform::TextFile& held, const platform::HostName& file);

// The kind that the start of a file or of standard input gave, or the one a switch forces;
// DOS text is never Markdown.
TextKind as_switches_say(TextKind found);

}  // namespace rewrap::reflow
