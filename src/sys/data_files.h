#pragma once
// The app's own files in its data folder (the folder that holds the saves folder and the log),
// which may have come from someone else, as a cloned repository or an unpacked archive keep
// symbolic links: nothing is written through a link planted there, and a file that cannot be
// read within what it can hold is set aside, so that every start goes on without it instead of
// failing on it. `data_folder` is the saves folder's parent; empty stands for the current one.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sys {

// Fails, with the reason, when writing `file` (below `data_folder`) would go through a folder
// that is a link leading out of the data folder, or to nothing. The data folder itself may be
// a link, and so may `file` (writers replace it or refuse it). The first refusal of each such
// link is said in the log.
base::Status check_data_path(const std::filesystem::path& data_folder, const std::filesystem::path& file);

// Writes `content` to `file`, below `data_folder`, creating the folders on the way
// (check_data_path first): through a new temporary renamed over `file`, so a link standing at
// `file` is replaced, never written through.
base::Status write_data_file(const std::filesystem::path& data_folder, const std::filesystem::path& file,
                             std::string_view content);

// The bytes of `file`, below `data_folder`, or none when it is missing or a folder. A link at
// `file` is not followed. A file over `max_bytes`, a link, or a file the system cannot read is
// set aside (set_aside_unread) and reads as missing.
std::optional<std::string> read_data_file(const std::filesystem::path& data_folder, const std::filesystem::path& file,
                                          std::size_t max_bytes);

// Moves `file`, below `data_folder`, out of the way under a new name beside it (sys::set_aside)
// and says so in the log with `reason`, for a file the app cannot use, so that every later
// start goes on without it; left where it is when check_data_path refuses its folder.
void set_aside_unread(const std::filesystem::path& data_folder, const std::filesystem::path& file,
                      std::string_view reason);

}  // namespace sys
