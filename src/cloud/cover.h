#pragma once
// Cover pictures of project revisions for mod screens, downloaded on the picture threads with
// the process-wide shared session (server and token) that the client state and the editor
// publish, and the counter that tells the picture code the published pair has changed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

struct CoverFetch {
    enum Kind { Image, NoCover, Failed };
    Kind kind = Failed;
    std::vector<std::uint8_t> bytes;  // for Image: never empty, at most kMaxCoverBytes
};

inline constexpr std::size_t kMaxCoverBytes = 4 * 1024 * 1024;
inline constexpr long kCoverTimeoutSeconds = 10;

// GET {server}/api/v1/projects/{project}/revisions/{revision}/cover with the shared session's
// bearer token, each id as one escaped path segment. Blocks for up to 10 seconds. Nothing
// published, an empty id, no answer, or a refusal other than 404 is Failed; 404 or an empty
// body is NoCover; a longer body is cut at 4 MiB. Nothing is logged.
CoverFetch fetch_revision_cover(std::string_view project_id, std::string_view revision_id);

// Publishes the pair when it differs from the one held (the server compared once normalised)
// and then moves the counter on by one; a server that normalize_server_url refuses changes
// nothing. Cheap enough for every frame.
void set_shared_session(std::string_view server, std::optional<std::string> token);
std::uint64_t session_generation();

}  // namespace cloud
