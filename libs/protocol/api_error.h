#pragma once
// The body of a failed API call, and the server's health.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/invite.h"
#include "protocol/json.h"

namespace protocol {

struct ApiError {
    std::string error;  // shown to the user unchanged
    bool operator==(const ApiError&) const = default;
};

// The protocol this client speaks.
inline constexpr uint32_t protocol_version = 24;

struct Health {
    std::string status;
    uint32_t protocol_version = 0;
    std::vector<std::string> trusted_namespaces = default_trusted_namespaces();
    bool operator==(const Health&) const = default;
};

// The failure text of an answer with HTTP status `status` (400 or above): the server's own
// `error` when the first 4096 bytes of the body are one ApiError document, otherwise
// "Server returned HTTP {}". A body cut short by the limit is never read as an error.
std::string api_failure_text(int status, std::string_view body);

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<ApiError> {
    static constexpr std::string_view name = "ApiError";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("error", &ApiError::error));
};

template <>
struct RecordTraits<Health> {
    using R = Health;
    static constexpr std::string_view name = "Health";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("status", &R::status), required("protocol_version", &R::protocol_version),
                        defaulted("trusted_namespaces", &R::trusted_namespaces));
};

}  // namespace protocol::json
