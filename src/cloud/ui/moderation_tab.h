#pragma once
// The Moderation tab: the queue the server last returned (submissions, holds, reports,
// claims, disputes, refused-text flags), the hold form, the trusted namespaces and the
// experiences featured on the home screen. It keeps nothing of its own between frames.
#include <filesystem>
#include <optional>

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// Nothing unless the signed-in account is a moderator. `mods` is the app's mods folder,
// where "Try it" installs a submitted release; none hides that button.
void moderation_tab(CloudState& cloud, const std::optional<std::filesystem::path>& mods);
// The explanation line and "Refresh", which loads the queue.
void moderation_overview(bool busy, CloudState& cloud);

}  // namespace cloud::ui
