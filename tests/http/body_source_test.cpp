// A request body read from a source while it is sent: every piece arrives in order and whole,
// and a source that cannot read ends the request as a failure, never as a short success.
#include <gtest/gtest.h>

#include "http/perform.h"
#include "loopback_server.h"

TEST(HttpBodySource, PiecesArriveWholeAndAFailingSourceEndsTheRequest) {
    LoopbackServer server;
    std::string received;
    server.server().Put("/up", [&](const httplib::Request& request, httplib::Response&) { received = request.body; });
    server.start();

    // Three bytes at most per read, so the body goes out in many pieces.
    const std::string body = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::size_t sent = 0;
    http::Request request;
    request.method = "PUT";
    request.url = server.url() + "/up";
    request.headers = {"Content-Length: " + std::to_string(body.size())};
    request.body_source = [&](char* into, std::size_t room) -> std::optional<std::size_t> {
        const std::size_t n = std::min({room, std::size_t(3), body.size() - sent});
        body.copy(into, n, sent);
        sent += n;
        return n;
    };
    request.body_source_bytes = body.size();
    request.total_limit = std::chrono::seconds(10);
    const auto answer = http::perform(request);
    ASSERT_TRUE(answer) << answer.error().reason;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(received, body);

    received = "untouched";
    request.body_source = [](char*, std::size_t) -> std::optional<std::size_t> { return std::nullopt; };
    EXPECT_FALSE(http::perform(request));
    EXPECT_EQ(received, "untouched");
}
