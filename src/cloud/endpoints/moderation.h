#pragma once
// The moderators' queue and its actions: decisions on submissions, reports and namespace
// claims, closing disputes, dismissing refused texts, holds and the trusted namespaces; and
// the words and form fields from which the hold and trusted-namespace bodies are made.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/moderation.h"
#include "protocol/release.h"

namespace cloud::endpoints {

// What a moderation action body decides on.
enum class ModerationSubject { Report, Claim };

// GET "/moderation".
base::Result<protocol::ModerationQueue> get_moderation(const api::CloudClient& client);
// POST "/moderation/releases/{release}" from the screens: approve or send back; only 204 or
// null is an answer.
base::Status post_moderation_approval(const api::CloudClient& client, std::string_view release_id,
                                      const protocol::ApproveRequest& body);
// POST "/moderation/releases/{release}" from the command line: any JSON answer is success.
base::Status post_moderation_release(const api::CloudClient& client, std::string_view release_id,
                                     const protocol::ApproveRequest& body);
// POST "/moderation/reports/{report}" or "/moderation/claims/{claim}".
base::Status post_moderation_action(const api::CloudClient& client, ModerationSubject subject, std::string_view id,
                                    const protocol::ModerationAction& body);
// POST "/moderation/disputes/{dispute}" with the body null: closes the dispute.
base::Status post_moderation_dispute_close(const api::CloudClient& client, std::string_view dispute_id);
// POST "/moderation/flags/{flag}" with the body null: dismisses a refused text.
base::Status post_moderation_flag_dismiss(const api::CloudClient& client, int64_t flag_id);
// POST "/moderation/holds": places a hold, or changes the reason and note of one.
base::Result<protocol::HoldView> post_moderation_hold(const api::CloudClient& client,
                                                      const protocol::CreateHoldRequest& body);
// POST "/moderation/holds/{hold}/lift" with the body null.
base::Status post_moderation_hold_lift(const api::CloudClient& client, std::string_view hold_id);
// POST "/moderation/trusted_namespaces"; answers the server's list.
base::Result<std::vector<std::string>> post_trusted_namespaces(const api::CloudClient& client,
                                                               const protocol::TrustedNamespacesRequest& body);

// The trusted-namespaces field as a body: split at every ",", each piece without the white
// space around it and then without its leading "@"s; empty pieces are dropped.
protocol::TrustedNamespacesRequest trusted_namespaces_request(std::string_view field);

// The hold form's body: the target and the note without surrounding white space, a note
// left empty as none. None while the trimmed target is empty.
std::optional<protocol::CreateHoldRequest> hold_form_request(protocol::HoldScope scope, std::string_view target,
                                                             protocol::HoldReason reason, std::string_view note);

// The scope words of `moderate hold`: "version" or "release", "package", "namespace",
// "account" or "user".
base::Result<protocol::HoldScope> hold_scope_word(std::string_view word);
// The reason words of `--reason`: "server" or "server_issue", "contact" or "needs_contact",
// "other".
base::Result<protocol::HoldReason> hold_reason_word(std::string_view word);
// The body of `moderate hold`: the target and the note exactly as typed (an empty note is
// the empty text, no note is none). The reason was read from its word with the other
// arguments, while the kind is only looked at once the moderator is signed in.
base::Result<protocol::CreateHoldRequest> moderate_hold_request(std::string_view scope_word, std::string target,
                                                                protocol::HoldReason reason,
                                                                std::optional<std::string> note);

}  // namespace cloud::endpoints
