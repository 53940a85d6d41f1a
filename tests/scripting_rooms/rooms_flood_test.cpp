// A hostile room server against a mod online: floods and bursts from the loopback room server
// while the mod host runs its frames, the rooms manager included.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "mod_host.h"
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

long resident_bytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4096;
}

// A mod in room r1 that looks at what reaches it, keeps only a count, and says so from its
// update.
constexpr std::string_view kCountingMod = R"(
pub fn init() { rooms::join("r1"); #{ frames: 0, got: 0 } }
pub fn on_room_joined(room, state) { println!("joined"); }
pub fn on_room_message(m, state) { state.got += 1; if m.data.len() == 0 { println!("empty"); } }
pub fn on_room_fast(m, state) { state.got += 1; }
pub fn update(dt, state) {
    state.frames += 1;
    if state.frames % 10 == 0 { println!("frames {} got {}", state.frames, state.got); }
}
)";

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
    bool loaded() { return host.mod("@test/game").loaded(); }
};

}  // namespace

TEST(RoomFloods, TheModsFramesGoOnAndMemoryStaysBounded) {
    struct Case {
        const char* name;
        std::function<std::string(size_t n)> frame;
        bool reaches_the_mod;
    };
    const auto n_text = [](size_t n) { return std::to_string(n); };
    for (const Case& test : {
             Case{"announcements for rooms never joined",
                  [&](size_t n) {
                      return R"({"t":"message","room":"x)" + n_text(n) + R"(","seq":1,"from":"u)" + n_text(n) +
                             R"(","kind":"@joined","data":{"name":"N)" + n_text(n) + R"("}})";
                  },
                  false},
             Case{"announcements of ever new members in the room",
                  [&](size_t n) {
                      return R"({"t":"message","room":"r1","seq":)" + n_text(n) + R"(,"from":"u)" + n_text(n) +
                             R"(","kind":"@joined","data":{"name":"N)" + n_text(n) + R"("}})";
                  },
                  true},
             Case{"fast data from ever new senders in the room",
                  [&](size_t n) {
                      return R"({"t":"fast","room":"r1","from":"u)" + n_text(n) + R"(","kind":"pos","data":{"x":)" +
                             n_text(n) + "}}";
                  },
                  true},
         }) {
        SCOPED_TRACE(test.name);
        OnlineMod online(kCountingMod);
        ASSERT_TRUE(online.frames_until([](const auto& lines) {
            return std::ranges::find(lines, "[@test/game] joined") != lines.end();
        })) << "the mod never joined";
        const long resident_before = resident_bytes();
        online.server.flood([frame = test.frame, sent = size_t{0}]() mutable { return frame(sent++); });
        const int frames_before = online.frames;
        online.frames_until([](const auto&) { return false; }, 2s);
        const int frames = online.frames - frames_before;
        online.server.flood({});

        EXPECT_GT(online.server.flooded(), 20'000u) << "the flood ran";
        EXPECT_GE(frames, 20) << "frames in 2 s of flood";
        EXPECT_TRUE(online.loaded()) << ModHost::problem("mod @test/game");
        EXPECT_GE(online.mod_frames, online.frames - 10) << "the mod's update ran every frame";
        if (test.reaches_the_mod) EXPECT_GT(online.got, 0);
        else EXPECT_EQ(online.got, 0);
        EXPECT_LT(resident_bytes() - resident_before, 150l << 20);
    }
}

TEST(RoomFloods, ABurstOfLargeMessagesLeavesAModThatKeepsNoneOnline) {
    OnlineMod online(kCountingMod);
    ASSERT_TRUE(online.frames_until([](const auto& lines) {
        return std::ranges::find(lines, "[@test/game] joined") != lines.end();
    }));
    // 80 messages of 15 MB: more than the mod's whole memory budget, one after the other.
    constexpr int kBurst = 80;
    const std::string message =
        R"({"t":"message","room":"r1","seq":1,"from":"u","kind":"big","data":")" + std::string(15'000'000, 'b') + R"("})";
    const long resident_before = resident_bytes();
    long resident_most = resident_before;
    // The burst, then only acknowledgements, which reach no mod.
    online.server.flood([message, sent = 0]() mutable {
        return ++sent <= kBurst ? message : std::string(R"({"t":"ack","room":"r1","id":0})");
    });
    // The app is busy elsewhere for a while, as the server sends on.
    const auto busy_until = std::chrono::steady_clock::now() + 3s;
    while (online.server.flooded() < kBurst && std::chrono::steady_clock::now() < busy_until) {
        std::this_thread::sleep_for(10ms);
        resident_most = std::max(resident_most, resident_bytes());
    }
    EXPECT_TRUE(online.frames_until([&](const auto&) {
        resident_most = std::max(resident_most, resident_bytes());
        return online.got >= kBurst || !online.loaded();
    }, 60s)) << online.got << " of " << kBurst << " arrived";
    online.server.flood({});
    EXPECT_TRUE(online.loaded()) << ModHost::problem("mod @test/game");
    EXPECT_EQ(online.got, kBurst);
    // The connection read only what the mod was about to be handed.
    EXPECT_LT(resident_most - resident_before, 400l << 20);
}
