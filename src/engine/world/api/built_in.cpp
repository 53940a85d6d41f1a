/*
 * Carries out the requests that reach outside the World: text for the clipboard, new mod scripts
 * and opening a folder. Names are checked as plain text first, and only then joined to the mods
 * folder taken from the lent World. Refusals come back as false, and open_folder also logs the
 * reason for its own.
 */
#include "engine/world/api/built_in.h"

#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/files.h"
#include "engine/world/script_access.h"
#include "sys/log.h"
#include "sys/open_folder.h"

namespace engine::world::api {

namespace fs = std::filesystem;

namespace {

// name = 1*(ALPHA / DIGIT / "_" / "-")
bool creatable_name(std::string_view name) {
    // The empty check is needed because all_of is true for an empty range. With no dot or slash
    // allowed, the joined path stays directly inside the mods folder.
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// A name that stays inside the mods folder: no "..", colon or backslash, and a slash only as
// in "@" namespace "/" rest, the rest holding no further slash.
bool openable_name(std::string_view name) {
    if (name.find("..") != std::string_view::npos || name.find_first_of(":\\") != std::string_view::npos) return false;
    const size_t slash = name.find('/');
    if (slash == std::string_view::npos) return true;
    // The slash must come after "@" and at least one more character: "@a/" and "@a/b" pass, while
    // "@/b", "a/b" and "@a/b/c" do not.
    return name.starts_with('@') && slash > 1 && name.find('/', slash + 1) == std::string_view::npos;
}

// Whether the file-system information of the path can be read (a broken link counts).
bool present(const fs::path& path) {
    std::error_code error;
    // The type is tested first so that the call has filled in `error` by the time it is read. A
    // status that cannot be read counts as not present.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

void copy_text(std::string_view text) {
    with_world([&](World& world) { world.clipboard_request = std::string(text); });
}

bool create_mod(std::string_view name, std::string_view contents) {
    if (!creatable_name(name)) return false;
    std::string author;
    fs::path target;
    const bool written = with_world([&](const World& world) {
        const fs::path& mods = world.folders.mods;
        const std::string file = std::string(name) + ".rn";
        const fs::path single = mods / file, folder = mods / std::string(name);
        // Each place a script of this mod could sit is checked, so a new "foo.rn" is refused while
        // "foo/mod.rn" or "foo/foo.rn" exists.
        if (present(single) || present(folder / "mod.rn") || present(folder / file)) return false;
        target = is_folder(folder) ? folder / file : single;
        // Copied out while the World is lent, because the log line is written after the borrow has
        // ended.
        author = world.current_mod_name;
        return bool(base::write_file_new(target, contents));
    });
    if (!written) return false;
    std::error_code error;
    const fs::path shown = fs::absolute(target, error);
    sys::log_info(fmt::format("[{}] created {}", author, base::path_to_utf8(error ? target : shown)));
    return true;
}

fs::path mod_folder(std::string_view name) {
    return with_world([&](const World& world) {
        const fs::path joined = world.folders.mods / base::path_from_utf8(name);
        return is_folder(joined) ? joined : world.folders.mods;
    });
}

bool open_folder(std::string_view name) {
    const auto refuse = [&](std::string_view why) {
        sys::log_info(fmt::format("open_folder: {} {}", sys::log_name(name), why));
        return false;
    };
    // This has to precede the join in mod_folder, since appending a rooted path such as "/x" would
    // replace the mods folder.
    if (!openable_name(name)) return refuse("is no name of a mod in the mods folder");
    const fs::path folder = mod_folder(name);
    // An unknown mod name has already fallen back to the mods folder, so this refuses when that
    // folder itself is missing.
    if (!is_folder(folder)) return refuse("has no folder to show");
    // The system's opener logs why it failed.
    return sys::open_folder(base::path_to_utf8(folder));
}

}  // namespace engine::world::api
