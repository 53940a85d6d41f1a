/*
 * Sends the moderators' decisions and turns their input into request bodies. Two routes lead to a
 * hold: the form goes through hold_form_request, which trims its fields, and the command goes
 * through the word readers and moderate_hold_request, which keeps the text as given. Both end in a
 * CreateHoldRequest for post_moderation_hold. Where a call returns a Status, the answer type it
 * names still decides which answers count as success.
 */
#include "cloud/endpoints/moderation.h"

#include <fmt/format.h>

#include "base/text.h"
#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::path_with;
using endpoints::status_of;
using protocol::HoldReason;
using protocol::HoldScope;

base::Result<protocol::ModerationQueue> get_moderation(const api::CloudClient& client) {
    return api::api_get<protocol::ModerationQueue>(client, "/moderation");
}

base::Status post_moderation_approval(const api::CloudClient& client, std::string_view release_id,
                                      const protocol::ApproveRequest& body) {
    // Nothing as the answer type is what makes this stricter than post_moderation_release, which
    // posts the same body to the same path but reads AnyValue. Swapping the types would change
    // which answers each caller sees as failures.
    return status_of(api::api_post<protocol::Nothing>(client, path_with("/moderation/releases/{}", release_id), body));
}

base::Status post_moderation_release(const api::CloudClient& client, std::string_view release_id,
                                     const protocol::ApproveRequest& body) {
    return status_of(api::api_post<protocol::AnyValue>(client, path_with("/moderation/releases/{}", release_id), body));
}

base::Status post_moderation_action(const api::CloudClient& client, ModerationSubject subject, std::string_view id,
                                    const protocol::ModerationAction& body) {
    // Report and claim ids share one parameter, so the subject alone decides which collection the
    // id is looked up in.
    const std::string_view pattern = subject == ModerationSubject::Report ? "/moderation/reports/{}" : "/moderation/claims/{}";
    return status_of(api::api_post<protocol::Nothing>(client, path_with(pattern, id), body));
}

base::Status post_moderation_dispute_close(const api::CloudClient& client, std::string_view dispute_id) {
    return status_of(api::post_empty(client, path_with("/moderation/disputes/{}", dispute_id)));
}

base::Status post_moderation_flag_dismiss(const api::CloudClient& client, int64_t flag_id) {
    // The flag id is a number while path_with is given text for its placeholder, hence the
    // formatting first. The temporary string lives until the whole call has finished.
    return status_of(api::post_empty(client, path_with("/moderation/flags/{}", fmt::format("{}", flag_id))));
}

base::Result<protocol::HoldView> post_moderation_hold(const api::CloudClient& client,
                                                      const protocol::CreateHoldRequest& body) {
    return api::api_post<protocol::HoldView>(client, "/moderation/holds", body);
}

base::Status post_moderation_hold_lift(const api::CloudClient& client, std::string_view hold_id) {
    // The two types do different work: Nothing is the body, sent as null, and AnyValue is the
    // answer, so JSON content in the reply does not turn a lifted hold into an error.
    return status_of(api::api_post<protocol::AnyValue>(client, path_with("/moderation/holds/{}/lift", hold_id), protocol::Nothing{}));
}

base::Result<std::vector<std::string>> post_trusted_namespaces(const api::CloudClient& client,
                                                               const protocol::TrustedNamespacesRequest& body) {
    return api::api_post<std::vector<std::string>>(client, "/moderation/trusted_namespaces", body);
}

protocol::TrustedNamespacesRequest trusted_namespaces_request(std::string_view field) {
    // Invalid UTF-8 is dealt with before splitting, so the Unicode trim works on valid text. The
    // result needs a name because the loop works on views.
    const std::string text = base::to_valid_utf8(field);
    protocol::TrustedNamespacesRequest request;
    for (std::string_view piece : base::split(text, ',')) {
        // Trimming comes first so that an "@" behind spaces becomes the first character and can be
        // removed. " @@foo, ,bar" gives "foo" and "bar"; order and duplicates stay as typed.
        piece = base::trim_unicode(piece);
        while (piece.starts_with('@')) piece.remove_prefix(1);
        // Tested last because a piece such as "@" only becomes empty once its sign is gone. A
        // blank field therefore gives a request with an empty list, not an error.
        if (!piece.empty()) request.namespaces.emplace_back(piece);
    }
    return request;
}

std::optional<protocol::CreateHoldRequest> hold_form_request(HoldScope scope, std::string_view target,
                                                             HoldReason reason, std::string_view note) {
    // These two strings own the text that the trimmed views below point into, so they must stay
    // alive until the request has copied it.
    const std::string valid_target = base::to_valid_utf8(target);
    const std::string valid_note = base::to_valid_utf8(note);
    const std::string_view trimmed_target = base::trim_unicode(valid_target);
    const std::string_view trimmed_note = base::trim_unicode(valid_note);
    // The check follows the trim, so a target of spaces alone counts as empty and no request is
    // made.
    if (trimmed_target.empty()) return std::nullopt;
    std::optional<std::string> kept_note;
    // A blank note stays nullopt instead of becoming an empty string, which the request would
    // carry as a note.
    if (!trimmed_note.empty()) kept_note.emplace(trimmed_note);
    return protocol::CreateHoldRequest{scope, std::string(trimmed_target), reason, std::move(kept_note)};
}

// Words are matched exactly, including case, so "Package" is refused. The error names one word per
// scope and leaves out the synonyms "release" and "user".
base::Result<HoldScope> hold_scope_word(std::string_view word) {
    if (word == "version" || word == "release") return HoldScope::Release;
    if (word == "package") return HoldScope::Package;
    if (word == "namespace") return HoldScope::Namespace;
    if (word == "account" || word == "user") return HoldScope::Account;
    return base::fail(fmt::format("unknown scope '{}' (expected version, package, namespace or account)", word));
}

base::Result<HoldReason> hold_reason_word(std::string_view word) {
    if (word == "server" || word == "server_issue") return HoldReason::ServerIssue;
    if (word == "contact" || word == "needs_contact") return HoldReason::NeedsContact;
    if (word == "other") return HoldReason::Other;
    return base::fail(fmt::format("unknown --reason '{}' (expected server, contact or other)", word));
}

base::Result<protocol::CreateHoldRequest> moderate_hold_request(std::string_view scope_word, std::string target,
                                                                HoldReason reason, std::optional<std::string> note) {
    // TRY returns the error of an unknown scope word at once, before target and note are moved
    // into a body. Unlike in hold_form_request, a target of "foo " keeps its space.
    const HoldScope scope = TRY(hold_scope_word(scope_word));
    return protocol::CreateHoldRequest{scope, std::move(target), reason, std::move(note)};
}

}  // namespace cloud::endpoints
