/*
 * Checks how join links are read and how they wait to be used. parse_join_link turns an app or web
 * link into a code and an optional server, or into nothing. The pending functions keep accepted
 * links in a queue shared by the whole process, so a test that uses it has to empty it first.
 */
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
    // Drains whatever is already waiting; otherwise the first take below could return a foreign
    // link.
    while (cloud::take_pending_join_link()) {
    }
    EXPECT_TRUE(cloud::set_pending_join_link("morvic://join/AAAA1111"));
    // A refused text must not take a place in the queue, so BBBB2222 comes straight after
    // AAAA1111.
    EXPECT_FALSE(cloud::set_pending_join_link("--verbose"));
    EXPECT_TRUE(cloud::set_pending_join_link("morvic://join/BBBB2222"));
    EXPECT_EQ(cloud::take_pending_join_link()->code, "AAAA1111");
    EXPECT_EQ(cloud::take_pending_join_link()->code, "BBBB2222");
    EXPECT_FALSE(cloud::take_pending_join_link());
}

TEST(JoinLink, MalformedLinksGiveNoLinkOrADecodedOne) {
    // The server follows a parameter of 1 << 20 = 1,048,576 characters and must still be found.
    const std::string huge_query = "morvic://join/ABCD1234?" + std::string(1 << 20, 'q') + "&server=https%3A%2F%2Fh";
    EXPECT_EQ(parse_join_link(huge_query), (JoinLink{"ABCD1234", "https://h"}));
    const std::string huge_code = "https://h/join?code=" + std::string(1 << 20, '%');
    EXPECT_FALSE(parse_join_link(huge_code)) << "escapes that decode to nothing leave no code";
    // Covers foreign schemes, broken escapes, bytes that are not UTF-8, an unclosed IPv6 bracket
    // and an app link without its slashes.
    for (const char* text : {"javascript://join/ABCD1234", "file:///join/ABCD1234", "data:join/ABCD1234",
                             "morvic://join/%zz%", "https://h/join?code=%E0%A4%A", "https://[::1/join/ABCD1234",
                             "morvic://join/\xff\xfe", "morvic:join"})
        EXPECT_FALSE(parse_join_link(text)) << text;
    // %2D and %2d both give a dash and %32 gives "2", so the code reads AB-CD-1234 before the
    // dashes are dropped.
    EXPECT_EQ(parse_join_link("https://h/join?code=AB%2DCD%2d1%3234"), (JoinLink{"ABCD1234", "https://h"}));
}
