// The shared HTTP client against a loopback server: answers line by line as they come,
// error answers still readable, POST bodies and headers sent, and no answer told apart.
#include "http/perform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loopback_server.h"
#include "raw_http_server.h"
#include "silent_server.h"

using testing::ElementsAre;

// The three requests share one request object and one list of lines, so the list is cleared before
// each new call whose lines are checked.
TEST(HttpPerform, LinesStreamAndErrorAnswersAreReadWhole) {
    LoopbackServer server;
    std::string received;
    server.server().Post("/stream", [&](const httplib::Request& request, httplib::Response& response) {
        received = request.get_header_value("X-Test") + " " + request.body;
        // The two chunks cut the second "data" in half, so a line has to be joined across reads
        // before it is handed on. The first chunk ends in "da", the second starts with "ta: b".
        response.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
            sink.write("data: a\r\nda", 11);
            sink.write("ta: b\n\nlast", 11);
            sink.done();
            return true;
        });
    });
    server.server().Post("/refused", [](const httplib::Request&, httplib::Response& response) {
        response.status = 429;
        response.set_content("slow down\nplease", "text/plain");
    });
    server.start();

    std::vector<std::string> lines;
    http::Request request;
    request.method = "POST";
    request.url = server.url() + "/stream";
    request.headers = {"X-Test: yes", "Content-Type: application/json"};
    request.body = R"({"q":1})";
    request.total_limit = std::chrono::seconds(10);
    request.on_line = [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    };
    auto answer = http::perform(request);
    ASSERT_TRUE(answer) << answer.error().reason;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(received, R"(yes {"q":1})");
    // Both CRLF and LF endings are stripped, the empty line is kept because it separates events in
    // an event stream, and "last" arrives although no newline ends it.
    EXPECT_THAT(lines, ElementsAre("data: a", "data: b", "", "last"));

    // The line callback is still set for this request; with status 429 the text goes into the body
    // instead, its newline intact.
    lines.clear();
    request.url = server.url() + "/refused";
    answer = http::perform(request);
    ASSERT_TRUE(answer) << answer.error().reason;
    EXPECT_EQ(answer->status, 429);
    EXPECT_EQ(answer->body, "slow down\nplease");
    EXPECT_TRUE(lines.empty()) << "an error answer is not streamed";

    // Stopping early ends the transfer without an error.
    request.url = server.url() + "/stream";
    // Returning false asks for the end of the transfer, so only the first of the four lines is
    // recorded.
    request.on_line = [&](std::string_view line) {
        lines.emplace_back(line);
        return false;
    };
    answer = http::perform(request);
    ASSERT_TRUE(answer) << answer.error().reason;
    EXPECT_THAT(lines, ElementsAre("data: a"));

    // Without a line callback the body is collected, and the 22 bytes of /stream go over the limit
    // of 8.
    request.on_line = nullptr;
    request.max_body_bytes = 8;
    EXPECT_EQ(http::perform(request).error().reason, "the answer was too long");
}

TEST(HttpPerform, NoServerIsAnErrorNotAnAnswer) {
    // A port that was free a moment ago and has nobody listening on it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which lets the system pick a free one at bind.
    // getsockname then reads the chosen port back, and this has to happen before the socket is
    // closed.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    http::Request request;
    // The port is held in network byte order and must be converted before it is printed into the
    // address.
    request.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
    request.total_limit = std::chrono::seconds(5);
    const auto answer = http::perform(request);
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().reason.empty());
    // A refused connection is kept apart from a request that was sent and got no reply; the silent
    // server test at the end covers the other case.
    EXPECT_FALSE(answer.error().unanswered) << "nobody took the request";
    request.url = "file:///etc/passwd";
    EXPECT_FALSE(http::perform(request)) << "only HTTP and HTTPS";
}

TEST(HttpPerform, AHeadOverTheLimitSaysSoAndOneWithinIsRead) {
    // Each head gets its own server, and every one must end in the same reason text, whichever way
    // it exceeds the limit.
    for (const std::string& answer : heads_over_the_limit()) {
        RawHttpServer raw(answer);
        http::Request request;
        request.url = raw.url() + "/x";
        request.total_limit = std::chrono::seconds(20);
        const auto response = http::perform(request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().reason, kHeadLimitReason);
    }
    // A large head that must still be accepted: one line of 90 KiB plus 1500 lines of a little
    // over 100 bytes, about 250 kB together. It guards against a limit set too low, per line or in
    // total.
    std::string within = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(90 * 1024, 'l') + "\r\n";
    for (int i = 0; i < 1500; ++i) within += "X-Filler-" + std::to_string(i) + ": " + std::string(90, 'f') + "\r\n";
    RawHttpServer raw(within + "Content-Length: 2\r\n\r\n{}");
    http::Request request;
    request.url = raw.url() + "/x";
    const auto response = http::perform(request);
    ASSERT_TRUE(response) << response.error().reason;
    EXPECT_EQ(response->body, "{}");
}

// The read limit of one second is what ends each request here, since the server accepts the work
// but gives no reply.
TEST(AiHttp, ASilentServerLeavesTheRequestUnanswered) {
    SilentServer silent;
    http::Request request;
    request.method = "POST";
    request.url = silent.url() + "/chat/completions";
    request.body = "{}";
    request.connect_limit = std::chrono::seconds(5);
    request.read_limit = std::chrono::seconds(1);
    for (const bool streaming : {true, false}) {
        // The lambda is wrapped in std::function because a bare lambda and nullptr have no common
        // type for the conditional. Both the streaming and the collecting path must report the
        // request as unanswered.
        request.on_line = streaming ? std::function<bool(std::string_view)>([](std::string_view) { return true; }) : nullptr;
        const auto answer = http::perform(request);
        ASSERT_FALSE(answer);
        EXPECT_TRUE(answer.error().unanswered) << answer.error().reason;
    }
}
