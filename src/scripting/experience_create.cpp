// A new experience folder made from the built-in templates.
#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/files.h"
#include "base/text.h"
#include "protocol/names.h"
#include "scripting/experiences.h"

namespace scripting {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMorvicMdTemplate =
    "---\n"
    "title: {}\n"
    "# The mods that run with this one: bare names are your own, @morvic/... the built-ins.\n"
    "mods:\n"
    "# A picture for the home screen, in this folder (16:9 looks best).\n"
    "# image: cover.png\n"
    "---\n"
    "What it is, in a sentence or two. Shown on the home screen.\n";

constexpr std::string_view kModRn =
    "// This experience's own mod: what it shows and does. The mods in morvic.md run\n"
    "// alongside it.\n"
    "\n"
    "pub fn init() {\n"
    "    #{}\n"
    "}\n"
    "\n"
    "pub fn update(dt, state) {\n"
    "}\n";

bool is_folder_part(std::string_view part) {
    return !part.empty() && std::ranges::all_of(part, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The folder part of an allowed name ("racer" for both "racer" and "@arcade/racer"), or
// nothing for a name that may not be made.
std::optional<std::string_view> folder_part(std::string_view name) {
    if (!name.starts_with('@')) return is_folder_part(name) ? std::optional(name) : std::nullopt;
    const size_t slash = name.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view space = name.substr(1, slash - 1);
    const std::string_view folder = name.substr(slash + 1);
    if (!protocol::is_valid_name(space) || space == "morvic" || !is_folder_part(folder)) return std::nullopt;
    return folder;
}

// Any entry counts, even a link to nothing.
bool is_taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

bool create_experience(const fs::path& mods, std::string_view name, std::string_view title) {
    const auto folder_name = folder_part(name);
    if (!folder_name) return false;
    const fs::path folder = mods / base::path_from_utf8(name);
    if (is_taken(folder) || is_taken(mods / base::path_from_utf8(fmt::format("{}.rn", name)))) return false;
    // A line break would start a front-matter line of the caller's making, such as "mods: *".
    std::string valid_title = base::to_valid_utf8(title);
    std::ranges::replace_if(valid_title, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    std::string_view shown = base::trim_unicode(valid_title);
    if (shown.empty()) shown = *folder_name;
    // Made exclusively: a folder that appeared since the check is somebody else's.
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (ec || !fs::create_directory(folder, ec) || ec) return false;
    if (base::write_file_atomic(folder / "morvic.md", fmt::format(kMorvicMdTemplate, shown)) &&
        base::write_file_atomic(folder / "mod.rn", kModRn))
        return true;
    // The folder is ours alone: a half-made one would only block the name on the next try.
    fs::remove_all(folder, ec);
    return false;
}

}  // namespace scripting
