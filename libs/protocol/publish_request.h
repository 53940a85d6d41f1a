/*
 * Bundles a whole ModRelease with the account and the publishing choices of the submission in one
 * JSON record. The visibility, license and tags exist both here and inside release, and nothing
 * keeps the two copies equal, so mind which one is read.
 */
#pragma once
// A limited account's submission waiting for its guardian. The answer body is PublishAnswer.
#include <string>
#include <vector>

#include "protocol/account.h"
#include "protocol/enums.h"
#include "protocol/json.h"
#include "protocol/release.h"

namespace protocol {

struct PublishRequest {
    std::string id;
    std::string project_id;
    ModRelease release;
    Account child;
    Visibility visibility = Visibility::Public;
    std::vector<std::string> groups;
    // license and tags are plain values here but std::optional in ModRelease, so a request has no
    // way to say that they are unset.
    License license = License::PlayOnly;
    ContentTags tags;
    bool operator==(const PublishRequest&) const = default;
};

}  // namespace protocol

template <>
struct protocol::json::RecordTraits<protocol::PublishRequest> {
    using R = PublishRequest;
    static constexpr std::string_view name = "PublishRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("project_id", &R::project_id), required("release", &R::release),
        required("child", &R::child), required("visibility", &R::visibility), required("groups", &R::groups),
        required("license", &R::license), required("tags", &R::tags));
};
