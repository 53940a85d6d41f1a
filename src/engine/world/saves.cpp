#include "engine/world/saves.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "base/files.h"
#include "base/sha256.h"
#include "base/text.h"
#include "engine/world/cloud_saves.h"
#include "engine/world/world.h"
#include "sys/data_files.h"
#include "sys/log.h"

namespace engine::world {

namespace fs = std::filesystem;

namespace {

// The app's own files in the saves folder, which an older save name must never reach.
constexpr std::array<std::string_view, 9> kAppFileNames{
    "ai", "cloud", "window", "always_on", "ui_memory", "text_size", "current_experience", "recent_experiences", "keys"};

// What the file of a mod without a name is called.
constexpr std::string_view kUnnamedSave = "_unnamed";
// The longest stem whose save file and its temporary (".txt.tmp") fit in a file name's 255 bytes.
constexpr std::size_t kSaveStemBytes = 255 - std::string_view(".txt.tmp").size();

struct StemEscape {
    char character;
    std::string_view code;
};
constexpr std::array<StemEscape, 3> kStemEscapes{{{'~', "7e"}, {'/', "2f"}, {'\\', "5c"}}};

// The save file's name without ".txt", read back by mod_of_save_file. A name with neither '~'
// nor '\' keeps the plain form saves always had, '/' written as '~'. Any other begins with '~',
// which no plain form does, and writes '~', '/' and '\' as "~7e", "~2f" and "~5c", so that it
// reads back one way only. One that would pass kSaveStemBytes keeps its start, cut between
// characters, and ends in "~h" and the SHA-256 of the whole name: no other stem holds "~h".
std::string save_file_stem(std::string_view mod) {
    if (mod.empty()) return std::string(kUnnamedSave);
    const bool plain = mod.find_first_of("~\\") == std::string_view::npos && !mod.starts_with('/') &&
                       mod != kUnnamedSave && mod.size() <= kSaveStemBytes;
    if (plain) {
        std::string stem(mod);
        std::ranges::replace(stem, '/', '~');
        return stem;
    }
    constexpr std::size_t kHashBytes = 2 + 64;
    std::string stem = "~";
    std::size_t cut = stem.size();  // the longest start of whole characters that leaves room for the hash
    for (std::size_t at = 0; at < mod.size(); ++at) {
        const auto escaped = std::ranges::find(kStemEscapes, mod[at], &StemEscape::character);
        if (escaped == kStemEscapes.end()) stem += mod[at];
        else stem += fmt::format("~{}", escaped->code);
        const bool whole = at + 1 == mod.size() || !base::is_utf8_continuation(mod[at + 1]);
        if (whole && stem.size() + kHashBytes <= kSaveStemBytes) cut = stem.size();
    }
    if (stem.size() <= kSaveStemBytes) return stem;
    stem.resize(cut);
    return stem + "~h" + base::sha256_hex(mod);
}

}  // namespace

fs::path mod_save_path(const fs::path& saves, std::string_view mod) {
    return saves / "mods" / base::path_from_utf8(save_file_stem(mod) + ".txt");
}

std::optional<std::string> mod_of_save_file(const fs::path& file) {
    if (file.extension() != ".txt") return std::nullopt;
    const std::string stem = base::path_to_utf8(file.stem());
    std::string mod;
    if (!stem.starts_with('~')) {
        mod = stem;
        std::ranges::replace(mod, '~', '/');
    } else {
        for (std::size_t at = 1; at < stem.size(); ++at) {
            if (stem[at] != '~') {
                mod += stem[at];
                continue;
            }
            const std::string_view code = std::string_view(stem).substr(at + 1, 2);
            const auto escaped = std::ranges::find(kStemEscapes, code, &StemEscape::code);
            if (escaped == kStemEscapes.end()) return std::nullopt;
            mod += escaped->character;
            at += 2;
        }
    }
    // The unnamed save, a stem cut short and any name the app would not have written read as no mod.
    if (save_file_stem(mod) != stem) return std::nullopt;
    return mod;
}

fs::path World::save_path() const { return mod_save_path(folders.saves, current_mod_name); }

std::optional<fs::path> World::legacy_save_path() const {
    if (current_mod_name.empty() || std::ranges::find(kAppFileNames, current_mod_name) != kAppFileNames.end())
        return std::nullopt;
    return folders.saves / base::path_from_utf8(fmt::format("{}.txt", current_mod_name));
}

std::string escape_save_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescape_save_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) break;  // a lone backslash at the end is dropped
        const char c = text[i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

SavePairs read_save_file(const fs::path& saves, const fs::path& path) {
    const auto bytes = sys::read_data_file(saves.parent_path(), path, kSaveLimit);
    if (!bytes || !base::is_valid_utf8(*bytes)) return {};
    SavePairs out;
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        out.emplace_back(unescape_save_text(line.substr(0, tab)), unescape_save_text(line.substr(tab + 1)));
    }
    return out;
}

std::size_t save_line_bytes(std::string_view key, std::string_view value) {
    const auto escaped = [](std::string_view text) {
        std::size_t n = text.size();
        for (char c : text) n += c == '\\' || c == '\t' || c == '\n' || c == '\r';
        return n;
    };
    return escaped(key) + escaped(value) + 2;
}

std::string save_file_text(const SavePairs& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) out += fmt::format("{}\t{}\n", escape_save_text(key), escape_save_text(value));
    return out;
}

base::Status write_save_file(const fs::path& saves, const fs::path& path, std::string_view text) {
    TRY_VOID(sys::check_data_path(saves.parent_path(), path));
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    fs::path temporary = path;
    temporary.replace_extension("txt.tmp");
    // A temporary that cannot be written (a full disk) fails the save: writing over the
    // target then would cut the previous save short and lose it.
    if (auto written = base::write_file_direct(temporary, text); !written) {
        fs::remove(temporary, error);
        return written;
    }
    fs::rename(temporary, path, error);
    if (!error) return {};
    // Only a failed rename falls back to writing in place; the whole text fitted just now.
    fs::remove(temporary, error);
    return base::write_file_direct(path, text);
}

// Each changed file once; the script went on either way, so a failed write is its mod's
// problem in the log, and the file keeps its previous text.
void World::write_open_saves() {
    if (open_saves.empty()) return;
    std::vector<OpenSave> written = std::exchange(open_saves, {});
    for (const OpenSave& open : written) {
        if (open.changed.empty()) continue;
        if (const auto status = write_save_file(folders.saves, open.path, save_file_text(open.entries)); !status) {
            sys::log_problem(fmt::format("mod {}", open.mod), fmt::format("save failed: {}", status.error()));
            continue;
        }
        if (open.mod.empty()) continue;
        mark_saves_changed(folders.saves, open.mod, open.changed);
        app_flags.save_written = true;
    }
    open_saves_lock = {};
}

}  // namespace engine::world
