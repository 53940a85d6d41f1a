/*
 * Describes a publish token and, separately, the answer that carries its text. NamespaceTokenInfo
 * has no member for the token itself, so it can be listed without revealing it;
 * CreatedNamespaceToken wraps one such record together with the token.
 */
#pragma once
// Publish tokens of a namespace, for the command line. The create body is
// NamespaceTokenRequest; a new token is shown once and stored nowhere.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/json.h"

namespace protocol {

struct NamespaceTokenInfo {
    std::string id;
    std::string namespace_;
    std::string label;
    int64_t created_at = 0;
    // Expiry and revoked are independent: a token can be unexpired and still revoked, so code
    // looking for a usable one must test both.
    std::optional<int64_t> expires_at;
    std::optional<int64_t> last_used_at;
    bool revoked = false;
    bool operator==(const NamespaceTokenInfo&) const = default;
};

struct CreatedNamespaceToken {
    NamespaceTokenInfo info;
    std::string token;
    bool operator==(const CreatedNamespaceToken&) const = default;
};

}  // namespace protocol

namespace protocol::json {

// The member ends in an underscore because namespace is a C++ keyword; the JSON key is plain
// "namespace".
template <>
struct RecordTraits<NamespaceTokenInfo> {
    using R = NamespaceTokenInfo;
    static constexpr std::string_view name = "NamespaceTokenInfo";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("namespace", &R::namespace_), required("label", &R::label),
        required("created_at", &R::created_at), optional_default("expires_at", &R::expires_at),
        optional_default("last_used_at", &R::last_used_at), required("revoked", &R::revoked));
};

template <>
struct RecordTraits<CreatedNamespaceToken> {
    static constexpr std::string_view name = "CreatedNamespaceToken";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("info", &CreatedNamespaceToken::info),
                                                   required("token", &CreatedNamespaceToken::token));
};

}  // namespace protocol::json
