#pragma once
// What a looked-after account may play: by content ratings and three content flags, or only
// what family and friends made plus the experiences its guardian approved by name. The panel
// edits a copy of the child's settings; the member's section sends a changed copy at once.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "cloud/cloud_state.h"
#include "protocol/family.h"

namespace cloud::ui {

// Draws the controls over `settings`. `pending` holds each child's typed approve entry
// between frames; the panel starts no request.
void content_filters(protocol::ContentSettings& settings, std::string_view child, bool busy,
                     std::map<std::string, std::string, std::less<>>& pending);
// Whether "Approve" may add `typed` (trimmed) to `approved`.
bool can_approve(std::string_view typed, const std::vector<std::string>& approved);
// The member's "What they can play" section and the send of what changed in it: nothing
// while busy (the stored values show again), otherwise the whole settings through the
// cloud state, which keeps them only when the job started or waits.
void member_content(CloudState& cloud, const protocol::FamilyMember& member, bool busy);

}  // namespace cloud::ui
