/*
 * Brings the mods folder in line with the shipped mods in three passes over one sorted listing.
 * First each mod that carries a server link file is judged by version, then files are copied or
 * merged, and last the files no longer shipped are cleaned up. The passes share the install
 * manifest, whose recorded hashes decide whether a file on disk is still as installed; it is
 * changed in memory and written once at the end.
 */
#include "app/builtin_mods.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <set>
#include <vector>

#include "app/data_dirs.h"
#include "base/files.h"
#include "base/text.h"
#include "sys/data_files.h"
#include "sys/log.h"

namespace app {
namespace fs = std::filesystem;
namespace {

// Reads bare hexadecimal digits after an optional plus. Trailing characters or a value beyond 64
// bits give nothing, and the manifest line is then ignored.
std::optional<uint64_t> parse_hash(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A path from the manifest or the listing that could reach outside the mods folder.
bool has_unsafe_segment(std::string_view path) {
    // Empty segments are refused because a leading slash makes a path absolute, and joining an
    // absolute path to a folder with fs::path discards the folder.
    for (std::string_view segment : base::split(path, '/'))
        if (segment.empty() || segment == "..") return true;
    return false;
}

std::optional<std::string> top_level_version(const base::Result<std::string>& json_text) {
    if (!json_text) return std::nullopt;
    // With exceptions turned off, malformed JSON comes back as a discarded value, so it ends up as
    // "no version" just like an unreadable file.
    nlohmann::json json = nlohmann::json::parse(*json_text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto it = json.find("version");
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<base::SemVer> front_matter_version(const base::Result<std::string>& markdown) {
    if (!markdown || !base::is_valid_utf8(*markdown)) return std::nullopt;
    std::string text;
    // Turns CRLF into LF so that the marker searches below need only one form of line end.
    for (size_t i = 0; i < markdown->size(); ++i) {
        if ((*markdown)[i] == '\r' && i + 1 < markdown->size() && (*markdown)[i + 1] == '\n') continue;
        text += (*markdown)[i];
    }
    if (!text.starts_with("---\n")) return std::nullopt;
    // The search starts behind the opening marker. In "---\nversion: 2\n---" it finds 14, and the
    // 10 characters from 4 on are the front matter.
    const size_t close = text.find("\n---", 4);
    if (close == std::string::npos) return std::nullopt;
    const auto lines = base::split(std::string_view(text).substr(4, close - 4), '\n');
    // The last "version" line wins, as a later key overrides an earlier one.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const size_t colon = line->find(':');
        if (colon == std::string_view::npos) continue;
        if (base::to_lower_ascii(base::trim_unicode(line->substr(0, colon))) != "version") continue;
        std::string_view value = base::trim_unicode(line->substr(colon + 1));
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        // Returns even when the value does not parse; an earlier version line is not tried
        // instead.
        return base::SemVer::parse(value);
    }
    return std::nullopt;
}

// Per mod key: true to overwrite, false to leave alone; absent keys are merged.
using Decisions = std::map<std::string, bool>;

// Settles each mod as a whole before any of its files is copied, so that one mod cannot end up
// half overwritten and half left alone by differing decisions.
Decisions decide_per_mod(const fs::path& builtin, const fs::path& mods, const std::vector<std::string>& listed) {
    Decisions decisions;
    for (const std::string& path : listed) {
        if (has_unsafe_segment(path)) continue;
        std::optional<std::string> key = mod_key(path);
        if (!key || decisions.contains(*key)) continue;
        const fs::path link = mods / *key / ".morvic-cloud.json";
        std::optional<std::string> installed_text = top_level_version(base::read_file(link));
        std::optional<base::SemVer> installed = installed_text ? base::SemVer::parse(*installed_text) : std::nullopt;
        // Without a readable installed version the mod gets no entry, which leaves its files to
        // the per-file merge.
        if (!installed) continue;
        std::optional<base::SemVer> shipped = shipped_version(builtin / *key);
        // Shipped 1.2.0 over installed 1.1.0 overwrites; equal versions, or a shipped version that
        // cannot be read, leave the installed copy alone.
        if (shipped && *shipped > *installed) {
            // A newer built-in replaces the server copy, which then no longer counts as installed.
            std::error_code ec;
            fs::remove(link, ec);
            decisions[*key] = true;
        } else {
            decisions[*key] = false;
        }
    }
    return decisions;
}


// Writes the shipped files according to the decisions and keeps the manifest in step. A shipped
// file that cannot be read is passed over and its record stays as it was.
void copy_files(const fs::path& builtin, const fs::path& mods, const std::vector<std::string>& listed,
                const Decisions& decisions, InstallManifest& manifest) {
    for (const std::string& path : listed) {
        if (has_unsafe_segment(path)) continue;
        std::optional<bool> overwrite;
        if (std::optional<std::string> key = mod_key(path)) {
            if (auto it = decisions.find(*key); it != decisions.end()) overwrite = it->second;
        }
        // An empty optional is not equal to false, so undecided mods continue to the merge below.
        if (overwrite == false) continue;
        base::Result<std::string> content = base::read_file(builtin / path);
        if (!content) continue;
        const uint64_t hash = file_hash(*content);
        const fs::path target = mods / path;
        std::error_code ec;
        // Stays empty when the target is missing, and also when it exists but cannot be read.
        std::optional<uint64_t> target_hash;
        if (fs::exists(target, ec)) {
            if (base::Result<std::string> current = base::read_file(target)) target_hash = file_hash(*current);
        }
        bool write = false;
        if (overwrite == true) {
            write = !target_hash || *target_hash != hash;
            // The content already matches, so only the record is brought up to date.
            if (!write) manifest.files[path] = hash;
        } else {
            auto recorded = manifest.files.find(path);
            if (!target_hash) {
                write = recorded == manifest.files.end();  // a recorded file the user deleted stays deleted
            } else if (recorded != manifest.files.end()) {
                // With A recorded and B shipped, a file still holding A is replaced by B. One
                // holding C was edited: it stays, and so does the record of A.
                write = *target_hash == recorded->second && hash != *target_hash;
            } else if (*target_hash == hash) {
                // An identical file without a record is adopted, so that later updates and
                // clean-up treat it as installed.
                manifest.files[path] = hash;
            }
        }
        // The mods folder is one of the data folder's.
        if (write && sys::write_data_file(mods.parent_path(), target, *content)) manifest.files[path] = hash;
    }
}

// Climbs from the folder of a deleted file and removes each empty parent, ending at the mods
// folder itself, at the first folder with content or at the first error.
void remove_empty_folders(fs::path folder, const fs::path& mods) {
    std::error_code ec;
    const fs::path stop = mods.lexically_normal();
    while (!folder.empty() && folder.lexically_normal() != stop && fs::is_empty(folder, ec) && !ec) {
        if (!fs::remove(folder, ec) || ec) break;
        folder = folder.parent_path();
    }
}

void remove_dropped_files(const fs::path& mods, const std::vector<std::string>& listed, InstallManifest& manifest) {
    const std::set<std::string> shipped(listed.begin(), listed.end());
    for (auto it = manifest.files.begin(); it != manifest.files.end();) {
        const auto& [path, recorded] = *it;
        if (shipped.contains(path)) {
            ++it;
            continue;
        }
        // A link can lead outside the mods folder: the clean-up never reads or deletes past one
        // (the mods folder itself may be a link).
        if (!has_unsafe_segment(path) && !fs::path(path).is_absolute() &&
            !base::passes_through_link(mods, base::path_from_utf8(path))) {
            const fs::path target = mods / path;
            base::Result<std::string> content = base::read_file(target);
            std::error_code ec;
            // Only a file that still has its recorded hash is deleted; an edited one stays on disk
            // and becomes the user's own.
            if (content && file_hash(*content) == recorded && fs::remove(target, ec))
                remove_empty_folders(target.parent_path(), mods);
        }
        // The record goes whether or not the file was deleted. erase also ends the life of path
        // and recorded, so neither may be used after it, and it returns the next entry, so this
        // branch must not advance the iterator again.
        it = manifest.files.erase(it);
    }
}

bool same_folder(const fs::path& a, const fs::path& b) {
    // weakly_canonical resolves links and accepts a path whose last parts do not exist yet, as on
    // a first start without a mods folder.
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return std::equal(ca.begin(), ca.end(), cb.begin(), cb.end());
}

}  // namespace

// Accepts what to_text writes: hash, tab, path. Lines without a tab or a valid hash are skipped, a
// repeated path keeps its last hash, and text that is not valid UTF-8 gives an empty manifest.
InstallManifest InstallManifest::parse(std::string_view text) {
    InstallManifest manifest;
    if (!base::is_valid_utf8(text)) return manifest;
    for (std::string_view line : base::split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        std::optional<uint64_t> hash = parse_hash(line.substr(0, tab));
        if (!hash) continue;
        manifest.files[std::string(line.substr(tab + 1))] = *hash;
    }
    return manifest;
}

std::string InstallManifest::to_text() const {
    std::string text;
    for (const auto& [path, hash] : files) text += fmt::format("{:016x}\t{}\n", hash, path);
    return text;
}

uint64_t file_hash(std::string_view content) {
    uint64_t hash = 0xcbf29ce484222325ull;
    // The bytes must be unsigned: a negative char would be sign-extended and flip the upper bits
    // of the hash. The manifest stores these values between runs, so a changed algorithm would
    // make untouched files look edited.
    for (unsigned char byte : content) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// "@morvic/home/a.txt" gives "@morvic/home" and "name/a.txt" gives "name". A file lying directly
// in the root or in an "@" folder belongs to no mod.
std::optional<std::string> mod_key(std::string_view relative_path) {
    const auto segments = base::split(relative_path, '/');
    if (!segments.empty() && segments[0].starts_with("@")) {
        if (segments.size() < 3) return std::nullopt;
        return fmt::format("{}/{}", segments[0], segments[1]);
    }
    if (segments.size() < 2) return std::nullopt;
    return std::string(segments[0]);
}

std::optional<base::SemVer> shipped_version(const fs::path& mod_folder) {
    if (std::optional<std::string> text = top_level_version(base::read_file(mod_folder / "morvic.json"))) {
        // A version in morvic.json that does not parse also falls through to the front matter.
        if (auto version = base::SemVer::parse(base::trim_unicode(*text))) return version;
    }
    return front_matter_version(base::read_file(mod_folder / "morvic.md"));
}

void install_builtin_mods(const fs::path& builtin, const fs::path& mods) {
    // If both paths lead to one folder, the user's own mods would be listed as shipped ones.
    if (same_folder(builtin, mods)) return;
    std::vector<std::string> listed;
    DataDirs::list_files(builtin, "", listed);
    std::sort(listed.begin(), listed.end());
    std::error_code ec;
    fs::create_directories(mods, ec);
    const fs::path manifest_path = mods / kInstallManifestFile;
    InstallManifest manifest = InstallManifest::parse(base::read_file(manifest_path).value_or(""));
    // Has to precede the copying, which needs the finished decisions; the clean-up then works on
    // the manifest the copying has updated.
    const Decisions decisions = decide_per_mod(builtin, mods, listed);
    copy_files(builtin, mods, listed, decisions, manifest);
    remove_dropped_files(mods, listed, manifest);
    // Without the manifest the next start takes every installed file for one the user changed.
    sys::log_outcome("built-in mods", sys::write_data_file(mods.parent_path(), manifest_path, manifest.to_text()));
}

}  // namespace app
