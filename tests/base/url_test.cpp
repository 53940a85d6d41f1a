#include "base/url.h"

#include <gtest/gtest.h>

TEST(Url, TakesApartAbsoluteUrls) {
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
    EXPECT_EQ(base::parse_form_query("a=1+2&b=%41%zz&&c"),
              (std::vector<std::pair<std::string, std::string>>{{"a", "1 2"}, {"b", "A%zz"}, {"c", ""}}));
}

TEST(Url, PathSegmentsKeepEveryReservedByteInside) {
    EXPECT_EQ(base::percent_encode_segment("abc-XYZ_09~"), "abc-XYZ_09~");
    EXPECT_EQ(base::percent_encode_segment("a/b?c#d"), "a%2Fb%3Fc%23d");
    EXPECT_EQ(base::percent_encode_segment(".."), "%2E%2E") << "no dot segment for the client to resolve";
    EXPECT_EQ(base::percent_encode_segment("é %"), "%C3%A9%20%25");
    EXPECT_EQ(base::percent_decode(base::percent_encode_segment("x/../y?#")), "x/../y?#");
}
