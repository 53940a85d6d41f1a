/*
 * Builds the moderation jobs as callables that own their request data and receive a client when
 * they run. A job posts its change, and then_load_queue either turns the failed status into Failed
 * or fetches the queue as the Moderation event. decide and close choose the endpoint for a button,
 * from an enum and from a variant. Sending a report stands apart: it ends in a notice and loads no
 * queue.
 */
#include "cloud/moderation_jobs.h"

#include <utility>

#include "cloud/endpoints/call.h"
#include "cloud/endpoints/discovery.h"
#include "cloud/endpoints/moderation.h"
#include "cloud/job_outcome.h"
#include "scripting/trusted_namespaces.h"

namespace cloud {
namespace {

CloudEvent load_queue(const api::CloudClient& client) {
    return event_of(endpoints::get_moderation(client),
                    [](protocol::ModerationQueue queue) { return CloudEvent::Moderation{std::move(queue)}; });
}

// The reload after a change, made only once the change went through.
CloudEvent then_load_queue(const base::Status& change, const api::CloudClient& client) {
    // Returning here spares a pointless GET and keeps the change's own error text, which a
    // successful reload would otherwise hide.
    if (!change) return CloudEvent::Failed{change.error()};
    return load_queue(client);
}

base::Status decide(const api::CloudClient& client, ModerationDecision decision, std::string_view id) {
    // Both helpers capture `id` by reference, which is fine only because they are called before
    // decide returns.
    const auto on_report = [&](const char* action) {
        return endpoints::post_moderation_action(client, endpoints::ModerationSubject::Report, id, protocol::ModerationAction{action});
    };
    const auto on_claim = [&](const char* action) {
        return endpoints::post_moderation_action(client, endpoints::ModerationSubject::Claim, id, protocol::ModerationAction{action});
    };
    switch (decision) {
        case ModerationDecision::ApproveRelease: return endpoints::post_moderation_approval(client, id, {true});
        case ModerationDecision::SendBackRelease: return endpoints::post_moderation_approval(client, id, {false});
        case ModerationDecision::WithdrawReport: return on_report("withdraw");
        case ModerationDecision::DismissReport: return on_report("dismiss");
        case ModerationDecision::ApproveClaim: return on_claim("approve");
        case ModerationDecision::RejectClaim: return on_claim("reject");
        case ModerationDecision::SuspendClaim: return on_claim("suspend");
        case ModerationDecision::RestoreClaim: return on_claim("restore");
        // Posts the same action as RejectClaim, so the two decisions differ only on this side of
        // the request.
        case ModerationDecision::RemoveClaim: return on_claim("reject");
    }
    // The switch has no default, which lets a compiler warn when a new enumerator lacks a case.
    // Getting here is undefined behaviour, so a number cast to ModerationDecision must be one of
    // its enumerators.
    std::unreachable();
}

// Picks the endpoint by the type held in the variant, since a flag's id is a number while the
// others are strings. A further alternative in ModerationClosing will not compile until Post has
// an overload for it.
base::Status close(const api::CloudClient& client, const ModerationClosing& closing) {
    struct Post {
        const api::CloudClient& client;
        base::Status operator()(const LiftHold& hold) const { return endpoints::post_moderation_hold_lift(client, hold.id); }
        base::Status operator()(const CloseDispute& dispute) const {
            return endpoints::post_moderation_dispute_close(client, dispute.id);
        }
        base::Status operator()(const DismissFlag& flag) const { return endpoints::post_moderation_flag_dismiss(client, flag.id); }
    };
    return std::visit(Post{client}, closing);
}

}  // namespace

CloudJob job_report(protocol::CreateReportRequest body) {
    return [body = std::move(body)](api::CloudClient client) -> CloudEvent {
        if (auto sent = endpoints::post_report(client, body); !sent) return CloudEvent::Failed{sent.error()};
        return CloudEvent::Notice{std::string(kReportThanksText)};
    };
}

CloudJob job_moderation_action(ModerationDecision decision, std::string id) {
    return [decision, id = std::move(id)](api::CloudClient client) {
        // The POST is an argument, so it has finished before then_load_queue looks at its status
        // and decides about the reload.
        return then_load_queue(decide(client, decision, id), client);
    };
}

CloudJob job_moderation_plain_action(ModerationClosing closing) {
    return [closing = std::move(closing)](api::CloudClient client) { return then_load_queue(close(client, closing), client); };
}

CloudJob job_trusted_namespaces(protocol::TrustedNamespacesRequest body) {
    return [body = std::move(body)](api::CloudClient client) -> CloudEvent {
        auto stored = endpoints::post_trusted_namespaces(client, body);
        // A failed POST leaves the process's list as it was; only an answer from the server
        // replaces it.
        if (!stored) return CloudEvent::Failed{std::move(stored.error())};
        scripting::set_trusted_namespaces(*stored);
        return load_queue(client);
    };
}

CloudJob job_load_moderation() {
    return [](api::CloudClient client) { return load_queue(client); };
}

CloudJob job_hold(protocol::CreateHoldRequest body) {
    return [body = std::move(body)](api::CloudClient client) {
        // then_load_queue wants a bare status, so status_of reduces the returned hold to whether
        // it succeeded.
        return then_load_queue(endpoints::status_of(endpoints::post_moderation_hold(client, body)), client);
    };
}

}  // namespace cloud
