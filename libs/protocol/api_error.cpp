/*
 * Picks the message shown for a failed API call, falling back to the HTTP status when the body
 * gives none.
 */
#include "protocol/api_error.h"

#include <fmt/format.h>

namespace protocol {

std::string api_failure_text(int status, std::string_view body) {
    constexpr size_t read_limit = 4096;
    if (auto error = from_json<ApiError>(body.substr(0, read_limit))) return std::move(error->error);
    return fmt::format("Server returned HTTP {}", status);
}

}  // namespace protocol
