#pragma once
// The "Play online?" dialog: asked once for a mod installed from the server that wants to use
// rooms with permissions not consented to yet. "Allow" keeps the consent in
// "online_consents.json" and asks the server for the mod's grant, the credential it plays
// with; "Don't allow" refuses the mod for the rest of the run. The same step collects the
// answer of the grant request.
#include <filesystem>
#include <string_view>
#include <vector>

#include "cloud/cloud_state.h"

namespace cloud::dialogs {

inline constexpr std::string_view kOnlinePermissionDialogId = "mod_online_permission";

enum class OnlineAnswer { None, Allow, DontAllow };

// Once per frame: the grant's answer, then the dialog while a question waits, then the answer.
void mod_online_permission(CloudState& cloud, const std::filesystem::path& saves);

// What the player is told a scope lets the mod do.
std::string_view scope_line(protocol::Scope scope);
// The heading, what the mod wants, and as whom it plays ("you" while signed out).
void online_permission_body(const OnlineQuestion& question, std::string_view account_name);
void online_permission_buttons(OnlineAnswer& answer);

// The steps behind the dialog's parts, each also run on its own.
// Takes the grant request's answer without waiting: a grant is kept for its release, an error
// is remembered for it and shown in the status.
void receive_mod_grant(CloudState& cloud);
// "Allow": the question's scopes join its project's consents (first-allowed order, no
// duplicates), the file is written whole and the grant is asked for.
void allow_online(CloudState& cloud, const std::filesystem::path& saves);
// "Don't allow": the release stays refused for the rest of the run; nothing is written.
void decline_online(CloudState& cloud);

}  // namespace cloud::dialogs
