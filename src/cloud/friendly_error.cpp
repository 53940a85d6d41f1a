/*
 * Picks a readable sentence for a raw error text by looking for known beginnings and fragments,
 * the first match winning. The asset beginnings come from fetch_asset, which also quotes the start
 * of the storage server's answer.
 */
#include "cloud/friendly_error.h"

#include <string_view>

namespace cloud {

std::string friendly_network_error(std::string message) {
    const std::string_view text = message;
    const auto has = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
    // The order matters: an asset failure can also mention a time-out.
    if (text.starts_with("downloading asset ")) {
        // The error code can stand in the quoted answer body, so either the status or the code is
        // enough.
        if (has("HTTP 403") || has("AccessDenied"))
            return "Download failed: storage server denied access (HTTP 403). Please try again later.";
        if (has("HTTP 404") || has("NoSuchKey")) return "Download failed: asset file was not found on the server (HTTP 404).";
        // Matches the first digit only, so 500, 502 and 503 all end here.
        if (has("HTTP 5")) return "Download failed: storage server is temporarily unavailable. Please try again later.";
        return "Download failed: could not download game assets. Check your connection and try again.";
    }
    if (text.starts_with("Could not connect:") || has("timed out"))
        return "Could not reach the server. Check your internet connection and try again.";
    if (text.starts_with("Invalid server response:"))
        return "The server returned an unexpected response (your app or server may need an update).";
    return message;
}

}  // namespace cloud
