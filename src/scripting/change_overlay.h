#pragma once
// Proposed file changes as the compiler should see them instead of the disk.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace scripting {

struct ProposedChange {
    std::string path;                 // relative to the mods folder, parts separated by '/'
    std::optional<std::string> text;  // none: the change deletes the file
};

// Path key -> the changed text, or none for a deletion. Empty: the files as they are on disk.
using ChangeOverlay = std::map<std::string, std::optional<std::string>>;

// A path as text with every backslash turned into a slash: how paths are compared here.
std::string path_key(const std::filesystem::path& path);

// The mods folder joined, part by part, with the parts of a '/'-separated relative path.
std::filesystem::path mods_path(const std::filesystem::path& mods_dir, const std::string& relative);

// One entry per change; a later change to the same file wins.
ChangeOverlay change_overlay(const std::vector<ProposedChange>& changes, const std::filesystem::path& mods_dir);

}  // namespace scripting
