// The account, family and social jobs, and the starters that check their input first.
#include "cloud/account_jobs.h"

#include <fmt/format.h>

#include "cloud/endpoints/collaboration.h"
#include "cloud/endpoints/contacts.h"
#include "cloud/endpoints/call.h"
#include "cloud/job_outcome.h"

namespace cloud {

namespace {

// Saved once the answer was read as its record, whatever it held.
template <typename T>
CloudEvent saved_when_read(const base::Result<T>& answer) {
    return saved_or_failed(endpoints::status_of(answer));
}

// Shared by the loading and both saving jobs. An empty publisher means that the job has nothing to
// say about it.
CloudEvent contacts_event(std::optional<protocol::ContactInfo> publisher, endpoints::NamespaceContacts namespaces) {
    return CloudEvent::Contacts{std::move(publisher), std::move(namespaces)};
}

// `accept` fills both fields of the answer, so accepting also agrees to the sharing rules and
// declining sends false for both.
CloudJob answer_publish_request(std::string request_id, bool accept) {
    return [request_id = std::move(request_id), body = protocol::PublishAnswer{accept, accept}](api::CloudClient client) {
        return saved_when_read(endpoints::post_publish_request_answer(client, request_id, body));
    };
}

}  // namespace

// As in the other jobs with inputs here, the lambda owns them through its captures. The job may
// run after the caller's strings are gone, so nothing in it may refer back to the screen.
CloudJob job_invite_code_action(std::string group_id, std::string invite_id, endpoints::InviteCodeAction action) {
    return [group_id = std::move(group_id), invite_id = std::move(invite_id), action](api::CloudClient client) {
        return saved_when_read(endpoints::post_invite_code_action(client, group_id, invite_id, action));
    };
}

CloudJob job_create_invite_code(std::string group_id, protocol::CreateInviteRequest body) {
    return [group_id = std::move(group_id), body](api::CloudClient client) {
        return saved_when_read(endpoints::post_group_invite_code(client, group_id, body));
    };
}

CloudJob job_group_role(std::string group_id, protocol::GroupMemberRequest body) {
    return [group_id = std::move(group_id), body = std::move(body)](api::CloudClient client) {
        return saved_when_read(endpoints::post_group_role(client, group_id, body));
    };
}

CloudJob job_answer_publish_request(std::string request_id) { return answer_publish_request(std::move(request_id), true); }

CloudJob job_answer_publish_request_2(std::string request_id) {
    return answer_publish_request(std::move(request_id), false);
}

CloudJob job_save_publisher_contact(protocol::ContactInfo body) {
    // The return type is spelled out because the branches return different types,
    // CloudEvent::Failed and CloudEvent, from which a lambda cannot deduce one.
    return [body = std::move(body)](api::CloudClient client) -> CloudEvent {
        auto saved = endpoints::post_publisher_contact(client, body);
        // If the save itself fails, the second request is not sent.
        if (!saved) return CloudEvent::Failed{std::move(saved.error())};
        // The contact is saved either way: namespace contacts that cannot be read are left out.
        auto namespaces = endpoints::get_namespace_contact(client);
        return contacts_event(std::move(*saved), namespaces ? std::move(*namespaces) : endpoints::NamespaceContacts{});
    };
}

CloudJob job_family_online(std::string child, protocol::SetOnlineRequest body) {
    return [child = std::move(child), body](api::CloudClient client) {
        return saved_when_read(endpoints::post_family_online(client, child, body));
    };
}

CloudJob job_family_release(std::string child) {
    return [child = std::move(child)](api::CloudClient client) { return saved_when_read(endpoints::post_family_release(client, child)); };
}

CloudJob job_add_child(protocol::AddChildRequest body) {
    return [body = std::move(body)](api::CloudClient client) { return saved_when_read(endpoints::post_family(client, body)); };
}

CloudJob job_make_group(protocol::NameRequest body) {
    return [body = std::move(body)](api::CloudClient client) { return saved_when_read(endpoints::post_groups(client, body)); };
}

// One job serves three requests: `action` selects between answering, inviting and removing, and
// the body has the same type for each.
CloudJob job_group_user(std::string group_id, endpoints::GroupUserAction action, protocol::GroupAnswerRequest body) {
    return [group_id = std::move(group_id), action, body = std::move(body)](api::CloudClient client) {
        return saved_when_read(endpoints::post_group_user(client, group_id, action, body));
    };
}

// Shares its endpoint function and body type with job_ask_friend(); only the FriendChange value
// tells removing from asking.
CloudJob job_remove_friend(protocol::AddFriendRequest body) {
    return [body = std::move(body)](api::CloudClient client) {
        return saved_when_read(endpoints::post_friends(client, endpoints::FriendChange::Remove, body));
    };
}

CloudJob job_answer_friend(protocol::FriendAnswerRequest body) {
    return [body = std::move(body)](api::CloudClient client) { return saved_when_read(endpoints::post_friends_answer(client, body)); };
}

CloudJob job_ask_friend(protocol::AddFriendRequest body) {
    return [body = std::move(body)](api::CloudClient client) {
        return saved_when_read(endpoints::post_friends(client, endpoints::FriendChange::Ask, body));
    };
}

// Reports a plain Saved, whereas job_block() uses the same endpoint function but answers with a
// notice naming the player.
CloudJob job_unblock(protocol::BlockRequest body) {
    return [body = std::move(body)](api::CloudClient client) {
        return saved_when_read(endpoints::post_blocks(client, endpoints::BlockChange::Unblock, body));
    };
}

// Stricter than job_save_publisher_contact(): nothing has been saved here that would be worth
// reporting alone, so both reads must succeed before a Contacts event is made.
CloudJob job_load_contacts() {
    return [](api::CloudClient client) -> CloudEvent {
        auto publisher = endpoints::get_publisher_contact(client);
        if (!publisher) return CloudEvent::Failed{std::move(publisher.error())};
        // The handler refers to the local `publisher` and moves its value out, so it must run
        // before event_of() returns and no more than once.
        return event_of(endpoints::get_namespace_contact(client), [&](endpoints::NamespaceContacts namespaces) {
            return contacts_event(std::move(*publisher), std::move(namespaces));
        });
    };
}

CloudJob job_save_namespace_contact(protocol::NamespaceContactRequest body) {
    return [body = std::move(body)](api::CloudClient client) {
        return event_of(endpoints::post_namespace_contact(client, body), [&](protocol::ContactInfo contact) {
            // The answer is only the contact, so the namespace it belongs to is taken from the
            // request. The result is a single entry, not the full set of namespaces.
            return contacts_event(std::nullopt, endpoints::NamespaceContacts{{body.namespace_, std::move(contact)}});
        });
    };
}

CloudJob job_family_content(std::string child, protocol::ContentSettings body) {
    return [child = std::move(child), body = std::move(body)](api::CloudClient client) {
        return saved_when_read(endpoints::post_family_content(client, child, body));
    };
}

CloudJob job_join_group(protocol::JoinGroupRequest body) {
    return [body = std::move(body)](api::CloudClient client) {
        return event_of(endpoints::post_groups_join(client, body),
                        [](protocol::JoinGroupResult result) { return CloudEvent::JoinedGroup{std::move(result)}; });
    };
}

CloudJob job_block(protocol::BlockRequest body) {
    return [body = std::move(body)](api::CloudClient client) {
        // The accounts in the answer are ignored; the notice uses the name that was sent, so
        // "player1" gives "Blocked @player1". The captured body outlives the handler because it
        // belongs to the running job.
        return event_of(endpoints::post_blocks(client, endpoints::BlockChange::Block, body), [&](const std::vector<protocol::Account>&) {
            return CloudEvent::Notice{fmt::format("Blocked @{}", body.username)};
        });
    };
}

// The text is checked before any request: if no join request can be made from it, the reason goes
// into `status` and no job starts.
void CloudState::join_group(std::string_view text) {
    auto body = endpoints::join_group_request(text);
    if (!body) {
        status = std::move(body.error());
        return;
    }
    start_job(job_join_group(std::move(*body)));
}

void CloudState::block_player(std::string username) {
    // Does nothing, and shows no message, while signed out.
    if (!account) return;
    start_job(job_block(protocol::BlockRequest{std::move(username)}));
}

// The job gets copies of both arguments, because the name and the settings are still needed
// afterwards for the local family list.
JobStart CloudState::change_child_content(std::string child, protocol::ContentSettings settings) {
    const JobStart started = start_job(job_family_content(child, settings));
    // The local copy shows only what the server is about to get.
    if (started == JobStart::Dropped) return started;
    // Reached for every start result except Dropped, and before the server has answered. Expects
    // one member per username, since the settings are moved into the match. A name that is not in
    // the list changes nothing locally.
    for (protocol::FamilyMember& member : family)
        if (member.account.username == child) member.content = std::move(settings);
    return started;
}

void load_contacts_when_due(CloudState& state) {
    // While another job is running this returns without setting the flag, so the load is tried
    // again at the next draw and not lost. The same goes for being signed out.
    if (!state.account || state.job || state.contacts_loaded) return;
    // Set first: a server that cannot be used shows its error once instead of every frame.
    state.contacts_loaded = true;
    state.start_background_job(job_load_contacts());
}

}  // namespace cloud
