#pragma once
// Installing the built-in mods shipped beside the executable into the data folder's mods
// folder, keeping what the user changed. `.installed` remembers the hash of every file as it
// was installed, which is how an untouched file is told from a user's edit.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/semver.h"

namespace app {

inline constexpr const char* kInstallManifestFile = ".installed";

struct InstallManifest {
    std::map<std::string, uint64_t> files;  // relative path -> hash as installed

    static InstallManifest parse(std::string_view text);
    std::string to_text() const;
};

// 64-bit FNV-1a of the whole content.
uint64_t file_hash(std::string_view content);

// The mod folder a built-in file belongs to ("@morvic/home" or "name"), if any.
std::optional<std::string> mod_key(std::string_view relative_path);

// The version a built-in mod ships with: morvic.json's "version", else the "version" line of
// its morvic.md front matter.
std::optional<base::SemVer> shipped_version(const std::filesystem::path& mod_folder);

// Merges `builtin` into `mods` as described in the header comment; every failure skips only
// the file or folder concerned.
void install_builtin_mods(const std::filesystem::path& builtin, const std::filesystem::path& mods);

}  // namespace app
