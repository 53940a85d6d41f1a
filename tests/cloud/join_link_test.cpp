#include "cloud/join_link.h"

#include <gtest/gtest.h>

using cloud::JoinLink;
using cloud::parse_join_link;

TEST(JoinLink, RecognisesAppAndWebLinks) {
    struct Case {
        const char* text;
        std::optional<JoinLink> expected;
    };
    const Case cases[] = {
        {"morvic://join/ABCD-1234?server=https%3A%2F%2Fplay.example", JoinLink{"ABCD1234", "https://play.example"}},
        {"  morvic://join?code=abcd1234  ", JoinLink{"ABCD1234", std::nullopt}},
        {"morvic://JOIN/ABCD1234/", JoinLink{"ABCD1234", std::nullopt}},
        {"https://play.example/join/ABCD-1234", JoinLink{"ABCD1234", "https://play.example"}},
        {"https://Play.Example:8443/join/ABCD1234", JoinLink{"ABCD1234", "https://play.example:8443"}},
        {"https://play.example:443/join/ABCD1234", JoinLink{"ABCD1234", "https://play.example"}},
        {"https://play.example/join?code=ABCD1234&server=http://other:9", JoinLink{"ABCD1234", "http://other:9"}},
        {"http://h/join?code=+ABCD1234+&server=+", JoinLink{"ABCD1234", "http://h"}},
        {"https://play.example/groups/join/ABCD1234", std::nullopt},
        {"ftp://play.example/join/ABCD1234", std::nullopt},
        {"morvic://join/AB-C", std::nullopt},
        {"morvic://join", std::nullopt},
        {"https://play.example/join", std::nullopt},
        {"not a link", std::nullopt},
        {"mods", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_join_link(c.text), c.expected) << c.text;
}

TEST(JoinLink, PendingLinksQueueInOrder) {
    while (cloud::take_pending_join_link()) {
    }
    EXPECT_TRUE(cloud::set_pending_join_link("morvic://join/AAAA1111"));
    EXPECT_FALSE(cloud::set_pending_join_link("--verbose"));
    EXPECT_TRUE(cloud::set_pending_join_link("morvic://join/BBBB2222"));
    EXPECT_EQ(cloud::take_pending_join_link()->code, "AAAA1111");
    EXPECT_EQ(cloud::take_pending_join_link()->code, "BBBB2222");
    EXPECT_FALSE(cloud::take_pending_join_link());
}
