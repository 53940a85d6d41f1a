#pragma once
// What the editor tells the Account & Sharing window about the mod it shows.
#include <cstdint>
#include <filesystem>
#include <string>

#include "cloud/publish/local_mod.h"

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

// The mod as the publishing side sees it: the tabs' hash tells one loaded state from another.
inline publish::LocalMod local_mod(const ActiveModSummary& active) {
    return {active.name, active.folder, active.script, active.is_folder, active.unsaved, active.tabs_hash};
}

}  // namespace cloud
