#pragma once
// Moving a file or folder to a name that must still be free when the move happens.
#include <filesystem>

#include "base/result.h"

namespace sys {

// Renames `from` to `to` in one step that fails, with the system's text ("File exists"),
// when anything already lies at `to`: a folder or file that appeared there after a caller
// looked is never replaced or merged into.
base::Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace sys
