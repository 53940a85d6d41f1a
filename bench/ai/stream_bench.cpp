// How fast streamed answers reach a Reply: one request reading 10,000 small chunks from a
// loopback service, beside 20 requests at once sharing the same 10,000 chunks; and what the
// main thread pays for a World tick that applies 100 waiting events, beside appending the same
// 100 pieces to a string. Goal: that tick under 0.1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/request.h"
#include "engine/world/api/object_types.h"
#include "engine/world/native_handles.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "loopback_server.h"
#include "scripting/context.h"

namespace {

using engine::world::ReplyEvent;
namespace event = engine::world::reply_event;

// Both request benchmarks move this many chunks in total, so their times can be compared. It has
// to divide evenly by kRequests: 10,000 / 20 gives each request 500 chunks.
constexpr int kChunks = 10'000;
constexpr int kRequests = 20;
// The content is two characters long, which is where the factor of 2 in both chunk checks comes
// from; changing "ab" means changing those too.
const std::string kLine = "data: {\"choices\":[{\"delta\":{\"content\":\"ab\"}}]}\n";

// Answers "/chat/completions" with `lines` text chunks, one line per HTTP chunk, then [DONE].
class ChunkServer {
public:
    ChunkServer() {
        loopback_.server().Post("/chat/completions", [](const httplib::Request& request, httplib::Response& response) {
            // The one message asks for that many chunks.
            const int lines = std::stoi(nlohmann::json::parse(request.body)["messages"][0]["content"].get<std::string>());
            // `sent` belongs to this response's own lambda, so requests answered at the same time
            // count separately. For 500 lines, the calls that find `sent` at 0 to 499 write one
            // chunk each, and the next call ends the answer.
            response.set_chunked_content_provider("text/event-stream", [lines, sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                if (sent++ < lines) return sink.write(kLine.data(), kLine.size());
                const std::string done = "data: [DONE]\n";
                sink.write(done.data(), done.size());
                sink.done();
                return true;
            });
        });
        // Started only once the route is registered, so no request can arrive before there is a
        // handler for it.
        loopback_.start();
    }
    std::string url() const { return loopback_.url(); }

private:
    LoopbackServer loopback_;
};

// Built on first use and shared by both request benchmarks. The initialization of a function's
// static is thread-safe, so the twenty threads may call this at once.
ChunkServer& server() {
    static ChunkServer s;
    return s;
}

// One request's text length; 2 characters a chunk when every chunk arrived.
std::size_t stream(int lines) {
    ai::AiConfig config;
    config.provider = "openai";
    config.model = "m";
    config.url = server().url();
    auto [sender, receiver] = sys::make_channel<ReplyEvent>();
    // run_request has to have sent everything by the time it returns: the loop below stops the
    // first time it finds the channel empty and doesn't wait for more.
    ai::run_request(config, {{"user", std::to_string(lines)}}, std::make_shared<std::atomic<bool>>(false), sender);
    std::size_t text = 0;
    bool done = false;
    while (auto e = receiver.try_receive()) {
        if (auto* piece = std::get_if<event::Text>(&*e)) text += piece->text.size();
        done = done || std::holds_alternative<event::Done>(*e);
    }
    // An answer that ends without Done counts as 0, so the caller's length check fails even when
    // all the text arrived.
    return done ? text : 0;
}

void BM_OneRequest10kChunks(benchmark::State& state) {
    for (auto _ : state)
        if (stream(kChunks) != 2u * kChunks) return state.SkipWithError("chunks lost");
    state.SetItemsProcessed(state.iterations() * kChunks);
}

void BM_TwentyRequestsAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::size_t> lengths(kRequests);
        std::vector<std::thread> threads;
        // Each thread writes only its own element of a vector that already has its full size, and
        // the lengths are read after the joins, so no lock is needed. `i` is captured by copy
        // because the loop goes on changing it.
        for (int i = 0; i < kRequests; ++i) threads.emplace_back([&, i] { lengths[i] = stream(kChunks / kRequests); });
        for (std::thread& t : threads) t.join();
        // Each request owes 2 * 10,000 / 20 = 1,000 characters.
        for (std::size_t length : lengths)
            if (length != 2u * kChunks / kRequests) return state.SkipWithError("chunks lost");
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
}

void BM_TickApplying100Events(benchmark::State& state) {
    engine::world::World world;
    auto [sender, receiver] = sys::make_channel<ReplyEvent>();
    const rune::Value reply = scripting::host_object(engine::world::Reply(std::make_shared<std::atomic<bool>>(false)));
    // Only Text events are sent, never Done, so the Reply has to stay pending through every tick.
    // `reply` remains a handle to the same object, through which its text is read at the end.
    world.pending_replies.push_back({std::move(receiver), reply, 0});
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) sender.send(event::Text{"piece "});
        const auto start = std::chrono::steady_clock::now();
        world.tick(1.0 / 60);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // "piece " has 6 characters, so 100 events add 600 in each iteration: after 1,000 iterations
    // the text must hold 600,000.
    if (world.pending_replies.size() != 1 ||
        (*engine::world::read_object<engine::world::Reply>(reply))->text.size() != 600 * std::size_t(state.iterations()))
        state.SkipWithError("events lost");
}

void BM_Append100Pieces(benchmark::State& state) {
    std::string text;
    std::vector<std::string> pieces(100, "piece ");
    for (auto _ : state) {
        // Copied before the clock starts, just as the sends stay outside the tick's time. `text`
        // is kept across iterations like the Reply's, so both sides append to a string that keeps
        // growing.
        std::vector<std::string> waiting = pieces;
        const auto start = std::chrono::steady_clock::now();
        for (std::string& piece : waiting) text += piece;
        benchmark::DoNotOptimize(text.data());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Real time is used because the server's work, and that of the twenty requests, runs on other
    // threads, which the main thread's CPU time would miss.
    for (auto* bench : {benchmark::RegisterBenchmark("BM_OneRequest10kChunks", BM_OneRequest10kChunks),
                        benchmark::RegisterBenchmark("BM_TwentyRequestsAtOnce", BM_TwentyRequestsAtOnce)})
        bench->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(keep_fastest<3>);
    // Only the main thread's part is timed: the sends stand in for the request thread.
    for (auto* bench : {benchmark::RegisterBenchmark("BM_TickApplying100Events", BM_TickApplying100Events),
                        benchmark::RegisterBenchmark("BM_Append100Pieces", BM_Append100Pieces)})
        bench->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A time that isn't positive prints nothing, which also rules out dividing by zero. The time
    // covers all 10,000 chunks, so 50,000 us would print 200,000 chunks a second.
    for (const char* name : {"BM_OneRequest10kChunks", "BM_TwentyRequestsAtOnce"})
        if (const double us = reporter.time(name); us > 0) std::printf("%-40s %.0f chunks a second\n", name, kChunks / us * 1e6);
    if (const double us = reporter.time("BM_TickApplying100Events"); us > 0)
        std::printf("%-40s %.1f us (goal: under 100)\n", "tick applying 100 events", us);
    // Both sides carry the same number of chunks, so the ratio shows what splitting them over 20
    // connections costs or gains.
    reporter.print_ratio("BM_TwentyRequestsAtOnce", "BM_OneRequest10kChunks", "20 at once / one request");
    reporter.print_ratio("BM_TickApplying100Events", "BM_Append100Pieces", "tick / appending the pieces");
    benchmark::Shutdown();
}
