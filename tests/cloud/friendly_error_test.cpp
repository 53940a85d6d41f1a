/*
 * Feeds error texts to friendly_network_error and compares the sentence it returns for the user.
 * The texts sit in one table, and the test relies on the rules being tried in a fixed order, the
 * first match deciding. A text that no rule matches must come back unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/friendly_error.h"

TEST(FriendlyNetworkError, TheFirstMatchingRuleDecides) {
    const std::string denied = "Download failed: storage server denied access (HTTP 403). Please try again later.";
    const std::string not_found = "Download failed: asset file was not found on the server (HTTP 404).";
    const std::string unavailable = "Download failed: storage server is temporarily unavailable. Please try again later.";
    const std::string no_assets = "Download failed: could not download game assets. Check your connection and try again.";
    const std::string unreachable = "Could not reach the server. Check your internet connection and try again.";
    const std::string unexpected = "The server returned an unexpected response (your app or server may need an update).";
    // The codes are looked for anywhere in the text: "HTTP 500 HTTP 404" gives the 404 sentence,
    // so that rule stands before the one for an unavailable server. The asset sentences need the
    // "downloading asset" wording, which is why the uploading case keeps its text despite its 404,
    // and why the reading case falls through to the time-out rule. Matching is case-sensitive, as
    // the lower-case "could not connect" shows.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"downloading asset a.bin: HTTP 403 ", denied},
        {"downloading asset a.bin: HTTP 400 <Code>AccessDenied</Code>", denied},
        // 403 is tested before 404, even when the body names the other code
        {"downloading asset a.bin: HTTP 403 NoSuchKey", denied},
        {"downloading asset a.bin: HTTP 404 ", not_found},
        {"downloading asset a.bin: HTTP 400 NoSuchKey", not_found},
        {"downloading asset a.bin: HTTP 503 ", unavailable},
        {"downloading asset a.bin: HTTP 500 HTTP 404", not_found},
        // the asset rules come before the time-out rule
        {"downloading asset a.bin: Timeout was reached (timed out)", no_assets},
        {"downloading asset a.bin: unsupported address", no_assets},
        {"Could not connect: https://s/api/v1/mods: Couldn't connect to server", unreachable},
        {"Could not connect:", unreachable},
        {"reading asset a.bin: timed out reading response", unreachable},
        {"Invalid server response: expected value at line 1 column 1", unexpected},
        {"Session expired. Sign in again.", "Session expired. Sign in again."},
        {"Asset a.bin failed SHA-256 verification", "Asset a.bin failed SHA-256 verification"},
        {"uploading asset a.bin to R2: HTTP 404", "uploading asset a.bin to R2: HTTP 404"},
        {"could not connect: lower case", "could not connect: lower case"},
        {"", ""},
    };
    // Pass-through cases hold the same text on both sides, so a rule that became too broad shows
    // up here.
    for (const auto& [message, shown] : cases) EXPECT_EQ(cloud::friendly_network_error(message), shown) << message;
}
