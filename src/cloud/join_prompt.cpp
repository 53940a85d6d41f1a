#include "cloud/join_prompt.h"

#include <fmt/format.h>

#include "cloud/api/server_url.h"
#include "protocol/invite.h"

namespace cloud::ui {

void join_group_prompt(CloudState& state, JoinLink link) {
    state.account_open = true;
    // What the window says next answers the link the user followed.
    state.asked_in_form = true;
    // A kept session counts as signed in while it is being confirmed: its server stays, or
    // its late answer would be applied to another server's state.
    const bool signed_in = state.account || state.token;
    const bool server_stays = signed_in || state.device_lock;
    if (link.server) {
        auto client = api::normalize_server_url(*link.server, std::nullopt);
        if (!client) {
            state.account_tab = kAccountTab;
            state.status = std::move(client.error());
            return;
        }
        // A code is a group's on its own server: another server never gets it.
        if (server_stays && client->server != state.server) {
            state.account_tab = kAccountTab;
            state.status = fmt::format("This join link is for another server, {}: sign in there to join", client->server);
            return;
        }
        if (!server_stays) {
            state.switch_server(std::move(client->server));
            state.server_editor_open = true;  // shows the address the user is about to sign in to
        }
    }
    state.invite_code = protocol::format_invite_code(link.code);
    if (state.account) {
        state.account_tab = kGroupsTab;
        state.join_group(link.code);
        return;
    }
    state.account_tab = kAccountTab;
    state.status = fmt::format("Sign in to join group with code {}", state.invite_code);
    state.pending_invite_code = std::move(link.code);
}

}  // namespace cloud::ui
