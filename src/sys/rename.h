#pragma once
// Moving a file or folder to a name that must still be free when the move happens.
#include <filesystem>

#include "base/result.h"

namespace sys {

// Renames `from` to `to` in one step that fails, with the system's text ("File exists"),
// when anything already lies at `to`: a folder or file that appeared there after a caller
// looked is never replaced or merged into.
base::Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `file` (a link itself, not what it leads to) out of the way under the first free
// name beside it: "<name>.unreadable", then "<name>.unreadable.1", "<name>.unreadable.2", ...,
// never over one kept before. The name it now has, or the system's reason ("No such file or
// directory" when nothing was there).
base::Result<std::filesystem::path> set_aside(const std::filesystem::path& file);

}  // namespace sys
