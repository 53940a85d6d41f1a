#pragma once
// What the mod manager's rescans reuse while nothing changed on disk. Creating, deleting or
// renaming an entry changes the time of the folder holding it, so one stat per folder tells
// whether what was read in it still holds; times too close to now are never trusted, since
// file systems stamp with a coarse clock and a change within the same tick keeps the time.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sys/dir_entries.h"

namespace scripting {

inline constexpr auto kSettleTime = std::chrono::seconds(2);

// The folders a mod's change stamp was read from, with their times, and the files it counted:
// while every folder keeps its time no file came or went, so the stamp is the newest time of
// the same files, one stat each instead of a listing. Empty folders: read it all again.
struct StampWatch {
    std::vector<std::pair<std::filesystem::path, std::filesystem::file_time_type>> folders;
    std::vector<std::filesystem::path> files;
};

struct ScanCache {
    struct Listing {
        std::optional<std::filesystem::file_time_type> time;  // none: too fresh to trust
        std::vector<sys::DirEntry> entries;
    };
    struct EntryFile {
        std::vector<std::pair<std::filesystem::path, std::filesystem::file_time_type>> watched;
        std::optional<std::filesystem::path> file;
    };
    std::unordered_map<std::string, Listing> listings;        // by folder
    std::unordered_map<std::string, EntryFile> entry_files;   // by mod folder
    std::unordered_set<std::string> known;                    // entry files of listed mods
    std::size_t known_count = 0;                              // how many mods `known` covers
    std::unordered_map<std::size_t, StampWatch> stamps;       // by mod index
    std::vector<bool> entry_exists;                           // by mod index, as of this rescan
    std::filesystem::file_time_type now;                      // set at each rescan

    // Starts a rescan: times read from now on are read once each.
    void start_rescan() {
        now = std::filesystem::file_time_type::clock::now();
        times_.clear();
    }

    // The path's modification time when it is older than kSettleTime, else none. A folder's
    // mod entry and its change stamp both ask, so each path is asked of the system once per
    // rescan.
    std::optional<std::filesystem::file_time_type> settled_time(const std::filesystem::path& path) {
        const auto [it, added] = times_.try_emplace(path.native());
        if (!added) return it->second;
        std::error_code ec;
        const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, ec);
        if (!ec && now - time >= kSettleTime) it->second = time;
        return it->second;
    }

private:
    std::unordered_map<std::string, std::optional<std::filesystem::file_time_type>> times_;
};

}  // namespace scripting
