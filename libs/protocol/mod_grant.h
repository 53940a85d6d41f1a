#pragma once
// The server's time-limited permission for one release to use its online scopes, with the
// credential its room connection presents. Held in memory only; the token is never logged.
// The request body is ModGrantRequest.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/enums.h"
#include "protocol/json.h"
#include "protocol/release.h"

namespace protocol {

struct ModGrantInfo {
    std::string id;
    ModAttribution mod_release;
    std::vector<Scope> permissions;
    std::optional<std::string> room_id;
    int64_t expires_at = 0;  // whole seconds since 1970-01-01 UTC
    bool revoked = false;

    // A grant is used only while it is not withdrawn and more than two minutes remain, so
    // that a connection made with it does not fail moments later.
    bool usable_at(int64_t now) const { return !revoked && expires_at - now > 120; }
    bool operator==(const ModGrantInfo&) const = default;
};

struct ModGrant {
    std::string token;
    ModGrantInfo grant;
    bool operator==(const ModGrant&) const = default;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<ModGrantInfo> {
    using R = ModGrantInfo;
    static constexpr std::string_view name = "ModGrantInfo";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("mod_release", &R::mod_release), required("permissions", &R::permissions),
        optional("room_id", &R::room_id), required("expires_at", &R::expires_at), required("revoked", &R::revoked));
};

template <>
struct RecordTraits<ModGrant> {
    static constexpr std::string_view name = "ModGrant";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("token", &ModGrant::token), required("grant", &ModGrant::grant));
};

}  // namespace protocol::json
