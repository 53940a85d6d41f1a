// The `ai` module as built-in mods reach it: a fixture @morvic mod asks a real streaming server
// through the World, ModRunner and script context; status, model and credits; the built-in
// check; and a key that reaches the server only in its header.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <thread>

#include "ai/ai_module.h"
#include "ai/config.h"
#include "ai/lookups.h"
#include "ai_env.h"
#include "engine/world/api/root_module.h"
#include "engine/world/native_handles.h"
#include "mod_host.h"
#include "rune/memory.h"
#include "script_host.h"
#include "silent_server.h"
#include "stream_server.h"
#include "modui/ui_module.h"

namespace {

using namespace std::chrono_literals;
using engine::world::Reply;
using engine::world::World;
using testing::HasSubstr;

// Searched for as a plain substring in headers, bodies, log lines and files, so it must be a text
// that nothing else there contains.
constexpr const char* kSecret = "sk-test-7f3a9c";

// An answer in the Anthropic event style. The text comes in two deltas, so a reply of "Hello"
// proves that the pieces were joined.
const char* kAnthropicHello =
    "event: message_start\n"
    "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":4}}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hel\"}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"lo\"}}\n\n"
    "data: {\"type\":\"message_stop\"}\n\n";
// The same two pieces in the chat completions style, ended by a finish_reason and then the [DONE]
// line.
const char* kCompletionsHello =
    "data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"lo\"},\"finish_reason\":\"stop\"}]}\n\n"
    "data: [DONE]\n\n";

// init prints the reply's fields straight after the ask and before it sets when_done, so the log
// shows them untouched. The callback prints them again at the end.
const char* kAsker =
    "pub fn init() {\n"
    "    let reply = ai::ask(\"Be brief.\", \"Say hello\");\n"
    "    println!(\"started {} {} {:?} {:?} {:?}\", reply.done(), reply.failed(), reply.text, reply.error, reply.when_done);\n"
    "    reply.when_done = || println!(\"when_done {:?} {} {:?}\", reply.text, reply.done(), reply.error);\n"
    "    #{ reply: reply }\n"
    "}\n"
    "pub fn update(dt, state) { println!(\"update\"); }\n";

// Keeps order and duplicates, so comparing the result with a single matcher also proves that the
// line was logged exactly once.
std::vector<std::string> lines_with(const std::vector<std::string>& lines, std::string_view part) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// Frames (mod update, then World tick) until `line` is logged, at most 5 s.
std::vector<std::string> frames_until(ModHost& host, std::string_view line) {
    std::vector<std::string> seen;
    // On a timeout the loop just ends; the caller's checks on the returned lines then report what
    // is missing.
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        host.frame();
        host.world.tick(1.0 / 60);
        for (std::string& logged : host.logged()) seen.push_back(std::move(logged));
        if (!lines_with(seen, line).empty()) break;
        // Gives the answer time to arrive from the server instead of spinning.
        std::this_thread::sleep_for(1ms);
    }
    // One more frame: a second call would show here.
    host.frame();
    for (std::string& logged : host.logged()) seen.push_back(std::move(logged));
    return seen;
}

// A file that can't be read counts as empty, hence as not holding the text.
bool tree_holds(const std::filesystem::path& root, std::string_view text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && base::read_file(entry.path()).value_or("").find(text) != std::string::npos) return true;
    return false;
}

// Runs the same mod once per wire style, with a new server, environment and host each time, then
// compares the log, the request that the server got and the data folder.
TEST(AiModule, ABuiltInModAsksInEachStyleAndHearsOnceWhenDone) {
    for (const bool anthropic : {true, false}) {
        StreamServer server({200, anthropic ? kAnthropicHello : kCompletionsHello});
        // The constructor clears all four variables before it sets these and the destructor clears
        // them again, so the second style inherits nothing from the first.
        AiEnvironment env({{"MORVIC_AI_PROVIDER", anthropic ? "anthropic" : "openai"},
                           {"MORVIC_AI_URL", server.url()},
                           {"MORVIC_AI_MODEL", "m1"},
                           {"MORVIC_AI_KEY", kSecret}});
        ModHost host;
        host.write_mod("@morvic/asker/mod.rn", kAsker);
        host.start();
        const std::vector<std::string> seen = frames_until(host, "when_done");

        // Right after the ask the reply is neither done nor failed, both texts are empty, and the
        // unset callback prints as ().
        ASSERT_THAT(lines_with(seen, "started"), testing::ElementsAre(HasSubstr("started false false \"\" \"\" ()")));
        // A single match means a single call, even with the extra frame. Inside the callback the
        // text is complete and done() is already true.
        EXPECT_THAT(lines_with(seen, "when_done"), testing::ElementsAre(HasSubstr("when_done \"Hello\" true \"\"")));
        // The callback came in a later update than the one that asked.
        const auto started = std::ranges::find_if(seen, [](const std::string& l) { return l.find("started") != l.npos; });
        const auto done = std::ranges::find_if(seen, [](const std::string& l) { return l.find("when_done") != l.npos; });
        // Both are iterators into the same vector, so the smaller one was logged first.
        EXPECT_LT(started, done);
        EXPECT_TRUE(host.world.pending_replies.empty());

        // The key travels in its one header and nowhere else: not the body, the log or the data folder.
        const auto requests = server.requests();
        // Asserted, not just expected, because requests[0] is read below.
        ASSERT_EQ(requests.size(), 1u);
        for (const auto& [name, value] : requests[0].headers) {
            if (value.find(kSecret) != std::string::npos) {
                EXPECT_EQ(name, anthropic ? "x-api-key" : "Authorization");
            }
        }
        // The loop above would also pass if no header held the key, so this requires the header
        // with its exact value: the bare key for Anthropic, "Bearer " and the key otherwise.
        EXPECT_EQ(requests[0].headers.find(anthropic ? "x-api-key" : "Authorization")->second,
                  anthropic ? std::string(kSecret) : "Bearer " + std::string(kSecret));
        EXPECT_EQ(requests[0].body.find(kSecret), std::string::npos);
        for (const sys::LogLine& line : sys::recent_log_lines(sys::kRecentLogLines))
            EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
        EXPECT_FALSE(tree_holds(host.root.path(), kSecret));
    }
}

// The server quotes the key in a 401 answer, and the mod then prints the error, saves it and
// panics with it. None of these three ways out may carry the key itself.
TEST(AiModule, AKeyQuotedBackByTheServerReachesNoErrorLogOrFile) {
    LoopbackServer server;
    server.server().Post("/chat/completions", [](const httplib::Request& request, httplib::Response& response) {
        // Echoes the request's own header back, in the body and in a header of the answer.
        const std::string sent = request.get_header_value("Authorization");
        response.status = 401;
        response.set_header("WWW-Authenticate", sent);
        response.set_content("{\"error\":\"key not valid\",\"you_sent\":\"" + sent + "\"}", "application/json");
    });
    server.start();
    AiEnvironment env({{"MORVIC_AI_PROVIDER", "openai"}, {"MORVIC_AI_URL", server.url()}, {"MORVIC_AI_MODEL", "m1"},
                       {"MORVIC_AI_KEY", kSecret}});
    ModHost host;
    host.write_mod("@morvic/asker/mod.rn",
                   "pub fn init() {\n"
                   "    let reply = ai::ask(\"\", \"hi\");\n"
                   "    reply.when_done = || { println!(\"failed: {}\", reply.error); save(\"error\", reply.error); "
                   "panic!(\"{}\", reply.error) };\n"
                   "    #{ reply: reply }\n"
                   "}\n");
    host.start();
    // The panic inside the callback logs a line with "when_done", and it comes after the print and
    // the save, so waiting for it covers all three.
    const std::vector<std::string> seen = frames_until(host, "when_done");

    // The server's body is quoted as it came, with only the key replaced; the "Bearer " before it
    // stays.
    EXPECT_THAT(lines_with(seen, "failed:"),
                testing::ElementsAre(HasSubstr(
                    "failed: the model server said 401: {\"error\":\"key not valid\",\"you_sent\":\"Bearer [key]\"}")));
    EXPECT_THAT(lines_with(seen, "when_done"), testing::Not(testing::IsEmpty())) << "the panic reached the log";
    for (const sys::LogLine& line : sys::recent_log_lines(sys::kRecentLogLines))
        EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
    EXPECT_FALSE(tree_holds(host.root.path(), kSecret));
    // Shows that the save really took place; without it, the check before this one would also pass
    // on a folder that never got the error.
    EXPECT_TRUE(tree_holds(host.root.path(), "Bearer [key]")) << "the saved error";
}

// A script of calls into the `ai` module, run as a mod of the given folder.
struct AiScript {
    // Each function wraps the module's calls thinly, so a test can run one by name and pass native
    // values as its arguments.
    ScriptHost script{
        "pub fn status() { ai::status() }\n"
        "pub fn model() { ai::model() }\n"
        "pub fn credits() { ai::credits() }\n"
        "pub fn ask() { ai::ask(\"\", \"hi\") }\n"
        "pub fn chat(messages) { ai::chat(messages) }\n"
        "pub fn cancel(reply) { reply.cancel(); [reply.done(), reply.failed()] }\n"
        "pub fn field(reply) { [reply.text, reply.error] }\n"};
    TempFolder mods;
    World world;

    // The folder decides whether a mod counts as built-in: running_parent is mods/@morvic for a
    // built-in one and the mods folder itself for a plain one.
    explicit AiScript(const AiEnvironment& env, bool built_in = true) {
        world.folders.mods = mods.path();
        world.folders.saves = env.saves();
        world.folders.running_parent = built_in ? mods / "@morvic" : mods.path();
    }
    // For calls that must succeed. A script error fails the test but doesn't stop it: the caller
    // gets an empty value and goes on.
    rune::Value call(std::string_view name, std::vector<rune::Value> args = {}) {
        auto result = script.call(world, name, std::move(args));
        EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
        return result ? *result : rune::Value();
    }
    // The result is dereferenced without a check, so name must be a function that returns a
    // string.
    std::string text(std::string_view name) { return std::string(*rune::read_text(call(name))); }
    // For calls that must fail. A success isn't reported here but comes back as "<no error>",
    // which the caller's comparison then rejects.
    std::string error(std::string_view name, std::vector<rune::Value> args = {}) {
        auto result = script.call(world, name, std::move(args));
        return result ? "<no error>" : result.error();
    }
};

// Builds the script object #{ role, content }. Without content the field is left out altogether,
// and content may be of any type, so the same helper makes good and malformed messages.
rune::Value message(std::string role, std::optional<rune::Value> content) {
    std::vector<rune::Field> fields{{"role", rune::make_string(std::move(role))}};
    if (content) fields.emplace_back("content", *content);
    return rune::make_object(std::move(fields));
}

// The reference points into the shared Reply, so the value must stay alive for as long as it is
// used.
const Reply& reply_of(const rune::Value& value) {
    const auto reply = rune::Shared<Reply>::from(value);
    EXPECT_TRUE(reply);
    return **reply->try_read();  // the borrow ends at once; tests only read between calls
}

// Follows the status through its course: "off" without a model, "ready" with one, "busy" while a
// reply is pending, and "ready" again once a tick has taken the finished reply.
TEST(AiModule, StatusAndModelFollowTheSettingsAndThePendingReplies) {
    {
        AiEnvironment env;
        AiScript ai(env);
        EXPECT_EQ(ai.text("status"), "off");
        EXPECT_EQ(ai.text("model"), "none");
        const rune::Value reply = ai.call("ask");  // registered, to fail at the first tick
        EXPECT_EQ(ai.text("status"), "off");
        EXPECT_FALSE(reply_of(reply).finished);
        // Without a model the ask itself raises no script error. This tick ends the reply, takes
        // it off the pending list and leaves a text that tells the user what to do.
        ai.world.tick(0.01);
        EXPECT_TRUE(ai.world.pending_replies.empty());
        EXPECT_EQ(reply_of(reply).error, "no model is chosen yet: pick or add one at the bottom of the panel");
    }
    // A silent service: the main thread neither waits at the start nor at a tick.
    SilentServer silent;
    // The provider is written "Groq" here and comes back as "groq" in the model text. No key is
    // set, and the status is "ready" all the same.
    AiEnvironment env({{"MORVIC_AI_URL", silent.url()}, {"MORVIC_AI_MODEL", "m1"}, {"MORVIC_AI_PROVIDER", "Groq"}});
    AiScript ai(env);
    EXPECT_EQ(ai.text("model"), "m1 (groq)");
    EXPECT_EQ(ai.text("status"), "ready");
    const auto before = std::chrono::steady_clock::now();
    // An empty list of messages is a valid call and gives a pending reply like any other.
    const rune::Value reply = ai.call("chat", {rune::make_vec()});
    for (int i = 0; i < 5; ++i) ai.world.tick(0.01);
    // The call and five ticks stay far below a second unless one of them waits for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(ai.text("status"), "busy");
    // Cancelling finishes the reply at once, with its error text, and needs no tick for that.
    ai.call("cancel", {reply});
    EXPECT_TRUE(reply_of(reply).finished);
    EXPECT_EQ(reply_of(reply).error, "cancelled");
    EXPECT_EQ(ai.text("status"), "busy");  // until the next tick takes it
    ai.world.tick(0.01);
    EXPECT_EQ(ai.text("status"), "ready");
}

// A plain mod is refused by each function tried here and leaves no pending reply. Malformed
// messages are reported ahead of that refusal, so even a plain mod gets the message error for
// them.
TEST(AiModule, OnlyBuiltInModsMayAskAndMalformedMessagesComeFirst) {
    AiEnvironment env;
    AiScript plain(env, false);
    const rune::Value good_message = message("user", rune::make_string("hi"));
    const rune::Value good = rune::make_vec({good_message});
    EXPECT_THAT(plain.error("chat", {good}), HasSubstr("ai:: is only available to built-in @morvic mods"));
    EXPECT_THAT(plain.error("model"), HasSubstr("ai::model is only available to built-in @morvic mods"));
    EXPECT_THAT(plain.error("ask"), HasSubstr("ai:: is only available to built-in @morvic mods"));
    EXPECT_TRUE(plain.world.pending_replies.empty());

    const std::string malformed = "each message is #{ role: \"user\", content: \"...\" }";
    // Three ways to be malformed: no content, a number as content, and a message that isn't an
    // object. The good message in front shows that the check goes past the first one.
    for (const rune::Value& bad : {message("user", std::nullopt), message("user", rune::Value::i64(3)), rune::make_string("hi")})
        EXPECT_THAT(plain.error("chat", {rune::make_vec({good_message, bad})}), HasSubstr(malformed));
}

// Holds the registration to a fixed list with each function's path, argument names and number of
// documentation lines, in order. Adding, moving or renaming a function means changing the list
// here too.
TEST(AiModule, NineFunctionsInOrderWithArgumentsAndDocumentation) {
    const auto module = ai::register_ai_module();
    ASSERT_TRUE(module) << module.error();
    std::vector<std::string> rows;
    for (const rune::Module::Item& item : module->items()) {
        ASSERT_NE(item.entry, nullptr);
        std::string row = item.path + "(" + fmt::format("{}", fmt::join(item.entry->arg_names, ", ")) + ")";
        // Exactly one leading blank is allowed: a line with none fails, and so does a line with
        // two.
        for (const std::string& line : item.entry->docs) EXPECT_TRUE(line.starts_with(" ") && !line.starts_with("  ")) << line;
        if (item.path == "ai::chat") {
            EXPECT_THAT(item.entry->docs,
                        testing::ElementsAre(
                            " Sends a whole conversation, each message `#{ role, content }` with role \"system\", \"user\"",
                            " or \"assistant\", and returns the `Reply` that fills in as the answer streams."));
        }
        rows.push_back(row + " " + std::to_string(item.entry->docs.size()));
    }
    EXPECT_THAT(rows, testing::ElementsAre("ai::ask(system, prompt) 2", "ai::chat(messages) 2", "ai::status() 1", "ai::model() 1",
                                           "ai::credits() 2", "ai::save_chat(id, messages) 2", "ai::chats() 1",
                                           "ai::load_chat(id) 2", "ai::delete_chat(id) 2"));

    // Reply: its fields, then done, failed and cancel, each taking only `self`.
    const auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    std::vector<std::string> methods;
    // The check on entry leaves out items that have no argument names to print.
    for (const rune::Module::Item& item : root->items())
        if (item.path.starts_with("Reply::") && item.entry)
            methods.push_back(item.path + "(" + fmt::format("{}", fmt::join(item.entry->arg_names, ", ")) + ")");
    EXPECT_THAT(methods, testing::ElementsAre("Reply::done(self)", "Reply::failed(self)", "Reply::cancel(self)"));
}

// The memory error must come before the reply joins the pending list, or a reply that the script
// never received would stay there.
TEST(AiModule, AReplyOverTheMemoryLimitStartsNothing) {
    AiEnvironment env({{"MORVIC_AI_URL", "http://127.0.0.1:9"}, {"MORVIC_AI_MODEL", "m1"}});
    AiScript ai(env);
    std::string error;
    {
        // Opened after the script is built and closed before the checks, so only the call itself
        // runs short of memory.
        rune::memory::Scope tight(64);  // less than a Reply needs
        error = ai.error("ask");
    }
    EXPECT_THAT(error, HasSubstr("Out of memory"));
    EXPECT_TRUE(ai.world.pending_replies.empty());
}

// The cache outlives a single test, so it is emptied first; otherwise an earlier lookup could
// answer for this one.
void reset_credits() {
    std::lock_guard lock(ai::credits_cache().lock);
    ai::credits_cache().state = {};
}
// Returns a copy made under the lock, because a lookup may be writing to the cache at the same
// moment.
ai::CreditsState credits_state() {
    std::lock_guard lock(ai::credits_cache().lock);
    return ai::credits_cache().state;
}

// With the anthropic provider, credits are None and no lookup starts. With openrouter, the first
// call gives None and starts a lookup in the background, and later calls read the cache. An
// outdated value is still returned while a new lookup runs.
TEST(AiModule, CreditsComeFromTheCacheAndRefreshAfterThirtySeconds) {
    reset_credits();
    // Opens the returned Option on the script side: one function tells whether it is None, the
    // other takes out the value.
    ScriptHost option("pub fn check(v) { v.is_none() } pub fn value(v) { v.unwrap() }");
    {
        AiEnvironment env({{"MORVIC_AI_PROVIDER", "anthropic"}, {"MORVIC_AI_KEY", kSecret}});
        AiScript ai(env);
        EXPECT_TRUE(option.call(ai.world, "check", {ai.call("credits")})->as_bool());
        EXPECT_FALSE(credits_state().checked_at);  // no lookup started
    }
    LoopbackServer server;
    // Atomic because the server's handler counts on another thread while the test reads.
    std::atomic<int> lookups = 0;
    server.server().Get("/credits", [&](const httplib::Request&, httplib::Response& response) {
        ++lookups;
        // The credits left are the total minus the usage: 10 - 5.5 = 4.5.
        response.set_content(R"({"data":{"total_credits":10,"total_usage":5.5}})", "application/json");
    });
    server.start();
    AiEnvironment env({{"MORVIC_AI_PROVIDER", "openrouter"}, {"MORVIC_AI_URL", server.url()}, {"MORVIC_AI_KEY", kSecret}});
    AiScript ai(env);
    // This call starts the lookup but doesn't wait for it, so the loop below polls the cache until
    // the amount is stored.
    EXPECT_TRUE(option.call(ai.world, "check", {ai.call("credits")})->as_bool());
    for (auto end = std::chrono::steady_clock::now() + 5s; !credits_state().dollars && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(1ms);
    // Well within 30 s of the lookup, so the value comes from the cache and the count stays at 1.
    EXPECT_EQ(option.call(ai.world, "value", {ai.call("credits")})->as_f64(), 4.5);
    EXPECT_EQ(lookups, 1);

    // On a test clock from the lookup's own stamp: exactly 30 s is still fresh, 1 ns more is not.
    const auto stamped = *credits_state().checked_at;
    const ai::AiConfig config = ai::resolve_config(env.saves());
    EXPECT_EQ(ai::cached_credits(config, stamped + 30s), 4.5);
    // The unmoved stamp is the sign that no new lookup began.
    EXPECT_EQ(credits_state().checked_at, stamped);
    // Past the limit the old 4.5 still comes back, but the stamp moves at once, before the answer
    // is in, so calls made meanwhile find a fresh stamp.
    EXPECT_EQ(ai::cached_credits(config, stamped + 30s + 1ns), 4.5);
    EXPECT_EQ(credits_state().checked_at, stamped + 30s + 1ns);
    // Waits on the request count, since the amount is the same before and after the second lookup.
    for (auto end = std::chrono::steady_clock::now() + 5s; lookups < 2 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(lookups, 2);
    std::this_thread::sleep_for(20ms);  // lets the lookup store before the server goes
}

}  // namespace
