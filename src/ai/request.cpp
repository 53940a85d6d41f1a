/*
 * Starts a chat request from a script call and carries it out on a thread of its own.
 * start_request makes the Reply, a cancel flag and a channel, then gives the World the receiving
 * end and the thread the sending end. run_request builds the POST, passes the streamed lines to a
 * StreamReader and turns transport failures into Failed events. The settings and messages are
 * moved into the thread, so the two sides share only the cancel flag and the channel.
 */
#include "ai/request.h"

#include <atomic>
#include <chrono>
#include <memory>

#include "http/perform.h"
#include "sys/named_thread.h"
#include "base/text.h"
#include "engine/world/script_access.h"
#include "rune/memory.h"
#include "rune/native.h"
#include "sys/named_thread.h"

namespace ai {
namespace {

using namespace std::chrono_literals;
using engine::world::Reply;
namespace event = engine::world::reply_event;

constexpr auto kConnectLimit = 5s;
constexpr std::size_t kLineBuffer = 8192;

// The longest silence, before the head as between lines; shortened only by tests.
std::atomic<std::chrono::seconds> read_limit{180s};

}  // namespace

base::Result<rune::Value> start_request(rune::Vm& vm, std::vector<ChatMessage> messages) {
    return engine::world::with_world([&](engine::world::World& world) -> base::Result<rune::Value> {
        AiConfig config = resolve_config(world.folders.saves);
        // Held by both the Reply and the thread, so the flag stays valid whichever of them goes
        // first.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        const auto type = vm.context().native_type<Reply>();
        if (!type) return base::fail("couldn't start the request: the Reply type is not registered");
        rune::Value reply = rune::Shared<Reply>::make(type, Reply(cancel)).value();
        // Over the memory limit the call fails with the engine's own error as it returns.
        if (rune::memory::breached()) return reply;
        auto [sender, receiver] = sys::make_channel<engine::world::ReplyEvent>();
        if (config.model.empty()) {
            // Sent through the channel instead of failing the call: the script still gets its
            // Reply, and the receiver queued below brings the failure.
            sender.send(event::Failed{"no model is chosen yet: pick or add one at the bottom of the panel"});
        } else {
            const base::Status started = sys::start_named_thread(
                "ai", [config = std::move(config), messages = std::move(messages), cancel, sender = std::move(sender)] {
                    run_request(config, messages, cancel, sender);
                });
            if (!started) return base::fail("couldn't start the request: " + started.error());
        }
        // A thread that failed to start has already returned above, so no reply is left pending
        // without a sender.
        world.pending_replies.push_back({std::move(receiver), reply, world.current_mod});
        return reply;
    });
}

void run_request(const AiConfig& config, const std::vector<ChatMessage>& messages,
                 const engine::world::CancelFlag& cancel, const ReplySender& events) {
    const WireRequest wire = build_chat_request(config, messages);
    http::Request request;
    request.method = "POST";
    request.url = wire.url;
    request.headers = wire.headers;
    request.body = wire.body;
    request.connect_limit = kConnectLimit;
    // Read once, so the timeout message names the same limit the request ran with.
    const std::chrono::seconds waited = read_limit.load();
    request.read_limit = waited;
    request.buffer_bytes = kLineBuffer;
    // The key must not be handed on to whichever host a redirect names.
    request.follow_redirects = false;
    StreamReader reader(config.anthropic_style, config.max_tokens.has_value(), config.key);
    bool ended = false;  // by the reader, a bad line or the cancel flag
    // True asks for the next line. `!(ended = true)` sets the flag and yields false in one step,
    // which stops the reading.
    request.on_line = [&](std::string_view raw) {
        if (cancel->load(std::memory_order_relaxed)) return !(ended = true);
        const auto line = read_trimmed_line(raw);
        if (!line) events.send(event::Failed{dropped_text(line.error())});
        else if (reader.line(*line, events)) return true;
        return !(ended = true);
    };
    const auto response = http::perform(request);
    // The outcome was already sent, or nobody wants it any more; going on could report a second
    // one.
    if (ended) return;
    if (!response) {
        const http::Failure& failure = response.error();
        events.send(event::Failed{failure.unanswered ? unanswered_text(config.url, waited)
                                                     : unreachable_text(config.url, failure.reason)});
    } else if (response->status >= 400) {
        // A body that broke off or is not UTF-8 is left out, and the message then gives the status
        // alone.
        const bool readable = response->broken_off.empty() && base::is_valid_utf8(response->body);
        events.send(event::Failed{error_status_text(
            response->status, readable ? without_key(response->body, config.key) : "", response->retry_after)});
    } else if (response->status >= 300) {
        events.send(event::Failed{redirect_text(response->status)});
    } else if (!response->broken_off.empty()) {
        if (!cancel->load(std::memory_order_relaxed)) events.send(event::Failed{dropped_text(response->broken_off)});
    } else {
        // The body ended in order but without an end marker, so the reader judges by the finish
        // reason it has kept.
        reader.end_of_stream(events);
    }
}

void set_read_limit_for_tests(std::chrono::seconds limit) { read_limit.store(limit); }

}  // namespace ai
