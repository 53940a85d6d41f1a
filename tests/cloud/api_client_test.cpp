// The request function against a recording loopback server: what each shape sends, and how
// every kind of answer (refusals, 204, empty, trailing text, the size limit, redirects,
// stalls, no server, a malformed head) becomes a value or its one sentence.
#include "cloud/api/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "api_server.h"
#include "cloud/endpoints/account.h"
#include "sys/log.h"
#include "protocol/account.h"
#include "protocol/session.h"
#include "raw_http_server.h"
#include "silent_server.h"

using cloud::api::CloudClient;
using protocol::Account;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Used as the bearer token, then searched for in error sentences and log lines, where it must not
// turn up.
constexpr const char* kMarker = "marker-token-5d1f";

// Reduces a result of any type to one string, so that calls with different record types can share
// a table; a success loses its value here.
template <typename T>
std::string outcome(const base::Result<T>& result) {
    return result ? "ok" : result.error();
}

using Call = std::function<std::string(const CloudClient&)>;

// Binds the record type inside the lambda, which gives every call the same type. The path is
// captured by copy because the call runs after this function has returned.
template <typename T>
Call get(std::string path) {
    return [path](const CloudClient& client) { return outcome(cloud::api::api_get<T>(client, path)); };
}

Call login(std::string path) {
    return [path](const CloudClient& client) {
        // The request takes a pointer to the body, so the body must live until the call returns,
        // as this local does.
        const protocol::LoginRequest body{"ada", "pw"};
        return outcome(cloud::api::api_request<protocol::Session>(client, "POST", path, &body));
    };
}

std::string api_error(std::string_view text) { return fmt::format(R"({{"error":"{}"}})", text); }

// A JSON text of exactly `size` bytes.
std::string json_text_of(std::size_t size) { return "\"" + std::string(size - 2, 'x') + "\""; }

// One scripted answer, the call that meets it and the string that outcome() must give.
struct AnswerCase {
    const char* name;
    ScriptedReply reply;
    Call call;
    std::string expected;  // "ok" or the sentence
};

// Builds the table afresh on each call. Where the sentence contains a parser message, the expected
// text is made by running the same parser on the same body, so a change of parser wording does not
// break the case.
std::vector<AnswerCase> answer_cases() {
    // The 204 for a list expects this bare parser message, without the wrapping of
    // invalid_server_response that the other decoding failures get.
    const std::string invalid_type_null = protocol::from_json<std::vector<Account>>("null").error();
    // White space is legal ahead of a JSON value, so it gives the parser nothing to refuse and
    // only the size limit can end the exchange.
    const std::string endless_piece(1u << 16, ' ');  // white space for ever
    // The explicit length 16 keeps the three zero bytes in the middle.
    const std::string png_head("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The bytes 0xff and 0xfe cannot occur in valid UTF-8.
    const std::string bad_name = "{\"id\":\"a1\",\"username\":\"\xff\xfe\"}";
    // The password sentence belongs to the exact path /auth/login; a trailing slash or a query
    // already gets the session sentence. An error body gives its own reason only up to 4096 bytes,
    // and beyond that only the status is named. A 204 is decoded as null, so it suits types that
    // accept null and fails for a list.
    return {
        {"401 from the sign-in", {401, {}, api_error("Bad password")}, login("/auth/login"), "Invalid username or password."},
        {"401 from the sign-in with a slash", {401}, login("/auth/login/"), "Session expired. Sign in again."},
        {"401 from the sign-in with a query", {401}, login("/auth/login?x"), "Session expired. Sign in again."},
        {"401 from the registration", {401, {}, api_error("No")}, login("/auth/register"), "Session expired. Sign in again."},
        {"401 elsewhere", {401}, get<Account>("/auth/me"), "Session expired. Sign in again."},
        {"403 with its reason", {403, {}, R"({"code":7,"error":"Not yours"})"}, get<Account>("/x"), "Not yours"},
        {"403 with an empty reason", {403, {}, api_error("")}, get<Account>("/x"), ""},
        {"403 reason with spaces kept", {403, {}, api_error(" Slow down ") + "\n"}, get<Account>("/x"), " Slow down "},
        {"403 without error", {403, {}, R"({"message":"Not yours"})"}, get<Account>("/x"), "Server returned HTTP 403"},
        {"500 with a page", {500, {}, "<html><body>Oops</body></html>", "text/html"}, get<Account>("/x"), "Server returned HTTP 500"},
        {"404 empty", {404}, get<Account>("/x"), "Server returned HTTP 404"},
        {"an error ending after byte 4096", {409, {}, api_error(std::string(4090, 'e'))}, get<Account>("/x"),
         "Server returned HTTP 409"},
        {"an error ending at byte 4096", {409, {}, api_error(std::string(4084, 'e'))}, get<Account>("/x"),
         std::string(4084, 'e')},
        {"204 for nothing", {204}, get<protocol::Nothing>("/x"), "ok"},
        {"204 for an optional record", {204}, get<std::optional<Account>>("/x"), "ok"},
        {"204 for any value", {204}, get<protocol::AnyValue>("/x"), "ok"},
        {"204 for a list", {204}, get<std::vector<Account>>("/x"), invalid_type_null},
        {"an empty 200 for nothing", {200}, get<protocol::Nothing>("/x"),
         "Invalid server response: EOF while parsing a value at line 1 column 0"},
        {"null and a line break", {200, {}, "null\n"}, get<protocol::Nothing>("/x"), "ok"},
        {"null in white space", {200, {}, " \t\r\nnull \r\n"}, get<protocol::Nothing>("/x"), "ok"},
        {"null and text", {200, {}, "null x"}, get<protocol::Nothing>("/x"),
         cloud::api::invalid_server_response(protocol::from_json<protocol::Nothing>("null x").error())},
        {"an object for nothing", {200, {}, "{}"}, get<protocol::Nothing>("/x"),
         cloud::api::invalid_server_response(protocol::from_json<protocol::Nothing>("{}").error())},
        {"201 like 200", {201, {}, R"({"id":"a1","username":"ada"})"}, get<Account>("/x"), "ok"},
        {"a 302 not followed", {302, {{"Location", "/api/v1/elsewhere"}}, "<a>moved</a>", "text/html"}, get<Account>("/x"),
         cloud::api::invalid_server_response(protocol::from_json<Account>("<a>moved</a>").error())},
        {"exactly 24 MiB", {200, {}, json_text_of(cloud::api::kMaxResponseBytes)}, get<std::string>("/x"), "ok"},
        {"one byte more", {200, {}, json_text_of(cloud::api::kMaxResponseBytes + 1)}, get<std::string>("/x"),
         "Server response exceeds the package limit"},
        {"an endless answer", {200, {}, endless_piece, "application/json", 0, std::nullopt, {}, true}, get<protocol::AnyValue>("/x"),
         "Server response exceeds the package limit"},
        {"a body that breaks off", {200, {}, R"({"id":"a1"})", "application/json", 0, 4, {}, false, true}, get<Account>("/x"),
         "Transferred a partial file"},
        {"a truncated record", {200, {}, R"({"id":"a1",)"}, get<Account>("/x"),
         cloud::api::invalid_server_response(protocol::from_json<Account>(R"({"id":"a1",)").error())},
        {"a wrongly typed record", {200, {}, R"({"id":5,"username":"ada"})"}, get<Account>("/x"),
         cloud::api::invalid_server_response(protocol::from_json<Account>(R"({"id":5,"username":"ada"})").error())},
        {"binary bytes", {200, {}, png_head, "image/png"}, get<Account>("/x"),
         cloud::api::invalid_server_response(protocol::from_json<Account>(png_head).error())},
        {"a name that is no UTF-8", {200, {}, bad_name}, get<Account>("/x"),
         cloud::api::invalid_server_response(protocol::from_json<Account>(bad_name).error())},
    };
}

class ApiClient : public ::testing::Test {
protected:
    // The deadline is set through a free function and outlasts the fixture, so a test that
    // shortens it would otherwise affect the tests after it.
    void TearDown() override { cloud::api::set_request_deadline_for_tests(std::chrono::seconds(30)); }
    // GoogleTest builds a new fixture for each test, so recorded requests start at none.
    ApiServer server_;
};

}  // namespace

TEST_F(ApiClient, EachAnswerBecomesItsValueOrSentenceWithoutTheToken) {
    for (const AnswerCase& c : answer_cases()) {
        // The reply must be set before the call, which gets whatever answer is scripted at that
        // moment.
        server_.reply(c.reply);
        const std::string sentence = c.call(CloudClient{server_.url(), kMarker});
        EXPECT_EQ(sentence, c.expected) << c.name;
        EXPECT_THAT(sentence, testing::Not(HasSubstr(kMarker))) << c.name;
    }
    // Equal counts also rule out a retry after a failed answer.
    EXPECT_EQ(server_.requests().size(), answer_cases().size()) << "one request a call; the 302 was not followed";
    // Looks through up to 200 recent log lines, since a token could also leak there without
    // appearing in the returned sentence.
    for (const sys::LogLine& line : sys::recent_log_lines(200)) EXPECT_THAT(line.text, testing::Not(HasSubstr(kMarker)));
}

// A server's words reach no terminal or log as they came: the token it quotes back is
// "[key]", and what could drive a terminal or start a forged line is escaped.
TEST_F(ApiClient, AServersWordsComeEscapedAndWithoutTheToken) {
    // Here a raw escape byte stands inside a key, where JSON does not allow control characters.
    const std::string hostile_key = std::string("{\"id\":\"a1\",\"username\":\"ada\",\"\x1b[2J\":") + "}";
    const std::pair<ScriptedReply, std::string> cases[] = {
        {{403, {}, api_error(R"(\u001b[2J\u001b]0;owned\u0007 done\r\nERROR [fatal] x\u0000)")},
         R"(\u{1b}[2J\u{1b}]0;owned\u{7} done\r\nERROR [fatal] x\u{0})"},
        {{403, {}, api_error(fmt::format("Bearer {} is not allowed; {} again", kMarker, kMarker))},
         "Bearer [key] is not allowed; [key] again"},
        {{400, {}, api_error("right\u202eto left\u2028line")}, R"(right\u{202e}to left\u{2028}line)"},
        {{200, {}, hostile_key}, ""},
    };
    for (const auto& [reply, expected] : cases) {
        server_.reply(reply);
        const std::string sentence = get<Account>("/x")(CloudClient{server_.url(), kMarker});
        if (!expected.empty()) {
            EXPECT_EQ(sentence, expected);
        }
        // Taking unsigned char matters: with a signed char, the bytes of non-ASCII text would be
        // negative and count as below 0x20.
        EXPECT_TRUE(std::ranges::none_of(sentence, [](unsigned char c) { return c < 0x20 || c == 0x7f; })) << sentence;
    }
}

TEST(ServerText, TheTokenIsMaskedAsItIsAndURLEncoded) {
    const std::string token = "tok+en/5d=";
    // The encoded token is matched with upper and lower case hex digits alike, %2B as well as %2b.
    // The last text does not contain the token, so only its zero width space is changed.
    const std::pair<std::string, std::string> cases[] = {
        {"bad token tok+en/5d=", "bad token [key]"},
        {"bad token tok%2Ben%2F5d%3D", "bad token [key]"},
        {"bad token tok%2ben%2f5d%3d", "bad token [key]"},
        {"t1\u200b and t1", "t1\\u{200b} and t1"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(cloud::api::server_text(text, token), shown) << text;
}

// A token is put into every later request's header: one that could end the header line is
// refused where it arrives.
TEST_F(ApiClient, ASessionTokenWithALineBreakIsABadAnswer) {
    const protocol::LoginRequest login{"ada", "pw"};
    // As the JSON text writes them.
    for (const std::string token : {"tok\\r\\nX-Injected: 1", "tok\\nX", "tok\\u0000"}) {
        // The doubled backslashes put JSON escapes in the body, so the line break or zero byte
        // exists only once the answer has been decoded.
        server_.reply({200, {}, R"({"token":")" + token + R"(","account":{"id":"a1","username":"ada"},"expires_at":1})"});
        // Signing in needs no token yet, hence the nullopt.
        const auto session = cloud::endpoints::post_auth_login({server_.url(), std::nullopt}, login);
        ASSERT_FALSE(session) << token;
        EXPECT_THAT(session.error(), StartsWith("Invalid server response")) << token;
    }
    // The same answer with a plain token succeeds, which ties the refusals above to the token
    // alone.
    server_.reply({200, {}, R"({"token":"tok-ok","account":{"id":"a1","username":"ada"},"expires_at":1})"});
    EXPECT_TRUE(cloud::endpoints::post_auth_login({server_.url(), std::nullopt}, login));
}

// A token kept from before (the secret store, a mod's grant) goes no further than the client
// when it could end the header line, and the server hears nothing.
TEST_F(ApiClient, ATokenThatCouldEndTheHeaderIsNeverSent) {
    server_.reply({204});
    const std::string marker = kMarker;
    // Covers a line break, a lone newline, a zero byte, DEL and a leading tab. The length 2 keeps
    // the zero byte, which would otherwise end the literal at once.
    const std::string tokens[] = {marker + "\r\nX-Injected: 1", marker + "\n", marker + std::string("\0x", 2),
                                  marker + "\x7f", "\t" + marker};
    for (const std::string& token : tokens) {
        const CloudClient client{server_.url(), token};
        // The sign-in path is tried as well, since it is refused in the same way as a call that
        // needs a session.
        for (const Call& call : {get<Account>("/auth/me"), login("/auth/login")}) {
            const std::string said = call(client);
            EXPECT_THAT(said, StartsWith("Invalid server response")) << testing::PrintToString(token);
            // The refusal must not quote the token, not even the harmless part before the control
            // character.
            EXPECT_THAT(said, testing::Not(HasSubstr(marker))) << testing::PrintToString(token);
        }
        EXPECT_THAT(outcome(cloud::api::post_empty(client, "/auth/logout")), StartsWith("Invalid server response"));
    }
    // Refusing must happen before anything is sent; an error after the request would leave a
    // record here.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(get<protocol::Nothing>("/auth/me")({server_.url(), "tok-ok"}), "ok");
    // A plain token gets through and is recorded, so the empty list above is not due to a server
    // that records nothing.
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ApiClient, ValuesAreReadWhole) {
    // The record has no use for "extra": an unknown field is skipped, not refused.
    server_.reply({201, {}, R"({"id":"a1","username":"ada","extra":[1]})"});
    EXPECT_EQ(cloud::api::api_get<Account>({server_.url(), std::nullopt}, "/auth/me"), (Account{"a1", "ada"}));
    server_.reply({200, {}, R"({"b":{"id":"2","username":"bo"},"a":{"id":"1","username":"al"}})"});
    const auto map = cloud::api::api_get<std::map<std::string, Account>>({server_.url(), std::nullopt}, "/m");
    ASSERT_TRUE(map) << map.error();
    EXPECT_EQ(map->at("b").username, "bo");
    server_.reply({200, {}, "null"});
    const auto none = cloud::api::api_get<std::optional<Account>>({server_.url(), std::nullopt}, "/o");
    // Two layers are checked: the call succeeded, and the optional inside it is empty because the
    // answer was null.
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, std::nullopt);
}

TEST_F(ApiClient, EachShapeSendsItsMethodHeadersAndBody) {
    // One bodiless 204 serves all the calls below, as each of them asks for Nothing.
    server_.reply({204});
    const CloudClient signed_in{server_.url(), "tok-1"};
    const CloudClient anonymous{server_.url(), std::nullopt};
    const protocol::LoginRequest login{"ada", "pw"};
    // The order of these calls must match the rows of the expected table, which is compared by
    // position. ASSERT stops at the first failed call, before the two could drift apart.
    ASSERT_TRUE(cloud::api::api_get<protocol::Nothing>(anonymous, "/auth/me"));
    ASSERT_TRUE(cloud::api::api_post<protocol::Nothing>(signed_in, "/auth/login", login));
    ASSERT_TRUE(cloud::api::api_request<protocol::Nothing>(signed_in, "GET", "/health"));
    ASSERT_TRUE(cloud::api::api_request<protocol::Nothing>(signed_in, "POST", "/auth/login", &login));
    // Without a body pointer a POST sends neither a body nor a Content-Type, whereas post_empty
    // below sends the JSON text null with its type.
    ASSERT_TRUE(cloud::api::api_request<protocol::Nothing>(signed_in, "POST", "/bare"));
    ASSERT_TRUE(cloud::api::post_empty(CloudClient{server_.url(), ""}, "/auth/logout"));
    ASSERT_TRUE(cloud::api::api_get<protocol::Nothing>(anonymous, "/mods?exclude_liked_hidden=true&taste_boost=0.5"));

    struct Expected {
        const char* method;
        const char* path;
        std::optional<std::string> authorization, content_type;
        std::string body;
    };
    // The body is compared as text, so the order of the fields counts too.
    const std::string login_json = R"({"username":"ada","password":"pw"})";
    const Expected expected[] = {
        {"GET", "/api/v1/auth/me", std::nullopt, std::nullopt, ""},
        {"POST", "/api/v1/auth/login", "Bearer tok-1", "application/json", login_json},
        {"GET", "/api/v1/health", "Bearer tok-1", std::nullopt, ""},
        {"POST", "/api/v1/auth/login", "Bearer tok-1", "application/json", login_json},
        {"POST", "/api/v1/bare", "Bearer tok-1", std::nullopt, ""},
        {"POST", "/api/v1/auth/logout", "Bearer", "application/json", "null"},  // an empty token still counts
        {"GET", "/api/v1/mods", std::nullopt, std::nullopt, ""},
    };
    const auto seen = server_.requests();
    // Must stop the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].method, expected[i].method);
        EXPECT_EQ(seen[i].path, expected[i].path);
        EXPECT_EQ(seen[i].header("Authorization"), expected[i].authorization);
        EXPECT_EQ(seen[i].header("Content-Type"), expected[i].content_type);
        EXPECT_EQ(seen[i].body, expected[i].body);
    }
    // The recorded path leaves out the query, so the last call needs this separate check.
    EXPECT_EQ(seen[6].query, "exclude_liked_hidden=true&taste_boost=0.5") << "the query goes out as built";
}

TEST_F(ApiClient, AuthorizationComesBeforeContentType) {
    // The order of headers shows only in the raw request text, so a server that keeps that text
    // stands in for the fixture's own.
    RawHttpServer raw("HTTP/1.1 204 No Content\r\n\r\n");
    ASSERT_TRUE(cloud::api::api_post<protocol::Nothing>({raw.url(), "tok-2"}, "/auth/terms", protocol::Nothing{}));
    const std::string head = raw.last_request();
    // The line breaks on both sides make the search match a whole header line, not a part of one.
    const size_t authorization = head.find("\r\nAuthorization: Bearer tok-2\r\n");
    const size_t content_type = head.find("\r\nContent-Type: application/json\r\n");
    ASSERT_NE(authorization, std::string::npos) << head;
    ASSERT_NE(content_type, std::string::npos) << head;
    EXPECT_LT(authorization, content_type);
    // The blank line ends the head, and a Nothing body is written as null.
    EXPECT_TRUE(head.ends_with("\r\n\r\nnull")) << head;
}

TEST_F(ApiClient, AStallInTheBodyRunsOutTheDeadline) {
    cloud::api::set_request_deadline_for_tests(std::chrono::milliseconds(400));
    // The scripted stall of 5 seconds is far longer than the 400 ms deadline; the 3 second bound
    // below lies between them, so waiting out the stall would fail the test.
    server_.reply({200, {}, R"({"id":"a1","username":"ada"})", "application/json", 0, 5, std::chrono::seconds(5)});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(cloud::api::api_get<Account>({server_.url(), kMarker}, "/auth/me")), "timed out reading response");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "no wait past the deadline";

    // The short deadline still holds here. With no response head at all, the failure reads as a
    // connection error with the URL, not as a timeout while reading.
    SilentServer silent;
    const std::string no_head = outcome(cloud::api::api_get<Account>({silent.url(), kMarker}, "/auth/me"));
    EXPECT_THAT(no_head, StartsWith("Could not connect: " + silent.url() + "/api/v1/auth/me: ")) << "no head before it";
}

TEST_F(ApiClient, AHeadOverTheLimitSaysTheLimit) {
    for (const std::string& answer : heads_over_the_limit()) {
        RawHttpServer raw(answer);
        // A head that is too large counts as a failure to connect, so the sentence carries the
        // full URL followed by the reason.
        EXPECT_EQ(outcome(cloud::api::api_get<Account>({raw.url(), kMarker}, "/auth/me")),
                  "Could not connect: " + raw.url() + "/api/v1/auth/me: " + kHeadLimitReason);
    }
}

TEST_F(ApiClient, NoServerAndAMalformedHeadCannotConnect) {
    std::string closed_url;
    {
        // The inner scope destroys this server once its address is copied, so the URL is well
        // formed but its server is gone.
        SilentServer gone;
        closed_url = gone.url();
    }
    // One answer has a status that is not a number, the other a header line without a colon; both
    // break before any body is read.
    RawHttpServer malformed("HTTP/1.1 two hundred\r\nContent-Length: 2\r\n\r\n{}");
    RawHttpServer bad_header("HTTP/1.1 200 OK\r\nno colon here\r\n\r\n{}");
    for (const std::string& url : {closed_url, malformed.url(), bad_header.url()}) {
        const std::string sentence = outcome(cloud::api::api_get<protocol::AnyValue>({url, kMarker}, "/health"));
        EXPECT_THAT(sentence, StartsWith("Could not connect: " + url + "/api/v1/health: ")) << sentence;
        // The cause differs from case to case, so the test asks only that some text follows the
        // prefix.
        EXPECT_GT(sentence.size(), ("Could not connect: " + url + "/api/v1/health: ").size()) << "with the cause";
        EXPECT_THAT(sentence, testing::Not(HasSubstr(kMarker)));
    }
}
