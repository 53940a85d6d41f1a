#pragma once
// The Account window: a modal ("cloud_account") opened by CloudState.account_open, whose body
// is its title row with "Done", the tabbed pages (signed in) or the account section (signed
// out), the status line, and the app's version with the notice of a newer client.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/client_release.h"

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// The pages never grow taller than this, whatever the screen.
inline constexpr float kMaxPageHeight = 680;

struct AccountWindowSize {
    float width;       // of the body
    float max_height;  // of its page area
};
// From the screen (GUI points): 1000 points at most signed in, 420 signed out, 36 less than
// the screen but at least 240; and the screen's height less 203, at least 140.
AccountWindowSize account_window_size(float screen_width, float screen_height, bool signed_in);

// Each frame: the window while `state.account_open`. On the frame it opens the sign-in form
// is chosen and, signed out, its username field asks for the keyboard; while a job runs the
// window asks for a frame every 100 ms so the job's result shows without input. `saves` is
// the data folder.
void account_entry(CloudState& state, const std::filesystem::path& saves);

void account_window_body(CloudState& state, const std::filesystem::path& saves, float width, float page_height,
                         bool signed_in, bool& close);
// "Account", "Create an account" or "Sign in" at size 20, a spinner while busy, and "Done"
// against the right edge.
void account_title_row(const CloudState& state, bool signed_in, bool& close);
// The routine texts ("Connected", "Revisions refreshed", "Working…") show no status line.
bool status_line_shown(std::string_view status);
// The status at size 13, at most three rows ending in "…" where cut; the whole on hover.
void status_line(std::string_view status);
// "Morvic {}" with this build's version, then "· {} is available" with "Get it", which opens
// the release's link, when a newer client exists.
void client_update_notice(const std::optional<protocol::ClientRelease>& update);

}  // namespace cloud::ui
