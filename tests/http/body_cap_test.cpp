// A body cap chosen from the status: reaching it is no failure, a body that breaks off after
// the head is an answer with the reason, and a head that never ends is no answer.
#include <gtest/gtest.h>

#include "http/perform.h"
#include "loopback_server.h"
#include "raw_http_server.h"

// One request object serves every step below, so the cap and the time limit set at the start stay
// in force while the method and address change.
TEST(HttpBodyCap, TheCapFollowsTheStatusAndABrokenBodyIsStillAnAnswer) {
    LoopbackServer server;
    server.server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(100, 'a'), "text/plain");
    });
    server.server().Get("/refused", [](const httplib::Request&, httplib::Response& response) {
        response.status = 403;
        response.set_content(std::string(100, 'e'), "text/plain");
    });
    // Answers with the Content-Length header it received, so the client can read in the body what
    // it sent itself.
    server.server().Post("/empty", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_header_value("Content-Length"), "text/plain");
    });
    server.start();

    http::Request request;
    request.total_limit = std::chrono::seconds(10);
    // The cap is chosen from the status: 100 bytes below 400, 10 bytes from 400 up.
    request.body_cap = [](long status) { return status >= 400 ? std::size_t(10) : std::size_t(100); };
    struct Case {
        const char* path;
        long status;
        std::size_t kept;
        bool capped;
    };
    // Both bodies are 100 bytes. Under /ok the body exactly fills its cap and does not count as
    // capped; under /refused only 10 bytes are kept and capped is set. Neither sets broken_off.
    for (const Case& c : {Case{"/ok", 200, 100, false}, Case{"/refused", 403, 10, true}}) {
        request.url = server.url() + c.path;
        const auto answer = http::perform(request);
        ASSERT_TRUE(answer) << answer.error().reason;
        EXPECT_EQ(answer->status, c.status) << c.path;
        EXPECT_EQ(answer->body.size(), c.kept) << c.path;
        EXPECT_EQ(answer->capped, c.capped) << c.path;
        EXPECT_EQ(answer->broken_off, "") << c.path;
    }

    request.method = "POST";
    request.url = server.url() + "/empty";
    const auto empty = http::perform(request);
    ASSERT_TRUE(empty) << empty.error().reason;
    EXPECT_EQ(empty->body, "0") << "a POST without a body says so";

    // The head promises 10 bytes but only 3 follow, so the answer keeps "abc" and gives a reason
    // in broken_off.
    RawHttpServer broken("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    request.method = "GET";
    request.url = broken.url();
    const auto cut = http::perform(request);
    ASSERT_TRUE(cut) << cut.error().reason;
    EXPECT_EQ(cut->body, "abc");
    EXPECT_FALSE(cut->broken_off.empty());

    // The blank line that would close the head is missing, so even the 200 in the status line does
    // not make this an answer.
    RawHttpServer endless_head("HTTP/1.1 200 OK\r\nX-A: 1\r\n");
    request.url = endless_head.url();
    EXPECT_FALSE(http::perform(request)) << "a head that never ends is no answer";
}
