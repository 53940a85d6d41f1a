// One frame of the Friends page with 300 friends and 50 requests waiting, in a page area as
// tall as the Account window's, beside its peer: the same page with empty lists (what the
// page costs whatever the lists hold).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "cloud/cloud_state.h"
#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

protocol::Account account(int i) { return {"id" + std::to_string(i), "player-" + std::to_string(i)}; }

void run_frames(benchmark::State& bench, cloud::CloudState& cloud) {
    cloud.account = protocol::Account{"a1", "ada"};
    cloud.account_status.emplace();
    cloud.account_tab = cloud::ui::account_tab::kFriends;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    const auto frame = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({760, 720});
        ImGui::Begin("account", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("account_page", {0, 680});
        cloud::ui::account_screen(cloud, {});
        ImGui::EndChild();
        ImGui::End();
    };
    gui.run({760, 720, 1, time, {}}, frame);
    for (auto _ : bench) gui.run({760, 720, 1, time += 0.016, {}}, frame);
}

void BM_FriendsPageFrame(benchmark::State& bench) {
    cloud::CloudState cloud;
    for (int i = 0; i < 300; ++i) cloud.friends.friends.push_back(account(i));
    for (int i = 0; i < 50; ++i)
        cloud.friends.waiting_on_me.push_back({account(1000 + i), protocol::Account{"a1", "ada"}});
    run_frames(bench, cloud);
}

void BM_FriendsPageFrameEmpty(benchmark::State& bench) {
    cloud::CloudState cloud;
    run_frames(bench, cloud);
}

}  // namespace

BENCHMARK(BM_FriendsPageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FriendsPageFrameEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
