#pragma once
// Per-mod save files: one "key<TAB>value" line per entry, with backslash escapes, in the
// saves folder's "mods" folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace engine::world {

inline constexpr std::size_t kSaveLimit = 1048576;

using SavePairs = std::vector<std::pair<std::string, std::string>>;

// One file for each mod name, within a file name's 255 bytes with its temporary.
std::filesystem::path mod_save_path(const std::filesystem::path& saves, std::string_view mod);
// The mod that mod_save_path gives `file` to, or nothing for the file of the mod without a name,
// of a name cut short to fit, and any file the app would not have named so.
std::optional<std::string> mod_of_save_file(const std::filesystem::path& file);
std::string escape_save_text(std::string_view text);
std::string unescape_save_text(std::string_view text);
// The entries of `path`, a save file of the saves folder `saves`: empty when the file is missing
// or not UTF-8 text. A link at `path` is not followed, and a file over kSaveLimit (the app never
// writes one) or unreadable is set aside, so that its mod starts without it.
SavePairs read_save_file(const std::filesystem::path& saves, const std::filesystem::path& path);
std::string save_file_text(const SavePairs& pairs);
// Writes `path`, a save file of the saves folder `saves`, through a temporary sibling, else
// directly; the error is that of the last write tried. Neither write follows a link at its
// file, and nothing is written when a folder on the way is a link out of the data folder
// (sys::check_data_path).
base::Status write_save_file(const std::filesystem::path& saves, const std::filesystem::path& path,
                             std::string_view text);

// The length of one entry's line in the file text.
std::size_t save_line_bytes(std::string_view key, std::string_view value);

// A mod's entries while the World is lent for one call: read from the file once, changed in
// memory by every `save`, and written once when the call ends, so a loop of saves costs one
// write instead of one each.
struct OpenSave {
    std::string mod;
    std::filesystem::path path;
    SavePairs entries;
    std::size_t text_bytes = 0;  // the length of save_file_text(entries)
    std::vector<std::string> changed;  // keys saved, in order, possibly repeated
};

}  // namespace engine::world
