/*
 * Checks how URLs are split into parts and normalised, and how form queries and path segments are
 * decoded and encoded. Parsing yields an optional, empty for an invalid URL; its host and port are
 * optional in turn. The host table is the densest part: it fixes which spellings become IPv4, IPv6
 * or domain hosts, and which make the whole URL invalid.
 */
#include "base/url.h"

#include <gtest/gtest.h>

TEST(Url, TakesApartAbsoluteUrls) {
    // Outer spaces are dropped, scheme and host are lowercased, and the path is resolved: "."
    // vanishes and ".." removes "b", leaving /a/c.
    auto u = base::parse_url("  HTTPS://User:pw@Example.COM:8080/a/./b/../c?x=1#top ");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->host, "example.com");
    EXPECT_EQ(u->port, 8080);
    EXPECT_EQ(u->path, "/a/c");
    EXPECT_EQ(u->query, "x=1");
    EXPECT_EQ(u->fragment, "top");

    EXPECT_EQ(base::parse_url("http://h\\a\\b")->path, "/a/b") << "backslashes in special URLs";
    EXPECT_EQ(base::parse_url("http://h")->path, "/");
    EXPECT_EQ(base::parse_url("http://h:80/")->port, std::nullopt) << "default port";
    EXPECT_EQ(base::parse_url("morvic://Join/X")->host, "Join") << "opaque host keeps its case";
    EXPECT_EQ(base::parse_url("mailto:a@b")->path, "a@b");
    for (const char* bad : {"", "no scheme", "1http://h", "http://", "http://h:99999/", "http://h:8x/", "http://a b/"})
        EXPECT_FALSE(base::parse_url(bad)) << bad;
}

TEST(Url, FormQueryDecoding) {
    // '+' becomes a space, %41 becomes 'A', the malformed %zz stays as it is, the empty piece
    // between the two '&' is skipped, and a name without '=' gets an empty value.
    EXPECT_EQ(base::parse_form_query("a=1+2&b=%41%zz&&c"),
              (std::vector<std::pair<std::string, std::string>>{{"a", "1 2"}, {"b", "A%zz"}, {"c", ""}}));
}

TEST(Url, PathSegmentsKeepEveryReservedByteInside) {
    EXPECT_EQ(base::percent_encode_segment("abc-XYZ_09~"), "abc-XYZ_09~");
    EXPECT_EQ(base::percent_encode_segment("a/b?c#d"), "a%2Fb%3Fc%23d");
    // Dots are left alone in ordinary segments but encoded when they make up a dot segment.
    EXPECT_EQ(base::percent_encode_segment(".."), "%2E%2E") << "no dot segment for the client to resolve";
    EXPECT_EQ(base::percent_encode_segment("é %"), "%C3%A9%20%25");
    EXPECT_EQ(base::percent_decode(base::percent_encode_segment("x/../y?#")), "x/../y?#");
}

TEST(Url, UserInfoIsRecorded) {
    const auto both = base::parse_url("https://ada:s3:cr@t@example.test/");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->username, "ada");
    EXPECT_EQ(both->password, "s3:cr@t") << "the first colon ends the name, the last @ the user info";
    EXPECT_EQ(both->host, "example.test");
    EXPECT_EQ(base::parse_url("https://:pw@example.test")->password, "pw");
    EXPECT_EQ(base::parse_url("https://ada@example.test")->username, "ada");
    EXPECT_EQ(base::parse_url("https://example.test")->username, "");
}

TEST(Url, HostsAreReadAsBrowsersReadThem) {
    using Kind = base::Url::HostKind;
    struct Case {
        const char* text;
        std::optional<std::string> host;  // none: the URL is invalid
        Kind kind = Kind::domain;
    };
    const Case cases[] = {
        {"http://Example.TEST", "example.test"},
        {"http://127.1", "127.0.0.1", Kind::ipv4},
        {"http://0x7F.0.0.1", "127.0.0.1", Kind::ipv4},
        {"http://0177.1", "127.0.0.1", Kind::ipv4},
        {"http://3232235777", "192.168.1.1", Kind::ipv4},
        {"http://1.2.3.4.", "1.2.3.4", Kind::ipv4},
        {"http://0x", "0.0.0.0", Kind::ipv4},
        {"http://1.2.3.256", std::nullopt},
        {"http://1.2.65536", std::nullopt},
        {"http://09.1", std::nullopt},
        {"http://a.1", std::nullopt},
        {"http://1.a", "1.a"},
        {"http://[::1]", "[::1]", Kind::ipv6},
        {"http://[0:0::0:1]", "[::1]", Kind::ipv6},
        {"http://[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]", Kind::ipv6},
        {"http://[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]", Kind::ipv6},
        {"http://[::FFFF:192.168.0.1]", "[::ffff:c0a8:1]", Kind::ipv6},
        {"http://[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]", Kind::ipv6},
        {"http://[1:2:3:4:5:6:7:8:9]", std::nullopt},
        {"http://[1::2::3]", std::nullopt},
        {"http://[::1.2.3]", std::nullopt},
        {"http://[g::]", std::nullopt},
        {"http://[::1", std::nullopt},
        {"http://münchen.example", "xn--mnchen-3ya.example"},
        {"http://M%C3%BCnchen.example", "xn--mnchen-3ya.example"},
        {"http://\xff.example", std::nullopt},
        {"http://a%20b", std::nullopt},
        {"http://a%00b", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto url = base::parse_url(c.text);
        // An invalid URL is mapped to nullopt, so one comparison covers both good and refused
        // hosts.
        EXPECT_EQ(url ? url->host : std::nullopt, c.host) << c.text;
        if (url && c.host) {
            EXPECT_EQ(url->host_kind, c.kind) << c.text;
        }
    }
    EXPECT_EQ(base::parse_url("morvic://Join/X")->host_kind, base::Url::HostKind::opaque);
}
