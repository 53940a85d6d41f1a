#pragma once
// The cloud save index, cloud_saves.json in the saves folder: for every (mod, key) the time of
// its newest known value and whether that value still has to go up to the server.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/save_sync.h"

namespace engine::world {

using protocol::SaveEntry;

struct SaveKeyState {
    int64_t time = 0;  // milliseconds since the Unix epoch
    bool changed = false;
};

struct SaveSyncIndex {
    std::map<std::string, std::map<std::string, SaveKeyState>> entries;
};

// Held by whoever reads mod save files or the index to write them back: a script call from the
// moment it opens a save until its saves are written, and the save sync's merge on its worker
// thread, so that neither writes over what the other wrote in between.
std::mutex& saves_folder_mutex();

SaveSyncIndex read_save_sync_index(const std::filesystem::path& saves);
void write_cloud_saves(const std::filesystem::path& saves, const SaveSyncIndex& index);
// Marks the keys of one mod changed now, reading and writing the index once.
void mark_saves_changed(const std::filesystem::path& saves, std::string_view mod, const std::vector<std::string>& keys);
bool load_cloud_saves(const std::filesystem::path& saves);
std::vector<SaveEntry> collect_local_saves(const std::filesystem::path& saves, bool all);
void apply_cloud_saves(const std::filesystem::path& saves, const std::vector<SaveEntry>& entries);

// Whether a mod name from elsewhere may name a save file: "name" or "@namespace/name".
bool is_local_mod_name(std::string_view name);

}  // namespace engine::world
