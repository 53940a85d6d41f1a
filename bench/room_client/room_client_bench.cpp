// Room frames against nlohmann::json on the same texts (goal: 200,000 frames a second each on
// one core), the once-a-frame drain with a thousand events waiting, and connected clients
// against the loopback room server: from `send` to the frame on the wire with acks flowing
// (goal: under 25 ms at the 99th percentile), the idle CPU of 20 clients, and polling them.
// Last, the app's frames per second, longest frame and resident memory with a mod online in a
// room, beside the same while the server floods: that room and rooms it never joined, the room's
// `joined` again and again with 20,000 and 700,000 members, reliable messages whose data holds
// 65,535 and 1,500,000 numbers, a mod that lists rooms again at every answer of 10 MB, and fast
// data of 256 kinds for a busy handler.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crowded_room.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "room_client/events.h"
#include "room_client/frames.h"
#include "room_client/room_client.h"
#include "room_server.h"
#include "scripting/rooms.h"
#include "started_mods.h"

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

// The room a join or send frame names: its first member after "t".
std::string room_of(const std::string& frame) {
    const size_t start = frame.find(R"("room":")") + 8;
    return frame.substr(start, frame.find('"', start) - start);
}

// The server confirms every join and acknowledges every reliable message in its room.
std::vector<std::string> ack_and_confirm(const std::string& received) {
    if (received.starts_with(R"({"t":"join")"))
        return {R"({"t":"joined","room":{"experience":"e","id":")" + room_of(received) +
                R"(","name":"n","capacity":8,"members":[]},"at":{"run":1,"seq":0},"resumed":false})"};
    if (received.starts_with(R"({"t":"send")")) {
        const size_t at = received.rfind(R"("id":)") + 5;
        return {R"({"t":"ack","room":")" + room_of(received) + R"(","id":)" +
                received.substr(at, received.size() - at - 1) + "}"};
    }
    return {};
}

// Clients that have joined one room each, and are online.
struct ConnectedClients {
    RoomServer server;
    std::vector<RoomClient> clients;

    explicit ConnectedClients(int count) {
        server.respond_with(ack_and_confirm);
        for (int i = 0; i < count; ++i) {
            clients.push_back(RoomClient::connect(server.url(), "tok", "e"));
            clients.back().join("r" + std::to_string(i));
        }
        server.wait_for_messages(static_cast<size_t>(count));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (RoomClient& client : clients) client.poll_event();
    }
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each iteration: one reliable send, timed until the server has it.
void BM_SendToWire(benchmark::State& state) {
    ConnectedClients room(1);
    std::vector<double> ms;
    size_t expected = room.server.messages().size();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        room.clients[0].send("r0", "move", JsonObject{{"x", 1.5}, {"y", -2}});
        if (!room.server.wait_for_messages(++expected, std::chrono::seconds(5))) state.SkipWithError("the frame never arrived");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        room.clients[0].poll_event();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p99_ms"] = ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_IdleConnectedClients(benchmark::State& state) {
    ConnectedClients room(20);
    for (auto _ : state) {
        const double cpu = cpu_seconds();
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.counters["core_share"] = (cpu_seconds() - cpu) / wall;
    }
}

void BM_PollTwentyIdleClients(benchmark::State& state) {
    ConnectedClients room(20);
    for (auto _ : state)
        for (RoomClient& client : room.clients) benchmark::DoNotOptimize(client.poll_event());
}

// A mod in room r1 that looks at everything that reaches it.
constexpr std::string_view kOnlineMod = R"(
pub fn init() { rooms::join("r1"); #{ got: 0 } }
pub fn on_room_joined(room, state) { state.got += 1; }
pub fn on_room_message(m, state) { state.got += 1; }
pub fn on_room_fast(m, state) { state.got += 1; }
pub fn update(dt, state) { }
)";

// The same, asking for the list of rooms again whenever one arrives.
constexpr std::string_view kListingMod = R"(
pub fn init() { rooms::join("r1"); rooms::list(); #{ got: 0 } }
pub fn on_room_joined(room, state) { state.got += 1; }
pub fn on_rooms(list, state) { state.got += list.len(); rooms::list(); }
pub fn on_room_error(e, state) { rooms::list(); }
pub fn update(dt, state) { }
)";

// The same, but its handler of fast data runs 20,000 steps each time.
constexpr std::string_view kBusyMod = R"(
pub fn init() { rooms::join("r1"); #{ got: 0 } }
pub fn on_room_fast(m, state) { let n = 0; while n < 20000 { n += 1; } state.got += 1; }
pub fn update(dt, state) { }
)";

// What a hostile server sends as fast as it can: fast data and announcements of ever new
// members in the room, and announcements for rooms the client never joined.
std::string mixed_flood_frame(size_t n) {
    const std::string id = std::to_string(n);
    switch (n % 3) {
        case 0: return R"({"t":"fast","room":"r1","from":"u)" + id + R"(","kind":"pos","data":{"x":)" + id + "}}";
        case 1:
            return R"({"t":"message","room":"r1","seq":)" + id + R"(,"from":"u)" + id +
                   R"(","kind":"@joined","data":{"name":"N)" + id + R"("}})";
        default:
            return R"({"t":"message","room":"x)" + id + R"(","seq":1,"from":"u)" + id +
                   R"(","kind":"@joined","data":{"name":"N)" + id + R"("}})";
    }
}

// Fast data in the room under 256 kinds in turn, so that no two waiting ones are alike.
std::string kinds_flood_frame(size_t n) {
    return R"({"t":"fast","room":"r1","from":"u","kind":"k)" + std::to_string(n % 256) + R"(","data":)" +
           std::to_string(n) + "}";
}

long resident_megabytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4096 / (1 << 20);
}

struct OnlineRun {
    const char* name;
    std::string_view mod;
    std::function<std::string(size_t n)> flood;  // none: quiet
    const char* quiet_peer;                      // the run it is compared with
    std::shared_ptr<const std::string> rooms_list;  // the answer to every list of rooms; none: "[]"
};

const std::vector<OnlineRun>& online_runs() {
    static const std::vector<OnlineRun> runs = [] {
        auto joined_20k = std::make_shared<std::string>(crowded_joined(20'000, "e"));
        auto joined_700k = std::make_shared<std::string>(crowded_joined(700'000, "e"));
        auto message_65535 = std::make_shared<std::string>(long_message(65'535));
        auto message_1500k = std::make_shared<std::string>(long_message(1'500'000));
        auto list_10mb = std::make_shared<const std::string>(crowded_rooms_list(10'000'000, "e"));
        return std::vector<OnlineRun>{
            {"quiet", kOnlineMod, {}, nullptr},
            {"flooded", kOnlineMod, mixed_flood_frame, "quiet"},
            {"joined_again_20000", kOnlineMod, [joined_20k](size_t) { return *joined_20k; }, "quiet"},
            {"joined_again_700000", kOnlineMod, [joined_700k](size_t) { return *joined_700k; }, "quiet"},
            {"messages_of_65535", kOnlineMod, [message_65535](size_t) { return *message_65535; }, "quiet"},
            {"messages_of_1500000", kOnlineMod, [message_1500k](size_t) { return *message_1500k; }, "quiet"},
            {"rooms_lists_of_10mb", kListingMod, {}, "quiet", list_10mb},
            {"busy_quiet", kBusyMod, {}, nullptr},
            {"busy_kinds_flooded", kBusyMod, kinds_flood_frame, "busy_quiet"},
        };
    }();
    return runs;
}

struct OnlineResult {
    double frames_per_s = 0;
    double longest_frame_ms = 0;
    long rss_mb = 0, rss_growth_mb = 0;
    size_t answers = 0;  // flooded frames and rooms lists the server sent during the run
};
std::map<std::string, OnlineResult> online_results;

// Each iteration: one frame of the app, the mods' update and then the rooms manager, paced at
// 60 a second as the display would; work_ms is the frame's own time without that wait.
void BM_OnlineModFrame(benchmark::State& state, const OnlineRun* online) {
    const OnlineRun& run = *online;
    RoomServer server;
    server.respond_with(ack_and_confirm);
    server.serve_http([list = run.rooms_list](const SeenUpgrade&, const std::string&) -> std::pair<unsigned, std::string> {
        return {200, list ? *list : "[]"};
    });
    const TempFolder root;
    root.write("mods/@bench/game/mod.rn", run.mod);
    engine::world::World world;
    auto runner = start_mods(root, world);
    if (!runner) return state.SkipWithError(runner.error().c_str());
    scripting::RoomsManager rooms;
    const scripting::PermissionFn permission = [&](std::string_view) {
        return scripting::OnlinePermission{scripting::OnlinePermission::Session{server.url(), "tok"}};
    };
    const auto frame = [&] {
        runner->update(world, 1.0 / 60);
        rooms.retain_mods(world.mod_names, world);
        rooms.pump(world, permission);
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (world.rooms_online.empty() && std::chrono::steady_clock::now() < give_up) frame();
    if (world.rooms_online.empty()) return state.SkipWithError("the mod never went online");
    for (int i = 0; i < 10; ++i) frame();  // its room_joined is handled
    const long resident_before = resident_megabytes();
    long resident_most = resident_before;
    const size_t requests_before = server.upgrades().size();
    if (run.flood) server.flood([next = run.flood, n = size_t{0}]() mutable { return next(n++); });
    const auto started = std::chrono::steady_clock::now();
    std::chrono::duration<double, std::milli> work{0}, longest{0};
    auto frame_start = started;
    for (auto _ : state) {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - frame_start));
        frame_start = now;
        frame();
        work += std::chrono::steady_clock::now() - frame_start;
        resident_most = std::max(resident_most, resident_megabytes());
        std::this_thread::sleep_until(frame_start + std::chrono::microseconds(16'667));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    server.flood({});
    if (runner->mods.empty() || !runner->mods.front().loaded()) return state.SkipWithError("the mod was unloaded");
    OnlineResult& result = online_results[run.name];
    const size_t lists = run.rooms_list ? server.upgrades().size() - requests_before : 0;
    result = {double(state.iterations()) / seconds, longest.count(), resident_most, resident_most - resident_before,
              server.flooded() + lists};
    state.counters["frames_per_s"] = result.frames_per_s;
    state.counters["longest_ms"] = result.longest_frame_ms;
    state.counters["work_ms"] = work.count() / double(state.iterations());
    state.counters["rss_mb"] = double(result.rss_mb);
    state.counters["answers"] = double(result.answers);
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_ReadMessageFrame", BM_ReadMessageFrame),
                        benchmark::RegisterBenchmark("BM_NlohmannReadMessageFrame", BM_NlohmannReadMessageFrame),
                        benchmark::RegisterBenchmark("BM_WriteSendFrame", BM_WriteSendFrame),
                        benchmark::RegisterBenchmark("BM_NlohmannWriteSendFrame", BM_NlohmannWriteSendFrame),
                        benchmark::RegisterBenchmark("BM_DrainThousandEvents", BM_DrainThousandEvents)})
        bench->Unit(benchmark::kMicrosecond)->Apply(keep_fastest<3>);
    benchmark::RegisterBenchmark("BM_SendToWire", BM_SendToWire)->Unit(benchmark::kMillisecond)->Iterations(300);
    benchmark::RegisterBenchmark("BM_IdleConnectedClients", BM_IdleConnectedClients)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_PollTwentyIdleClients", BM_PollTwentyIdleClients)->Unit(benchmark::kMicrosecond)->Apply(keep_fastest<3>);
    for (const OnlineRun& run : online_runs())
        benchmark::RegisterBenchmark((std::string("BM_OnlineModFrame/") + run.name).c_str(), BM_OnlineModFrame, &run)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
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
    if (const double us = reporter.time("BM_PollTwentyIdleClients"); us > 0)
        std::printf("%-40s %.2f us (goal: under 5)\n", "poll_event on 20 idle clients", us);
    std::printf("send to the wire at the 99th percentile and the idle CPU share of 20 clients: the p99_ms and\n"
                "core_share counters above (goals: under 25 ms; a report)\n");
    for (const OnlineRun& run : online_runs()) {
        const auto result = online_results.find(run.name);
        if (result == online_results.end()) continue;
        std::printf("a mod online, %-22s %5.1f frames/s (paced at 60), longest frame %.0f ms, RSS %ld MB, +%ld MB during "
                    "the run, %zu answers",
                    run.name, result->second.frames_per_s, result->second.longest_frame_ms, result->second.rss_mb,
                    result->second.rss_growth_mb, result->second.answers);
        if (const auto peer = run.quiet_peer ? online_results.find(run.quiet_peer) : online_results.end();
            peer != online_results.end() && peer->second.frames_per_s > 0)
            std::printf(", %.2fx %s (goals: 0.8x or more, no frame over 500 ms)",
                        result->second.frames_per_s / peer->second.frames_per_s,
                        run.quiet_peer);
        std::printf("\n");
    }
    benchmark::Shutdown();
}
