// A hostile room server against a mod online: floods and bursts from the loopback room server
// while the mod host runs its frames, the rooms manager included.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "address_space_cap.h"
#include "crowded_room.h"
#include "held_memory.h"
#include "mod_host.h"
#include "processor_wait.h"
#include "room_client/records.h"
#include "room_server.h"
#include "scripting/rooms.h"

namespace {

using namespace std::chrono_literals;
using P = scripting::OnlinePermission;

constexpr std::string_view kFloodRoom = R"({"experience":"@test/game","id":"r1","name":"Hall","capacity":8,"members":[]})";

std::vector<std::string> confirm_flood_join(const std::string& received) {
    if (!received.starts_with(R"({"t":"join")")) return {};
    return {R"({"t":"joined","room":)" + std::string(kFloodRoom) + R"(,"at":{"run":1,"seq":0},"resumed":false})"};
}

// A mod in room r1 that looks at what reaches it, keeps only a count, and says so from its
// update.
constexpr std::string_view kCountingMod = R"(
pub fn init() { rooms::join("r1"); #{ frames: 0, got: 0 } }
pub fn on_room_joined(room, state) { println!("joined {}", room.players.len()); }
pub fn on_room_message(m, state) { state.got += 1; if m.data.len() == 0 { println!("empty"); } }
pub fn on_room_fast(m, state) { state.got += 1; }
pub fn update(dt, state) {
    state.frames += 1;
    if state.frames % 10 == 0 { println!("frames {} got {}", state.frames, state.got); }
}
)";

// The same, but each fast message costs its handler 20,000 steps.
constexpr std::string_view kBusyMod = R"(
pub fn init() { rooms::join("r1"); #{ frames: 0, got: 0 } }
pub fn on_room_joined(room, state) { println!("joined {}", room.players.len()); }
pub fn on_room_fast(m, state) { let n = 0; while n < 20000 { n += 1; } state.got += 1; }
pub fn update(dt, state) {
    state.frames += 1;
    if state.frames % 10 == 0 { println!("frames {} got {}", state.frames, state.got); }
}
)";

bool has_joined(const std::vector<std::string>& lines) {
    return std::ranges::any_of(lines, [](const std::string& line) { return line.starts_with("[@test/game] joined"); });
}

struct OnlineMod {
    RoomServer server;
    ModHost host;
    scripting::RoomsManager rooms;
    scripting::PermissionFn permission = [this](std::string_view) { return P{P::Session{server.url(), "tok"}}; };
    int frames = 0, mod_frames = 0, got = 0;

    explicit OnlineMod(std::string_view mod) {
        server.respond_with(confirm_flood_join);
        host.write_mod("@test/game/mod.rn", mod);
        host.start();
    }

    // One frame of the app: the mods, then the rooms manager. What the mod said of its counts
    // is read back.
    std::vector<std::string> frame() {
        host.frame();
        rooms.retain_mods(host.world.mod_names, host.world);
        rooms.pump(host.world, permission);
        ++frames;
        std::vector<std::string> lines = host.logged();
        for (const std::string& line : lines)
            std::sscanf(line.c_str(), "[@test/game] frames %d got %d", &mod_frames, &got);
        return lines;
    }
    bool frames_until(const std::function<bool(const std::vector<std::string>&)>& done,
                      std::chrono::seconds limit = 10s) {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < give_up) {
            if (done(frame())) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // The same until `done` holds, for as long as `progress` keeps changing: a run that a slow
    // machine or a sanitized build stretches goes on, one that stopped gives up after `quiet`.
    bool frames_while_progressing(const std::function<bool(const std::vector<std::string>&)>& done,
                                  const std::function<long()>& progress, std::chrono::seconds quiet = 20s) {
        long last = progress();
        auto give_up = std::chrono::steady_clock::now() + quiet;
        while (std::chrono::steady_clock::now() < give_up) {
            if (done(frame())) return true;
            if (const long now = progress(); now != last) {
                last = now;
                give_up = std::chrono::steady_clock::now() + quiet;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool loaded() { return host.mod("@test/game").loaded(); }

    struct FloodRun {
        int frames = 0;
        double seconds = 0;  // what they took, less this thread's waits for a processor
    };
    // Frames while the server floods with `next`, for at least `at_least` and until `enough`
    // holds (at most a minute); then the flood stops. What this thread waited for a processor
    // is a busy machine's time, not the frames'.
    FloodRun frames_during_flood(std::function<std::string()> next,
                                 const std::function<bool(const std::vector<std::string>&)>& enough,
                                 std::chrono::seconds at_least) {
        server.flood(std::move(next));
        const int frames_before = frames;
        const auto start = std::chrono::steady_clock::now();
        const auto queued_before = time_queued_for_a_processor();
        frames_until([&](const auto& lines) {
            const bool done = enough(lines);
            return done && std::chrono::steady_clock::now() - start >= at_least;
        }, 60s);
        const auto took = std::chrono::steady_clock::now() - start - (time_queued_for_a_processor() - queued_before);
        server.flood({});
        return {frames - frames_before, std::chrono::duration<double>(took).count()};
    }
};

}  // namespace

TEST(RoomFloods, TheModsFramesGoOnAndMemoryStaysBounded) {
    struct Case {
        const char* name;
        std::string_view mod;
        std::function<std::string(size_t n)> frame;
        bool reaches_the_mod;
    };
    const auto n_text = [](size_t n) { return std::to_string(n); };
    const std::string crowded = crowded_joined(20'000, "@test/game");
    for (const Case& test : {
             Case{"announcements for rooms never joined", kCountingMod,
                  [&](size_t n) {
                      return R"({"t":"message","room":"x)" + n_text(n) + R"(","seq":1,"from":"u)" + n_text(n) +
                             R"(","kind":"@joined","data":{"name":"N)" + n_text(n) + R"("}})";
                  },
                  false},
             Case{"left and errors for rooms never joined", kCountingMod,
                  [&](size_t n) {
                      return n % 2 ? R"({"t":"left","room":"x)" + n_text(n) + R"(","reason":"kicked"})"
                                   : R"({"t":"error","room":"x)" + n_text(n) + R"(","error":"no"})";
                  },
                  false},
             Case{"announcements of ever new members in the room", kCountingMod,
                  [&](size_t n) {
                      return R"({"t":"message","room":"r1","seq":)" + n_text(n) + R"(,"from":"u)" + n_text(n) +
                             R"(","kind":"@joined","data":{"name":"N)" + n_text(n) + R"("}})";
                  },
                  true},
             Case{"fast data from ever new senders in the room", kCountingMod,
                  [&](size_t n) {
                      return R"({"t":"fast","room":"r1","from":"u)" + n_text(n) + R"(","kind":"pos","data":{"x":)" +
                             n_text(n) + "}}";
                  },
                  true},
             Case{"fast data of ever new kinds for a busy handler", kBusyMod,
                  [&](size_t n) {
                      return R"({"t":"fast","room":"r1","from":"u","kind":"k)" + n_text(n % 256) + R"(","data":)" +
                             n_text(n) + "}";
                  },
                  true},
             Case{"the room's joined again and again with 20,000 members", kCountingMod,
                  [&](size_t) { return crowded; }, true},
         }) {
        SCOPED_TRACE(test.name);
        OnlineMod online(test.mod);
        ASSERT_TRUE(online.frames_until(has_joined)) << "the mod never joined";
        const long held_before = held_bytes();
        const size_t enough_sent = test.frame(0).size() > 100'000 ? 50u : 20'000u;
        int joins = 0;
        const OnlineMod::FloodRun run = online.frames_during_flood(
            [frame = test.frame, sent = size_t{0}]() mutable { return frame(sent++); },
            [&](const auto& lines) {
                joins += int(std::ranges::count(lines, "[@test/game] joined " + std::to_string(room_client::max_room_entries)));
                return online.server.flooded() > enough_sent;
            },
            2s);

        EXPECT_GT(online.server.flooded(), enough_sent) << "the flood ran";
        EXPECT_GE(run.frames, 30 * run.seconds) << "frames in " << run.seconds << " s of flood";
        EXPECT_TRUE(online.loaded()) << ModHost::problem("mod @test/game");
        EXPECT_GE(online.mod_frames, online.frames - 10) << "the mod's update ran every frame";
        if (test.frame(0).size() > 100'000) EXPECT_GT(joins, 0) << "each joined kept the first members only";
        else if (test.reaches_the_mod) EXPECT_GT(online.got, 0);
        else EXPECT_EQ(online.got, 0);
        EXPECT_LT(held_bytes() - held_before, 150l << 20);
    }
}

TEST(RoomFloods, ABurstOfLargeMessagesLeavesAModThatKeepsNoneOnline) {
    OnlineMod online(kCountingMod);
    ASSERT_TRUE(online.frames_until(has_joined));
    // 80 messages of 15 MB: more than the mod's whole memory budget, one after the other.
    constexpr int kBurst = 80;
    const std::string message =
        R"({"t":"message","room":"r1","seq":1,"from":"u","kind":"big","data":")" + std::string(15'000'000, 'b') + R"("})";
    const long held_before = held_bytes();
    long held_most = held_before;
    // The burst, then only acknowledgements, which reach no mod.
    online.server.flood([message, sent = 0]() mutable {
        return ++sent <= kBurst ? message : std::string(R"({"t":"ack","room":"r1","id":0})");
    });
    // The app is busy elsewhere for a while, as the server sends on.
    const auto busy_until = std::chrono::steady_clock::now() + 3s;
    while (online.server.flooded() < kBurst && std::chrono::steady_clock::now() < busy_until) {
        std::this_thread::sleep_for(10ms);
        held_most = std::max(held_most, held_bytes());
    }
    EXPECT_TRUE(online.frames_while_progressing(
        [&](const auto&) {
            held_most = std::max(held_most, held_bytes());
            return online.got >= kBurst || !online.loaded();
        },
        [&] { return long{online.got}; }))
        << online.got << " of " << kBurst << " arrived";
    online.server.flood({});
    EXPECT_TRUE(online.loaded()) << ModHost::problem("mod @test/game");
    EXPECT_EQ(online.got, kBurst);
    // The connection read only what the mod was about to be handed.
    EXPECT_LT(held_most - held_before, 400l << 20);
}

TEST(RoomFloods, LongMessagesReachTheModWholeOrAsItsErrorWhileItsFramesGoOn) {
    constexpr std::string_view kLengthMod = R"(
pub fn init() { rooms::join("r1"); #{ frames: 0, got: 0 } }
pub fn on_room_joined(room, state) { println!("joined {}", room.players.len()); }
pub fn on_room_message(m, state) { state.got += 1; if state.got == 1 { println!("length {}", m.data.len()); } }
pub fn on_room_error(e, state) { state.got += 1; if state.got == 1 { println!("error {}", e.error); } }
pub fn update(dt, state) {
    state.frames += 1;
    if state.frames % 10 == 0 { println!("frames {} got {}", state.frames, state.got); }
}
)";
    const std::string too_many = "more than " + std::to_string(room_client::max_answer_values) + " values in one answer";
    const struct {
        const char* name;
        std::string text;
        std::string first_line;
    } cases[] = {
        {"as many numbers as one answer holds", long_message(room_client::max_answer_values - 1),
         "length " + std::to_string(room_client::max_answer_values - 1)},
        {"1,500,000 numbers", long_message(1'500'000), "error unexpected frame: " + too_many},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        OnlineMod online(kLengthMod);
        ASSERT_TRUE(online.frames_until(has_joined)) << "the mod never joined";
        const long held_before = held_bytes();
        bool first_seen = false;
        const OnlineMod::FloodRun run = online.frames_during_flood(
            [&text = test.text] { return text; },
            [&](const auto& lines) {
                first_seen = first_seen || std::ranges::count(lines, "[@test/game] " + test.first_line) > 0;
                return first_seen && online.got >= 5;
            },
            3s);
        EXPECT_TRUE(first_seen);
        EXPECT_GE(online.got, 5) << "answers that reached the mod during the flood";
        EXPECT_GE(run.frames, 30 * run.seconds) << "frames in " << run.seconds << " s of flood";
        EXPECT_TRUE(online.loaded()) << ModHost::problem("mod @test/game");
        EXPECT_LT(held_bytes() - held_before, 150l << 20);
    }
}

namespace {

long address_space_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stol(line.substr(7)) * 1024;
    return 0;
}

// Runs in a child: online in r1, the mod gets one answer that `provoke` asks of the server under
// an address-space limit a little above what it runs in. Exits 0 when the mod said a line
// starting with one of `answers` for it, went on with its frames and stayed loaded.
void one_answer_under_a_limit(const std::function<void(OnlineMod&)>& provoke, rlim_t headroom,
                              const std::vector<std::string>& answers) {
    OnlineMod online(R"(
pub fn init() { rooms::join("r1"); #{ frames: 0, got: 0 } }
pub fn on_room_joined(room, state) { println!("joined {}", room.players.len()); }
pub fn on_rooms(list, state) { println!("rooms {}", list.len()); }
pub fn on_room_message(m, state) { state.got += 1; }
pub fn on_room_error(e, state) { println!("error {}", e.error); }
pub fn on_room_offline(text, state) { println!("offline {}", text); }
pub fn update(dt, state) { state.frames += 1; if state.frames % 10 == 0 { println!("frames {} got {}", state.frames, state.got); } }
)");
    if (!online.frames_until(has_joined)) std::exit(2);
    for (int i = 0; i < 20; ++i) online.frame();
    const rlim_t cap = rlim_t(address_space_bytes()) + headroom;
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(3);
    provoke(online);
    bool reported = false;
    online.frames_until([&](const auto& lines) {
        for (const std::string& line : lines)
            for (const std::string& answer : answers) reported = reported || line.starts_with("[@test/game] " + answer);
        return reported;
    }, 30s);
    const int frames = online.mod_frames;
    online.frames_until([&](const auto&) { return online.mod_frames >= frames + 20; });
    std::exit(reported && online.loaded() && online.mod_frames >= frames + 20 ? 0 : 1);
}

}  // namespace

TEST(RoomFloods, AFrameTooLargeForTheAddressSpaceIsTheModsErrorNotTheAppsEnd) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    // The child starts afresh, without the threads and memory of the tests before it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string items = "1234567";
    for (int i = 1; i < 1'500'000; ++i) items += ",1234567";
    const std::string message = R"({"t":"message","room":"r1","seq":1,"from":"u","kind":"big","data":[)" + items + "]}";
    const std::vector<std::string> its_error = {"error Out of memory", "error unexpected frame", "offline out of memory"};
    // A crowded room's members are dropped past the caps as the frame is read, so the room's
    // first members reach the mod even where the whole list would not fit.
    const std::vector<std::string> its_first_members = {"joined " + std::to_string(room_client::max_room_entries)};
    struct Case {
        const char* name;
        std::string text;
        rlim_t headroom;
        const std::vector<std::string>& answers;
    };
    // The message is refused as its frame is read, at the first value past what one answer holds,
    // unless memory runs out before that.
    for (const Case& test : {Case{"a message with 1,500,000 items", message, 96u << 20, its_error},
                             Case{"a message with 1,500,000 items", message, 160u << 20, its_error},
                             Case{"a joined with 700,000 members", crowded_joined(700'000, "@test/game"), 64u << 20,
                                  its_first_members}}) {
        SCOPED_TRACE(test.name);
        const auto send = [&text = test.text](OnlineMod& online) { online.server.send(text); };
        EXPECT_EXIT(one_answer_under_a_limit(send, test.headroom, test.answers), ::testing::ExitedWithCode(0), "")
            << (test.headroom >> 20) << " MB to spare";
    }
}

TEST(RoomFloods, ARoomsListOfTenMegabytesUnderAnAddressSpaceLimitIsTheModsFirstRoomsOrItsError) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string list = crowded_rooms_list(10'000'000, "@test/game");
    const auto ask = [&list](OnlineMod& online) {
        online.server.serve_http([&list](const SeenUpgrade&, const std::string&) { return std::pair{200u, list}; });
        online.host.world.room_commands.emplace_back("@test/game", room_client::RoomCommand{room_client::RoomCommand::List{}});
    };
    // Rooms of 64 members and 64 names, as many as one answer holds.
    const std::vector<std::string> its_first_rooms = {
        "rooms " + std::to_string(room_client::max_answer_values / (1 + 2 * 64)), "error the answer is too large",
        "error Out of memory"};
    for (const rlim_t headroom : {rlim_t{48} << 20, rlim_t{96} << 20, rlim_t{192} << 20})
        EXPECT_EXIT(one_answer_under_a_limit(ask, headroom, its_first_rooms), ::testing::ExitedWithCode(0), "")
            << (headroom >> 20) << " MB to spare";
}
