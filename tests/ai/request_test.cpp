// Chat requests against a real streaming server: the two wire styles as sent, and a table of
// scripted answers with the events and the one failure text each must give.
#include "ai/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "raw_http_server.h"
#include "silent_server.h"
#include "stream_server.h"

namespace {

using engine::world::ReplyEvent;
using nlohmann::json;
namespace event = engine::world::reply_event;

// Three of the five data lines have no `event:` line before them, so the reader has to go by the
// `type` inside the JSON. Usage is spread over two messages: 10 fresh plus 3 cached input tokens
// with 1 output token at the start, then 50 output tokens near the end.
const std::string kAnthropicHelloWithUsage =
    "event: message_start\n"
    "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":10,\"cache_read_input_tokens\":3,"
    "\"output_tokens\":1}}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hel\"}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"lo\"}}\n\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":50}}\n\n"
    "data: {\"type\":\"message_stop\"}\n\n";

// Untidy on purpose: CRLF and LF line ends are mixed, no blank line parts the events, a comment
// and a line that is not JSON stand between them, and `data:[DONE]` has no space after the colon.
// The text must still come out as "Hello" and the request must end well.
const std::string kCompletionsHelloWithUsage =
    "data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\r\n"
    ": a comment\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"lo\"},\"finish_reason\":\"stop\"}],"
    "\"usage\":{\"prompt_tokens\":13,\"completion_tokens\":1,\"cost\":2}}\n"
    "data: not json\n"
    "data:[DONE]\n";

// Leaves key, max_tokens and temperature at the defaults of `AiConfig`, and tests set what they
// need afterwards. The provider name and the wire style are separate settings, so an Anthropic
// test has to pass both.
ai::AiConfig config_for(const std::string& url, bool anthropic, std::string provider = "openai") {
    ai::AiConfig config;
    config.provider = std::move(provider);
    config.model = "m1";
    config.url = url;
    config.anthropic_style = anthropic;
    return config;
}

// Runs the request on this thread and collects what it sent.
std::vector<ReplyEvent> run(const ai::AiConfig& config, const std::vector<ai::ChatMessage>& messages = {{"user", "hi"}},
                            bool cancelled = false) {
    // Nothing reads the channel until `run_request` has returned, so it must hold a whole answer's
    // events without blocking the sender. The drain then stops at the first empty read.
    auto [sender, receiver] = sys::make_channel<ReplyEvent>();
    ai::run_request(config, messages, std::make_shared<std::atomic<bool>>(cancelled), sender);
    std::vector<ReplyEvent> events;
    while (auto next = receiver.try_receive()) events.push_back(std::move(*next));
    return events;
}

// Joins the Text pieces in order and passes over the other kinds, so reasoning that leaked into
// the answer would show up here as extra text.
std::string text_of(const std::vector<ReplyEvent>& events) {
    std::string text;
    for (const ReplyEvent& e : events)
        if (auto* piece = std::get_if<event::Text>(&e)) text += piece->text;
    return text;
}

// "done", or the failure's text; each request ends with exactly one of them, last.
std::string ending_of(const std::vector<ReplyEvent>& events) {
    // Endings are counted rather than stopping at the first, so a Done that follows a Failed is
    // noticed too.
    int endings = 0;
    std::string ending = "<none>";
    for (const ReplyEvent& e : events) {
        if (std::holds_alternative<event::Done>(e)) ++endings, ending = "done";
        if (auto* failed = std::get_if<event::Failed>(&e)) ++endings, ending = failed->text;
    }
    // The empty check comes first because `back()` on an empty vector is undefined.
    const bool last = !events.empty() && (std::holds_alternative<event::Done>(events.back()) ||
                                          std::holds_alternative<event::Failed>(events.back()));
    // A broken rule gives a string that matches no expected text: no ending gives "<0 endings>",
    // two give "<2 endings>", and a lone Done followed by a Usage event gives "<1 endings>". The
    // cancel test relies on the "<0 endings>" form.
    return endings == 1 && last ? ending : "<" + std::to_string(endings) + " endings>";
}

TEST(ChatRequest, AnthropicStyleJoinsSystemMessagesAndStreamsHello) {
    StreamServer server({200, kAnthropicHelloWithUsage});
    ai::AiConfig config = config_for(server.url(), true, "anthropic");
    config.key = "sk-secret";
    // The third message is only white space and must be left out of the body. The two system
    // messages stand apart here, yet must be joined with a blank line between them.
    const auto events = run(config, {{"system", "Be brief."}, {"user", "hi"}, {"user", " \n\t"}, {"system", "No code."}});
    EXPECT_EQ(text_of(events), "Hello");
    EXPECT_EQ(ending_of(events), "done");
    std::vector<std::pair<int64_t, int64_t>> usage;
    for (const ReplyEvent& e : events)
        if (auto* u = std::get_if<event::Usage>(&e)) usage.emplace_back(u->input_tokens, u->output_tokens);
    // The first pair is 10 + 3 = 13 input tokens with 1 output token. The later message names no
    // input tokens, which counts as 0, so adding up the events does not count the input twice.
    EXPECT_THAT(usage, testing::ElementsAre(std::pair<int64_t, int64_t>{13, 1}, std::pair<int64_t, int64_t>{0, 50}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/messages");
    EXPECT_EQ(requests[0].headers.find("x-api-key")->second, "sk-secret");
    EXPECT_EQ(requests[0].headers.find("anthropic-version")->second, "2023-06-01");
    EXPECT_FALSE(requests[0].headers.contains("Authorization"));
    // Both sides are parsed first, so the order of members and the spacing do not matter. The 0.2
    // and the 32000 are sent although the test sets neither, so changing those defaults means
    // changing this text.
    EXPECT_EQ(json::parse(requests[0].body),
              json::parse(R"({"model":"m1","messages":[{"role":"user","content":"hi"}],"stream":true,)"
                          R"("temperature":0.2,"max_tokens":32000,"system":"Be brief.\n\nNo code."})"));
}

TEST(ChatRequest, ChatCompletionsBodiesFollowTheProvider) {
    StreamServer server({200, kCompletionsHelloWithUsage});
    // The two flags tell whether the body must contain a member of that name; its value is not
    // checked.
    struct Case {
        std::string provider;
        std::optional<int64_t> max_tokens;
        bool stream_options, usage;
    };
    // The providers share the wire style but not the optional members: "custom" gets neither,
    // "openai" gets `stream_options`, and "openrouter" gets that and `usage`.
    for (const Case& c : {Case{"openai", std::nullopt, true, false}, Case{"custom", 900, false, false},
                          Case{"openrouter", std::nullopt, true, true}}) {
        ai::AiConfig config = config_for(server.url(), false, c.provider);
        config.max_tokens = c.max_tokens;
        // JSON has no NaN, and nlohmann writes one as null, which is what the body is checked for
        // below.
        config.temperature = std::nan("");
        if (c.provider == "openrouter") config.key = "or-key";
        // In this style the system message stays in the list and an unfamiliar role such as "tool"
        // goes through unchanged, while the empty user message is dropped.
        const auto events = run(config, {{"system", "S"}, {"tool", "t"}, {"user", ""}});
        EXPECT_EQ(text_of(events), "Hello") << c.provider;
        EXPECT_EQ(ending_of(events), "done") << c.provider;

        // The server keeps recording across the loop, so the last entry belongs to the run just
        // made.
        const RecordedRequest sent = server.requests().back();
        EXPECT_EQ(sent.path, "/chat/completions");
        EXPECT_FALSE(sent.headers.contains("x-api-key"));
        // Only the openrouter case sets a key. Without one the header must be absent, not sent
        // with an empty value.
        EXPECT_EQ(sent.headers.contains("Authorization"), c.provider == "openrouter");
        if (c.provider == "openrouter") {
            EXPECT_EQ(sent.headers.find("Authorization")->second, "Bearer or-key");
        }
        const json body = json::parse(sent.body);
        EXPECT_EQ(body["messages"], json::parse(R"([{"role":"system","content":"S"},{"role":"tool","content":"t"}])"));
        EXPECT_TRUE(body["temperature"].is_null());
        // Unlike the Anthropic style, which sends 32000 when no limit is set, this style leaves
        // the member out.
        EXPECT_EQ(body.contains("max_tokens"), c.max_tokens.has_value()) << c.provider;
        EXPECT_EQ(body.contains("stream_options"), c.stream_options) << c.provider;
        EXPECT_EQ(body.contains("usage"), c.usage) << c.provider;
    }
}

TEST(ChatRequest, AllBlankMessagesSendAnEmptyList) {
    StreamServer server({200, kCompletionsHelloWithUsage});
    // With every message dropped the request still goes out, and `messages` must be an empty array
    // rather than null or missing. `at(0)` throws if no request was recorded, so the test cannot
    // pass by sending nothing.
    run(config_for(server.url(), false), {{"user", "  "}, {"system", ""}});
    EXPECT_EQ(json::parse(server.requests().at(0).body)["messages"], json::array());
}

// The blank line after the data ends the event, so pieces can be strung together with `+`.
std::string chunk(const std::string& json_text) { return "data: " + json_text + "\n\n"; }
// `delta` is pasted in as raw JSON, while `finish` is put between quotes without escaping. With
// {"content":"ok"} and "stop" the choice becomes
// {"delta":{"content":"ok"},"finish_reason":"stop"}; an empty `finish` leaves that member out.
std::string completion(const std::string& delta, const std::string& finish = "") {
    std::string choice = R"({"delta":)" + delta + (finish.empty() ? "" : R"(,"finish_reason":")" + finish + "\"") + "}";
    return chunk(R"({"choices":[)" + choice + "]}");
}

TEST(ChatRequest, EachScriptedAnswerGivesItsOneEnding) {
    // 412 characters in all. The first 300, which the failure may quote, are the 10 of {"error":"
    // and 290 of the x's.
    const std::string long_body = "{\"error\":\"" + std::string(400, 'x') + "\"}";
    // `text` defaults to empty, and it is compared for every row, so a row that leaves it out
    // asserts that no text was sent.
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::optional<int64_t> max_tokens;
        std::string ending;
        std::string text = "";
    };
    // Expected only in rows that set `max_tokens`: advice to raise a limit makes no sense to a
    // user who set none.
    const std::string hint = " Raise or remove `max_tokens` in saves/ai.txt.";
    // Some rows differ in one detail. A finish reason of "stop" ends well even without [DONE], but
    // a body with neither counts as a dropped connection. White space is passed on as text, yet
    // the answer still counts as empty. In "choice error" the delta beside the error is not passed
    // on. The redirect's body holds a well-formed answer, so its empty text shows that the body is
    // not read as one.
    const std::vector<Case> cases = {
        {"401 with a long body", {401, long_body}, {}, "the model server said 401: " + long_body.substr(0, 300)},
        {"429 that says when to try again", {429, "slow down", false, false, std::string::npos, {{"Retry-After", "30"}}},
         {}, "the model server said 429: slow down; try again in 30 s"},
        {"500 with an HTML page",
         {500, "<!DOCTYPE html>\n<HTML><head><style>p { x }</style><script>var a = 1;</script></head>\n<body><h1>Internal "
               "Server Error</h1>\n<p>Tom &amp; Jerry &lt;broke&gt; it.</p></body></html>"},
         {}, "the model server said 500: Internal Server Error Tom & Jerry <broke> it."},
        {"one plain JSON body", {200, R"({"id":"x","choices":[]})"}, {}, "the connection dropped before the answer was finished"},
        {"a drop mid-stream", {200, completion(R"({"content":"Hel"})"), true}, {},
         "the connection dropped before the answer was finished (Transferred a partial file)", "Hel"},
        {"bytes that are not UTF-8", {200, "data: {\"a\":\"\xff\"}\n"}, {},
         "the connection dropped before the answer was finished (the answer was not valid UTF-8)"},
        {"length after text", {200, completion(R"({"content":"Hel"})", "length") + "data: [DONE]\n"}, {},
         "the answer was cut off at the model's output limit. Or ask for a smaller change.", "Hel"},
        {"length with max_tokens", {200, completion(R"({"content":"Hel"})", "length")}, 100,
         "the answer was cut off at the model's output limit." + hint + " Or ask for a smaller change.", "Hel"},
        {"reasoning only", {200, completion(R"({"reasoning":"hmm"})", "length") + "data: [DONE]\n"}, 100,
         "the model used up its whole output allowance thinking, before writing an answer." + hint},
        {"white space, then DONE", {200, completion(R"({"content":"  "})") + completion(R"({"content":"\n"})") + "data:  [DONE]  \n"},
         {}, "the model sent back an empty answer", "  \n"},
        {"native finish reason",
         {200, chunk(R"({"choices":[{"delta":{},"finish_reason":"error","native_finish_reason":"MALFORMED"}]})") + "data: [DONE]\n"},
         {}, "the model sent back an empty answer (finish reason: error, MALFORMED)"},
        {"content filter", {200, completion(R"({"content":"Hel"})", "content_filter") + "data: [DONE]\n"}, {},
         "the service stopped the answer (content_filter)", "Hel"},
        {"error string", {200, completion(R"({"content":"Hel"})") + chunk(R"({"error":"over \"quota\""})")}, {},
         "the model server said: \"over \\\"quota\\\"\"", "Hel"},
        {"choice error", {200, chunk(R"({"choices":[{"delta":{"content":"x"},"error":{"code":5}}]})")}, {},
         "the model server said: {\"code\":5}"},
        {"text then DONE", {200, completion(R"({"content":"ok"})") + "data: [DONE]\n"}, {}, "done", "ok"},
        {"a redirect", {307, completion(R"({"content":"elsewhere"})") + "data: [DONE]\n"}, {},
         "the model server answered 307 with a redirect, which is not followed: set the url in saves/ai.txt to the "
         "address it should use"},
        {"finish without DONE", {200, completion(R"({"content":"ok"})", "stop")}, {}, "done", "ok"},
        {"members of the wrong type",
         {200, chunk(R"({"choices":{"delta":1},"usage":[1]})") + completion(R"({"content":5,"reasoning_details":"x"})", "") +
                   chunk(R"({"choices":[{"delta":"x","finish_reason":7}]})") + "data: [DONE]\n"},
         {}, "the model sent back an empty answer"},
    };
    StreamServer server;
    for (const Case& c : cases) {
        // One server serves the whole table. Swapping the script here cannot disturb an earlier
        // row, because `run` returns after its request is over.
        server.answer_with(c.answer);
        ai::AiConfig config = config_for(server.url(), false);
        config.max_tokens = c.max_tokens;
        const auto events = run(config);
        EXPECT_EQ(ending_of(events), c.ending) << c.name;
        EXPECT_EQ(text_of(events), c.text) << c.name;
    }
}

TEST(ChatRequest, AClosedPortCannotBeReached) {
    std::string url;
    {
        // The block ends the server's life while `url` outlives it, which leaves a well-formed
        // address with nothing listening there.
        StreamServer gone;
        url = gone.url();
    }
    // The port and the reason in brackets differ between runs and systems, so both are patterns.
    // `MatchesRegex` has to match the whole string, which keeps the rest of the sentence exact.
    EXPECT_THAT(ending_of(run(config_for(url, false))),
                testing::MatchesRegex("can't reach the model at http://127\\.0\\.0\\.1:[0-9]+ \\(.+\\)\\. Check the network, or the "
                                      "provider / url in saves/ai\\.txt \\(or start Ollama or LM Studio\\)\\."));
}

TEST(ChatRequest, AHeadOverTheLimitSaysTheLimit) {
    for (const std::string& answer : heads_over_the_limit()) {
        // Each answer gets a server of its own, so the expected text is built from that server's
        // address.
        RawHttpServer raw(answer);
        EXPECT_EQ(ending_of(run(config_for(raw.url(), false))),
                  "can't reach the model at " + raw.url() + " (" + kHeadLimitReason +
                      "). Check the network, or the provider / url in saves/ai.txt (or start Ollama or LM Studio).");
    }
}

TEST(ChatRequest, ASilentServerTimesOutInsteadOfBeingUnreachable) {
    SilentServer silent;
    // The limit is shared by the whole process, not held in the config. It is put back before the
    // check, so later tests get 180 s again. The "1 s" in the expected text is this value.
    ai::set_read_limit_for_tests(std::chrono::seconds(1));
    const std::string ending = ending_of(run(config_for(silent.url(), false)));
    ai::set_read_limit_for_tests(std::chrono::seconds(180));
    EXPECT_EQ(ending, "the model at " + silent.url() +
                          " timed out: it took the request but sent nothing back for 1 s. Try again, or pick another model.");
}

TEST(ChatRequest, TheServersWordsNeverCarryTheKey) {
    const std::string key = "sk-live-5e3b";
    const std::string echo = "{\"error\":\"invalid key " + key + "\",\"headers\":{\"Authorization\":\"Bearer " + key + "\"}}";
    // Past the 300 characters that are kept, so a key cut in two would still show in part.
    const std::string padded = std::string(290, '.') + key;
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string ending;
    };
    // The row with the cut holds 290 dots and a 12-character key, 302 in all. Cutting to 300 first
    // would leave the key's first ten characters showing; replacing the key first gives 295, and
    // nothing needs cutting. The other rows bring the key in through an error body, an error chunk
    // and a finish reason, since each reaches the user's message by its own path.
    const std::vector<Case> cases = {
        {"a 401 body quoting the key and its header", {401, echo},
         "the model server said 401: {\"error\":\"invalid key [key]\",\"headers\":{\"Authorization\":\"Bearer [key]\"}}"},
        {"a key across the cut", {401, padded}, "the model server said 401: " + std::string(290, '.') + "[key]"},
        {"an error chunk", {200, chunk("{\"error\":\"bad key " + key + "\"}")}, "the model server said: \"bad key [key]\""},
        {"a finish reason", {200, completion("{}", "refusal " + key) + "data: [DONE]\n"},
         "the model sent back an empty answer (finish reason: refusal [key])"},
    };
    StreamServer server;
    for (const Case& c : cases) {
        server.answer_with(c.answer);
        ai::AiConfig config = config_for(server.url(), false);
        // The key has to be in the config, as that is how the request knows which text to replace.
        config.key = key;
        EXPECT_EQ(ending_of(run(config)), c.ending) << c.name;
    }
}

TEST(ChatRequest, AnthropicReasoningAndStopReasons) {
    StreamServer server(
        {200, chunk(R"({"type":"content_block_start","content_block":{"type":"thinking"}})") +
                  chunk(R"({"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"so"}})") +
                  chunk(R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})") + chunk(R"({"type":"message_stop"})")});
    const auto events = run(config_for(server.url(), true, "anthropic"));
    std::string reasoning;
    int reasoning_events = 0;
    for (const ReplyEvent& e : events)
        if (auto* r = std::get_if<event::Reasoning>(&e)) reasoning += r->text, ++reasoning_events;
    EXPECT_EQ(reasoning, "so");
    EXPECT_EQ(reasoning_events, 2);  // the block start marks thinking with an empty piece
    // "max_tokens" as a stop reason means here what "length" means in the other style. The config
    // sets no limit, so the advice about `max_tokens` is absent.
    EXPECT_EQ(ending_of(events), "the model used up its whole output allowance thinking, before writing an answer.");
}

TEST(ChatRequest, CostsCountOnlyAsNumbers) {
    StreamServer server({200, chunk(R"({"choices":[],"usage":{"cost":3}})") + chunk(R"({"choices":[],"usage":{"cost":"4"}})") +
                                  completion(R"({"content":"ok"})") + "data: [DONE]\n"});
    std::vector<std::optional<double>> costs;
    for (const ReplyEvent& e : run(config_for(server.url(), false)))
        if (auto* u = std::get_if<event::Usage>(&e)) costs.push_back(u->cost);
    // A whole number is taken as 3.0. The string "4" is not converted, but its usage event still
    // arrives, with no cost.
    EXPECT_THAT(costs, testing::ElementsAre(std::optional<double>(3.0), std::nullopt));
}

TEST(ChatRequest, ACancelledRequestStopsAtTheNextLineWithoutAnEnding) {
    // The last flag makes the server repeat the body without end, so the request cannot finish by
    // itself and only the cancel can stop it.
    StreamServer server({200, completion(R"({"content":"x"})"), false, true});
    auto [sender, receiver] = sys::make_channel<ReplyEvent>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The request needs its own thread because the events are read while it runs. The thread gets
    // its own copy of the sender and shares the flag.
    std::thread request([&, sender = sender] { ai::run_request(config_for(server.url(), false), {{"user", "hi"}}, cancel, sender); });
    // Cancel only once three pieces have arrived: on a loaded machine the request may lag the server.
    std::vector<ReplyEvent> events;
    // The second condition ends the wait if the request fails early, so the checks below report it
    // instead of the loop running for ever.
    while (!text_of(events).starts_with("xxx") && ending_of(events) == "<0 endings>") {
        if (auto next = receiver.try_receive())
            events.push_back(std::move(*next));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cancel->store(true);
    request.join();  // ends, though the server would go on for ever
    while (auto next = receiver.try_receive()) events.push_back(std::move(*next));
    EXPECT_EQ(ending_of(events), "<0 endings>");
    // Only the start is compared: more pieces may arrive between the third one and the moment the
    // flag is seen.
    EXPECT_THAT(text_of(events), testing::StartsWith("xxx"));
}

}  // namespace
