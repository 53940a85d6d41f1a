/*
 * Tracks which save keys still have to go up to the server and merges what comes down into the mod
 * save files. Each operation reads the whole index from disk, and those that alter it write it
 * back whole; nothing is cached between calls. No function here locks saves_folder_mutex itself,
 * so the caller holds it around the read and the write. Times settle conflicts: an incoming entry
 * is skipped when the index already knows a strictly newer time for its key.
 */
#include "engine/world/cloud_saves.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/files.h"
#include "engine/world/saves.h"
#include "protocol/json.h"
#include "protocol/names.h"
#include "sys/data_files.h"
#include "sys/log.h"

// Both specialisations must stand outside engine::world and before from_json<SaveSyncIndex> is
// first used below.
template <>
struct protocol::json::RecordTraits<engine::world::SaveKeyState> {
    static constexpr std::string_view name = "SaveKeyState";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("time", &engine::world::SaveKeyState::time),
                                                   required("changed", &engine::world::SaveKeyState::changed));
};
template <>
struct protocol::json::RecordTraits<engine::world::SaveSyncIndex> {
    static constexpr std::string_view name = "SaveSyncIndex";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(defaulted("entries", &engine::world::SaveSyncIndex::entries));
};

namespace engine::world {

namespace fs = std::filesystem;

namespace {

fs::path index_path(const fs::path& saves) { return saves / "cloud_saves.json"; }

// A time and a flag for every key of every mod's save: a few mods' saves of many small keys.
constexpr std::size_t kSyncIndexBytes = 16 << 20;

// Each key's pair is written as [time, changed].
std::string index_json(const SaveSyncIndex& index) {
    // One changed key gives {"entries":{"my_mod":{"coins":[1700000000000,true]}}}.
    std::string out;
    protocol::json::Writer w(out);
    w.begin_object();
    w.key("entries");
    w.begin_object();
    for (const auto& [mod, keys] : index.entries) {
        w.key(mod);
        w.begin_object();
        for (const auto& [key, state] : keys) {
            w.key(key);
            w.begin_array();
            w.element();
            w.integer(state.time);
            w.element();
            w.boolean(state.changed);
            w.end_array();
        }
        w.end_object();
    }
    w.end_object();
    w.end_object();
    return out;
}

// A clock set before 1970 gives 0, so a time in the index is never negative because of it.
int64_t now_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count(), 0);
}

// A key that occurs twice keeps its later value: ("a", "1"), ("a", "2") gives "2".
std::map<std::string, std::string> last_values(const SavePairs& pairs) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : pairs) out[key] = value;
    return out;
}

bool plain_segment(std::string_view segment) {
    return segment.find('~') == std::string_view::npos && protocol::is_safe_package_path(segment) &&
           segment.find('/') == std::string_view::npos;
}

}  // namespace

// "@fox/den" is checked as "fox" and "den". "@fox" fails for want of a slash, and "@fox/a/b"
// because the rest, "a/b", still holds one.
bool is_local_mod_name(std::string_view name) {
    if (!name.starts_with('@')) return plain_segment(name);
    const auto slash = name.find('/');
    return slash != std::string_view::npos && protocol::is_valid_name(name.substr(1, slash - 1)) &&
           plain_segment(name.substr(slash + 1));
}

// A function-local static is built on first use, even when two threads arrive together, and all
// callers share it.
std::mutex& saves_folder_mutex() {
    static std::mutex mutex;
    return mutex;
}

// An index that cannot be read or parsed counts as empty, which forgets the marks;
// collect_local_saves with `all` then picks the keys up again as unknown ones.
SaveSyncIndex read_save_sync_index(const fs::path& saves) {
    const auto bytes = sys::read_data_file(saves.parent_path(), index_path(saves), kSyncIndexBytes);
    if (!bytes) return {};
    auto index = protocol::from_json<SaveSyncIndex>(*bytes);
    return index ? std::move(*index) : SaveSyncIndex{};
}

// A failed write is only logged, so callers carry on without knowing.
void write_cloud_saves(const fs::path& saves, const SaveSyncIndex& index) {
    sys::log_outcome("cloud saves", sys::write_data_file(saves.parent_path(), index_path(saves), index_json(index)));
}

void mark_saves_changed(const fs::path& saves, std::string_view mod, const std::vector<std::string>& keys) {
    SaveSyncIndex index = read_save_sync_index(saves);
    auto& marked = index.entries[std::string(mod)];
    // One time is taken for the whole batch, so keys saved together carry the same stamp.
    const int64_t now = now_millis();
    for (const std::string& key : keys) marked[key] = {now, true};
    write_cloud_saves(saves, index);
}

// True when at least one key is still marked changed; nothing is kept in memory.
bool load_cloud_saves(const fs::path& saves) {
    const SaveSyncIndex index = read_save_sync_index(saves);
    return std::ranges::any_of(index.entries, [](const auto& mod) {
        return std::ranges::any_of(mod.second, [](const auto& key) { return key.second.changed; });
    });
}

// Gathers the marked keys with their current values; with `all`, also the keys in save files that
// the index does not know. The marks stay set: apply_cloud_saves clears them when an entry at
// least as new comes in.
std::vector<SaveEntry> collect_local_saves(const fs::path& saves, bool all) {
    SaveSyncIndex index = read_save_sync_index(saves);
    std::vector<SaveEntry> out;
    std::set<std::pair<std::string, std::string>> sent;
    for (const auto& [mod, keys] : index.entries) {
        // Skips reading the save file of a mod with nothing to send.
        if (std::ranges::none_of(keys, [](const auto& k) { return k.second.changed; })) continue;
        const auto values = last_values(read_save_file(saves, mod_save_path(saves, mod)));
        for (const auto& [key, state] : keys) {
            if (!state.changed) continue;
            const auto value = values.find(key);
            // A marked key that is gone from the file has no value to send and keeps its mark.
            if (value == values.end()) continue;
            out.push_back({mod, key, value->second, state.time});
            sent.emplace(mod, key);
        }
    }
    if (!all) return out;
    bool added = false;
    std::error_code error;
    // The error_code overloads do not throw: a missing or unreadable folder just ends the loop.
    for (fs::directory_iterator it(saves / "mods", error), end; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        const fs::path& path = it->path();
        if (!it->is_regular_file(kind_error)) continue;
        const std::optional<std::string> mod = mod_of_save_file(path);
        if (!mod) continue;
        for (const auto& [key, value] : read_save_file(saves, path)) {
            auto& keys = index.entries[*mod];
            if (sent.contains({*mod, key}) || keys.contains(key)) continue;
            // Nobody knows when this value was written, so it gets time 1, the oldest useful
            // stamp: an incoming entry with time 1 or later replaces it.
            keys[key] = {1, true};
            sent.emplace(*mod, key);
            out.push_back({*mod, key, value, 1});
            added = true;
        }
        // Indexing by mod creates an entry even for a file without pairs; the empty one is dropped
        // again.
        if (index.entries[*mod].empty()) index.entries.erase(*mod);
    }
    if (added) write_cloud_saves(saves, index);
    return out;
}

// Merges entries mod by mod, so each save file is read once and written at most once however many
// keys it receives.
void apply_cloud_saves(const fs::path& saves, const std::vector<SaveEntry>& entries) {
    SaveSyncIndex index = read_save_sync_index(saves);
    std::map<std::string, std::vector<const SaveEntry*>> by_mod;
    for (const SaveEntry& entry : entries) {
        // The name comes from outside and is about to become a file path, so it is checked before
        // mod_save_path sees it.
        if (!is_local_mod_name(entry.mod_id)) {
            sys::log_problem("cloud", fmt::format("ignored the saves of a mod named {}", sys::log_name(entry.mod_id)));
            continue;
        }
        by_mod[entry.mod_id].push_back(&entry);
    }
    for (const auto& [mod, mod_entries] : by_mod) {
        const fs::path path = mod_save_path(saves, mod);
        SavePairs pairs = read_save_file(saves, path);
        auto& keys = index.entries[mod];
        // Entries that change the file count as applied only once the file is written.
        std::map<std::string, SaveKeyState> pending;
        for (const SaveEntry* entry : mod_entries) {
            const auto known = keys.find(entry->key);
            // With a known time of 500, an entry of 400 is skipped while one of 500 is taken. An
            // unknown key counts as time 0.
            if (entry->updated_at < (known == keys.end() ? 0 : known->second.time)) continue;
            const auto first = std::ranges::find(pairs, entry->key, &SavePairs::value_type::first);
            if (first != pairs.end() && first->second == entry->value) {
                // The file already holds this value, so only the index moves: the new time is
                // noted and the upload mark cleared.
                keys[entry->key] = {entry->updated_at, false};
                continue;
            }
            // Removing the old pairs first leaves the key in the file once, now at the end.
            std::erase_if(pairs, [&](const auto& pair) { return pair.first == entry->key; });
            pairs.emplace_back(entry->key, entry->value);
            pending[entry->key] = {entry->updated_at, false};
        }
        if (pending.empty()) continue;
        const std::string text = save_file_text(pairs);
        // The limit applies to the whole file, so one oversized result drops all pending changes
        // of this mod. Their index times stay as they were, and the same entries can be applied
        // later.
        if (text.size() > kSaveLimit) {
            sys::log_problem("cloud", fmt::format("[{}] save failed: mod save exceeds the {} byte limit", sys::log_name(mod), kSaveLimit));
            continue;
        }
        if (auto written = write_save_file(saves, path, text); !written) {
            sys::log_problem("cloud", fmt::format("[{}] save failed: {}", sys::log_name(mod), written.error()));
            continue;
        }
        for (auto& [key, state] : pending) keys[key] = state;
    }
    // Looking up a mod above may have created an entry that stayed empty.
    std::erase_if(index.entries, [](const auto& mod) { return mod.second.empty(); });
    write_cloud_saves(saves, index);
}

}  // namespace engine::world
