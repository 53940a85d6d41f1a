#include "cloud/join_prompt.h"

#include <fmt/format.h>

#include "protocol/invite.h"

namespace cloud::ui {

void join_group_prompt(CloudState& state, JoinLink link) {
    state.invite_code = protocol::format_invite_code(link.code);
    state.account_open = true;
    if (link.server && !state.account && !state.device_lock) state.switch_server(std::move(*link.server));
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
