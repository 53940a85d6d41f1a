// Room frames against nlohmann::json on the same texts (goal: 200,000 frames a second each on
// one core), and the once-a-frame drain with a thousand events waiting.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "fastest_run_reporter.h"
#include "room_client/events.h"
#include "room_client/frames.h"

namespace {

using namespace room_client;

// A 200-byte `message` frame as a server sends it.
const std::string& message_text() {
    static const std::string text = [] {
        std::string t =
            R"({"t":"message","room":"room-5f3a","seq":48213,"from":"acct-7c21","kind":"move",)"
            R"("data":{"x":12.5,"y":-3.25,"path":[1,2,3,4,5],"name":"player one","flags":{"run":true,"jump":false},"pad":")";
        t += std::string(200 - t.size() - 3, 'p');
        return t + "\"}}";
    }();
    return text;
}

const ClientFrame& send_frame() {
    static const ClientFrame frame = [] {
        auto message = parse_server_frame(message_text());
        auto& read = std::get<ServerFrame::Message>(message->value);
        return ClientFrame{ClientFrame::Send{read.room, read.kind, read.data, 48213}};
    }();
    return frame;
}

const nlohmann::json& send_json() {
    static const nlohmann::json json = [] {
        nlohmann::json parsed = nlohmann::json::parse(message_text());
        return nlohmann::json{{"t", "send"}, {"room", parsed["room"]}, {"kind", parsed["kind"]}, {"data", parsed["data"]},
                              {"id", 48213}};
    }();
    return json;
}

void BM_ReadMessageFrame(benchmark::State& state) {
    const std::string& text = message_text();
    for (auto _ : state) {
        auto frame = parse_server_frame(text);
        if (!frame) state.SkipWithError(frame.error().c_str());
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NlohmannReadMessageFrame(benchmark::State& state) {
    const std::string& text = message_text();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetItemsProcessed(state.iterations());
}

void BM_WriteSendFrame(benchmark::State& state) {
    const ClientFrame& frame = send_frame();
    for (auto _ : state) {
        std::string out;
        out.reserve(128);
        write_client_frame(out, frame);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NlohmannWriteSendFrame(benchmark::State& state) {
    const nlohmann::json& json = send_json();
    for (auto _ : state) benchmark::DoNotOptimize(json.dump());
    state.SetItemsProcessed(state.iterations());
}

void BM_DrainThousandEvents(benchmark::State& state) {
    auto [sender, receiver] = make_channel<RoomEvent>();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) sender.send({RoomEvent::Message{"room-5f3a", "acct-7c21", "move", i}});
        state.ResumeTiming();
        auto events = drain_events(receiver);
        if (events.size() != 1000) state.SkipWithError("the drain missed events");
        benchmark::DoNotOptimize(events);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_ReadMessageFrame", BM_ReadMessageFrame),
                        benchmark::RegisterBenchmark("BM_NlohmannReadMessageFrame", BM_NlohmannReadMessageFrame),
                        benchmark::RegisterBenchmark("BM_WriteSendFrame", BM_WriteSendFrame),
                        benchmark::RegisterBenchmark("BM_NlohmannWriteSendFrame", BM_NlohmannWriteSendFrame),
                        benchmark::RegisterBenchmark("BM_DrainThousandEvents", BM_DrainThousandEvents)})
        bench->Unit(benchmark::kMicrosecond)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("message frame: %zu bytes\n", message_text().size());
    for (const char* name : {"BM_ReadMessageFrame", "BM_WriteSendFrame"})
        if (const double us = reporter.time(name); us > 0)
            std::printf("%-40s %.0f frames/s (goal: 200000)\n", name, 1e6 / us);
    reporter.print_ratio("BM_NlohmannReadMessageFrame", "BM_ReadMessageFrame", "read speed / nlohmann::json parse");
    reporter.print_ratio("BM_NlohmannWriteSendFrame", "BM_WriteSendFrame", "write speed / nlohmann::json dump");
    if (const double us = reporter.time("BM_DrainThousandEvents"); us > 0)
        std::printf("%-40s %.1f us\n", "drain of 1000 waiting events", us);
    benchmark::Shutdown();
}
