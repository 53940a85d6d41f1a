#pragma once
// One local mod as the publishing side sees it: what the package builder, the link file and
// the sync-status panel are handed.
#include <cstdint>
#include <filesystem>
#include <string>

namespace cloud::publish {

struct LocalMod {
    std::string name;  // the folder's name, or "@namespace/name" inside a namespace folder
    std::filesystem::path folder;
    std::filesystem::path entry;  // the main script; the file itself for a single-file mod
    bool is_folder = false;
    bool has_unsaved_edits = false;  // a tab of the editor holds unsaved edits of it
    // Opaque to this side: the editor's way to tell one loaded mod from another with the same
    // paths; compared only for equality.
    uint64_t fingerprint = 0;
};

}  // namespace cloud::publish
