#pragma once
// The one cloud request the picture cache makes before the full API client exists: a
// project revision's cover picture, with the process-wide session (server and token) it is
// sent with and a counter that moves whenever a new session is published.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

struct CoverAnswer {
    enum class Kind { Bytes, NoCover, Failed };
    Kind kind = Kind::Failed;
    std::vector<std::uint8_t> bytes;  // for Bytes: never empty, at most kMaxCoverBytes
};

inline constexpr std::size_t kMaxCoverBytes = 4 * 1024 * 1024;
inline constexpr long kCoverTimeoutSeconds = 10;

// GET {server}/api/v1/projects/{project}/revisions/{revision}/cover with the bearer token.
// Blocking; a 404 or an empty body is NoCover, any other status (redirects too) or a
// transport error is Failed. Nothing is logged.
CoverAnswer fetch_revision_cover(std::string_view project_id, std::string_view revision_id);

// Publishes the server (without trailing "/") and token that cover requests use, and moves
// the session generation on by one.
void set_shared_session(std::string_view server, std::optional<std::string> token);
std::uint64_t session_generation();

}  // namespace cloud
