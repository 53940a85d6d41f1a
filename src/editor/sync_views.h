#pragma once
// What the sync-status panel of the cloud screens embeds for mods: one mod's dependencies
// with the versions its lock pins, and the list of changed mods with the button that
// submits them all. Both start their server work through the cloud state's one-job rule.
#include <cstddef>
#include <filesystem>
#include <span>

namespace cloud {
struct CloudState;
}  // namespace cloud
namespace cloud::publish {
struct ChangedMod;
struct LocalMod;
}  // namespace cloud::publish

namespace editor {

// "{name} {requirement} → {locked version or "unresolved"}" per dependency of the manifest,
// then "Resolve" and "Update within requirements"; a manifest that can't be read shows its
// error in red instead, with no buttons.
void dependencies_view(const cloud::publish::LocalMod& mod, cloud::CloudState& cloud);

// A row per changed mod (its sync glyph, name and status text), then, while `count` is not
// zero, the button that submits every changed mod of the mods folder `mods`.
void changed_mods_list(std::span<const cloud::ChangedMod> mods, std::size_t count, cloud::CloudState& cloud,
                       const std::filesystem::path& mods_folder);

}  // namespace editor
