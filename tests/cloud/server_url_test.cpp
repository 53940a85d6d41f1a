// Server addresses reduced to an origin: HTTPS anywhere, HTTP only on this device, nothing
// beyond the origin, and the token kept only when the address is accepted.
#include "cloud/api/server_url.h"

#include <gtest/gtest.h>

namespace {

// For texts that cannot be read as a full address: no scheme, no host, a bad port or a malformed
// host.
constexpr const char* kEnter = "Enter a full server URL";
// For addresses that can be read but are not accepted: a foreign scheme, plain HTTP to another
// host, or a path, query, fragment or user name.
constexpr const char* kOrigin =
    "Use an HTTPS server origin, or HTTP on this device or (in development builds) your local network";

}  // namespace

TEST(ServerUrl, TextsBecomeOriginsOrSentences) {
    struct Case {
        const char* text;
        std::string expected;  // the origin, or the sentence
    };
    // Numeric hosts are worked out before the loopback check: 0x7f and octal 0177 are both 127, a
    // short form fills the middle with zeros, and 2130706433 is 127 * 16777216 + 1, so all become
    // 127.0.0.1. A host whose last label is a number must be a valid IPv4 address, which refuses
    // example.123. International names become their xn-- form, also when written with escapes. A
    // bare "?" or "#" is refused even with nothing after it, and so is plain HTTP to "localhost."
    // with its dot.
    const Case cases[] = {
        {"HTTPS://EXAMPLE.test:443/", "https://example.test"},
        {"https://example.test:8443", "https://example.test:8443"},
        {"http://localhost:80", "http://localhost"},
        {"http://localhost:3000/", "http://localhost:3000"},
        {"  https://example.test  ", "https://example.test"},
        {"\thttps://exa\nmple.test/\r\n", "https://example.test"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.255.3.4", "http://127.255.3.4"},
        {"http://127.1", "http://127.0.0.1"},
        {"http://0x7f.1:9", "http://127.0.0.1:9"},
        {"http://0177.0.0.1", "http://127.0.0.1"},
        {"http://2130706433", "http://127.0.0.1"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"http://[0:0:0:0:0:0:0:1]", "http://[::1]"},
        {"https://[2001:DB8::0:1]", "https://[2001:db8::1]"},
        {"https://bücher.example", "https://xn--bcher-kva.example"},
        {"https://B%C3%BCcher.example", "https://xn--bcher-kva.example"},
        {"https://sub.example.test/.", "https://sub.example.test"},
        {"http://192.168.1.10", kOrigin},
        {"http://10.0.0.1", kOrigin},
        {"http://[::2]", kOrigin},
        {"http://[::ffff:127.0.0.1]", kOrigin},
        {"http://localhost.", kOrigin},
        {"http://example.test", kOrigin},
        {"ftp://example.test", kOrigin},
        {"mailto:ops@example.test", kOrigin},
        {"https://example.test/api/v1", kOrigin},
        {"https://example.test/?", kOrigin},
        {"https://example.test?a=1", kOrigin},
        {"https://example.test/#", kOrigin},
        {"https://user@example.test", kOrigin},
        {"https://:secret@example.test", kOrigin},
        {"https://user:pw@example.test", kOrigin},
        {"", kEnter},
        {"   ", kEnter},
        {"https://", kEnter},
        {"example.test", kEnter},
        {"//example.test", kEnter},
        {"https://example.test:99999", kEnter},
        {"https://exa mple.test", kEnter},
        {"https://[::1", kEnter},
        {"https://[1::2::3]", kEnter},
        {"http://256.0.0.1", kEnter},
        {"http://1.2.3.4.5", kEnter},
        {"https://example.123", kEnter},
        {"https://xn--a\xff.test", kEnter},
    };
    for (const Case& c : cases) {
        const auto client = cloud::api::normalize_server_url(c.text, std::nullopt);
        // An origin and a sentence are compared as the same kind of text, so one column holds
        // either outcome.
        EXPECT_EQ(client ? client->server : client.error(), c.expected) << c.text;
        if (client) {
            // Normalizing an accepted origin again must not change it; otherwise one server could
            // appear under two addresses.
            EXPECT_EQ(cloud::api::normalize_server_url(client->server, std::nullopt)->server, client->server) << "settled";
        }
    }
}

TEST(ServerUrl, TheTokenIsKeptOnlyWithAnAcceptedServer) {
    const auto accepted = cloud::api::normalize_server_url("https://example.test/", "tok");
    ASSERT_TRUE(accepted);
    // Compares server and token together, so neither can be lost or swapped unnoticed.
    EXPECT_EQ(*accepted, (cloud::api::CloudClient{"https://example.test", "tok"}));
    EXPECT_EQ(cloud::api::normalize_server_url("https://example.test", "")->token, "") << "an empty token is still one";
    // A refusal carries only the sentence, so the token given with it is not handed back. The two
    // lines cover both kinds of refusal.
    EXPECT_EQ(cloud::api::normalize_server_url("http://example.test", "tok").error(), kOrigin);
    EXPECT_EQ(cloud::api::normalize_server_url("nothing", "tok").error(), kEnter);
}

TEST(ServerUrl, HostNamesNoResolverCouldHoldAreRefused) {
    const std::string label63(63, 'a');
    // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253, the longest
    // name accepted. Adding "c" gives 254 while the last label has only 62, so the total alone
    // refuses it. The label limit is tested apart, with 63 against 64 characters.
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    const std::pair<std::string, bool> cases[] = {
        {label63 + ".test", true},
        {std::string(64, 'a') + ".test", false},
        {name253, true},
        {name253 + "c", false},
        {std::string(100 * 1024, 'a') + ".test", false},
    };
    for (const auto& [host, taken] : cases) {
        const auto client = cloud::api::normalize_server_url("https://" + host, std::nullopt);
        // Names that are too long get the sentence for unreadable addresses. Only the size is
        // printed, as one host is over 100 KiB.
        EXPECT_EQ(client ? client->server : client.error(), taken ? "https://" + host : kEnter) << host.size();
    }
}
