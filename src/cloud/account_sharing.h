#pragma once
// What the Account & Sharing window is told about the mod the editor shows, and the window's
// entry point. The window itself comes with the sharing screens; until then it draws nothing
// and asks for no file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cloud/cloud_state.h"

namespace cloud {

// The mod of the editor's active tab and the state of that mod's open tabs.
struct ActiveModSummary {
    std::string name;
    std::filesystem::path folder, script;
    bool is_folder = false, on = false, loaded = false;
    std::uint64_t tabs_hash = 0;  // changes whenever a tab of the mod is opened, saved or edited
    bool unsaved = false;         // some tab of the mod has unsaved edits
    bool operator==(const ActiveModSummary&) const = default;
};

namespace ui {
// Draws the window while the cloud state asks for it; a path the editor is to open.
inline std::optional<std::filesystem::path> account_sharing_window(CloudState& cloud,
                                                                   const std::filesystem::path& saves,
                                                                   const std::optional<ActiveModSummary>& active) {
    (void)cloud, (void)saves, (void)active;
    return std::nullopt;
}
}  // namespace ui

}  // namespace cloud
