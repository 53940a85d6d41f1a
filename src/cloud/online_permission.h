#pragma once
// Whether a mod may play online now and with which credential, the consents the player gave
// ("online_consents.json" in the saves folder) and the mod grant request. The question it
// leaves is answered by the "Play online?" dialog (cloud/dialogs/online_permission.h).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/cloud_state.h"
#include "protocol/enums.h"
#include "scripting/rooms.h"

namespace cloud {

using scripting::OnlinePermission;
using OnlineConsents = std::map<std::string, std::vector<protocol::Scope>>;

inline constexpr std::string_view kConsentsFile = "online_consents.json";

// The decision for the mod `mod_id` ("@namespace/name", a folder inside `mods`) at the wall
// clock `now` (whole seconds since 1970). May load the consents, start a grant request and
// set the question for the dialog.
OnlinePermission check_online_permission(CloudState& cloud, const std::filesystem::path& mods,
                                         const std::filesystem::path& saves, std::string_view mod_id,
                                         std::int64_t now);
// The same at the system's wall clock.
OnlinePermission check_online_permission(CloudState& cloud, const std::filesystem::path& mods,
                                         const std::filesystem::path& saves, std::string_view mod_id);

// The consents, read from the saves folder on first use only; an unreadable file is empty.
const OnlineConsents& read_online_consents(CloudState& cloud, const std::filesystem::path& saves);

// The grant request's worker body: POST "/mod-grants" for the release and its scopes, the
// grant or the error text sent on `answer`.
void job_mod_grant(sys::OneShotSender<base::Result<protocol::ModGrant>> answer, api::CloudClient client, std::string release,
                   std::vector<protocol::Scope> permissions);

}  // namespace cloud
