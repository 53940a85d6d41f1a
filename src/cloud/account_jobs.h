#pragma once
// The jobs of the account, family and social screens: each made from the screen's inputs as a
// CloudJob for CloudState::start_job, one or two requests, one event. Ids go into the paths
// as given (the endpoint functions escape them).
#include <string>

#include "cloud/cloud_state.h"
#include "cloud/endpoints/groups.h"
#include "cloud/endpoints/social.h"
#include "protocol/contacts.h"
#include "protocol/family.h"
#include "protocol/friends.h"
#include "protocol/group_requests.h"
#include "protocol/requests.h"

namespace cloud {

// POST "/groups/{group}/invites/{invite}/roll" or ".../revoke" with {}: Saved.
CloudJob job_invite_code_action(std::string group_id, std::string invite_id, endpoints::InviteCodeAction action);
// POST "/groups/{group}/invites": Saved.
CloudJob job_create_invite_code(std::string group_id, protocol::CreateInviteRequest body);
// POST "/groups/{group}/role": Saved.
CloudJob job_group_role(std::string group_id, protocol::GroupMemberRequest body);
// POST "/publish-requests/{request}/answer" accepting under the sharing rules: Saved.
CloudJob job_answer_publish_request(std::string request_id);
// The same request declining: Saved.
CloudJob job_answer_publish_request_2(std::string request_id);
// POST "/contacts/publisher", then GET "/contacts/namespace" (its failure read as no
// namespace contacts): Contacts.
CloudJob job_save_publisher_contact(protocol::ContactInfo body);
// POST "/family/{child}/online": Saved.
CloudJob job_family_online(std::string child, protocol::SetOnlineRequest body);
// POST "/family/{child}/release" with null: Saved.
CloudJob job_family_release(std::string child);
// POST "/family": Saved.
CloudJob job_add_child(protocol::AddChildRequest body);
// POST "/groups": Saved.
CloudJob job_make_group(protocol::NameRequest body);
// POST "/groups/{group}/answer", ".../invite" or ".../remove": Saved.
CloudJob job_group_user(std::string group_id, endpoints::GroupUserAction action, protocol::GroupAnswerRequest body);
// POST "/friends/remove": Saved.
CloudJob job_remove_friend(protocol::AddFriendRequest body);
// POST "/friends/answer": Saved.
CloudJob job_answer_friend(protocol::FriendAnswerRequest body);
// POST "/friends": Saved.
CloudJob job_ask_friend(protocol::AddFriendRequest body);
// POST "/blocks/remove": Saved.
CloudJob job_unblock(protocol::BlockRequest body);
// GET "/contacts/publisher", then GET "/contacts/namespace"; either failing fails: Contacts.
CloudJob job_load_contacts();
// POST "/contacts/namespace": Contacts with that one namespace and no publisher.
CloudJob job_save_namespace_contact(protocol::NamespaceContactRequest body);
// POST "/family/{child}/content" with the whole settings: Saved.
CloudJob job_family_content(std::string child, protocol::ContentSettings body);
// POST "/groups/join" with the normalised code: JoinedGroup.
CloudJob job_join_group(protocol::JoinGroupRequest body);
// POST "/blocks": Notice "Blocked @{username}".
CloudJob job_block(protocol::BlockRequest body);

// What the Account screen does each time it is drawn: starts the contacts' load as a
// background job once per session, while signed in and idle.
void load_contacts_when_due(CloudState& state);

}  // namespace cloud
