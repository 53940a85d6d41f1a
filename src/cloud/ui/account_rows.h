#pragma once
// The rows of the account and server section, each drawn once per frame from the cloud state
// and acting in the frame it is clicked: the signed-in line with its actions and the "⋯"
// menu's server and session panel, the kept-session row, the password and guardian unlock
// rows of a locked device, and the server row with its recent-server rows. Server work is a
// job of the cloud state; no row waits for one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/cloud_state.h"

namespace cloud::ui {

// "Signed in as @{}" (hover: "On {}" with the server), then the line's actions flush right.
void signed_in_line(std::string_view username, std::string_view server, bool locked, bool busy, CloudState& cloud);
// The signed-in line's right end: "Sign out" (not on a locked device; disabled while busy)
// and the "⋯" menu ("Account options") holding the server and session panel.
void account_line_actions(bool locked, bool busy, CloudState& cloud, std::string_view server);
// "Server: {}" and, on a device without a lock, "Disconnect on this device", which forgets
// the session here without telling the server and closes the menu.
void server_session_panel(std::string_view server, bool locked, bool busy, CloudState& cloud);

// A kept session the server has not confirmed: "Retry now" and "Sign out on this device".
void device_signed_in_row(bool busy, CloudState& cloud, const std::filesystem::path& saves);
// "Password" and a masked field over `password`, at most 280 points wide.
void password_row(std::string& password);
// The "Guardian PIN" field and "Unlock" (enabled while busy too): the PIN lifts the lock.
void guardian_unlock(CloudState& cloud, const std::filesystem::path& saves);

// "Server: {}" and, when not busy, "Change" (opens the address editor) or "Done" (takes the
// typed address; the editor stays open when it is refused).
void server_row(CloudState& cloud, bool busy, const std::filesystem::path& saves);
// "Use {}" (into `use`) and "Forget" (into `forget`) for one recent server.
void recent_server_row(bool busy, const std::string& entry, std::optional<std::string>& use,
                       std::optional<std::string>& forget);

}  // namespace cloud::ui
