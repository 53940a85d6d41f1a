#pragma once
// Turning the edit blocks of a reply into one proposed change per file, against the files
// under the mods folder as they are now. Nothing here writes, renames or deletes a file.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scripting {

struct BlockChange {
    std::string path;  // as the blocks gave it, relative to the mods folder
    std::string text;  // the proposed content
    std::string old;   // the content when the change began (line feeds only), or empty
    std::vector<std::string> problems;
    bool whole = false;    // a FILE block set the text
    bool deleted = false;  // a DELETE block was applied
};

// A file as an editor tab holds it, unsaved edits included: its changes start from this text,
// not from the disk, so accepting one never drops what the player typed.
struct HeldText {
    std::string path;  // relative to the mods folder, "/" between names
    std::string text;
};

// The file's UTF-8 text with CR LF turned into LF; nothing for a path outside the mods
// folder, a file that can't be read, or content that isn't UTF-8.
std::optional<std::string> read_mod_file(const std::filesystem::path& mods_dir, std::string_view path);

// One change per distinct path (compared byte for byte), in the order the paths first occur.
// A text without edit blocks uses its first code fence as a whole file for `default_path`. A
// path naming one of the `held` files starts from its text.
std::vector<BlockChange> apply_edit_blocks(std::string_view text, std::string_view default_path,
                                           const std::filesystem::path& mods_dir, std::span<const HeldText> held = {});

}  // namespace scripting
