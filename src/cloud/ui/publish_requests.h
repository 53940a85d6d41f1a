#pragma once
// The guardian's box for one publish request of a looked-after account: what it asks to
// share and how it is rated, a way to install and try the mod first, the tick that it
// follows the sharing rules (one tick for every box) and the two answers.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/cloud_state.h"
#include "protocol/publish_request.h"

namespace cloud::ui {

// "@{child}: {mod} {version} ({to whom})" and "{licence} · violence {} · scary {}".
std::string publish_request_line(const protocol::PublishRequest& request);
std::string publish_request_ratings(const protocol::PublishRequest& request);

// The two lines and the action row.
void publish_request_block(const protocol::PublishRequest& request, const std::optional<std::filesystem::path>& mods,
                           bool busy, CloudState& cloud);
// "Try it" (only with a mods folder), "It follows the sharing rules", "Submit" and "Decline".
void publish_request_row(const std::optional<std::filesystem::path>& mods, bool busy, CloudState& cloud,
                         std::string_view request_id, std::string_view project_id, std::string_view release_id);

}  // namespace cloud::ui
