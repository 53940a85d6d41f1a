// One frame of the moderation page with a queue of 2,000 items spread over its six lists and
// 200 shared mods, the seven lists copied as every frame does (goal: under 2 ms CPU).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "cloud/cloud_state.h"
#include "cloud/ui/moderation_tab.h"
#include "gui_frame.h"
#include "ui/components/gui_theme.h"

namespace {

// Fills six lists to 2,000 items: 400 each of pending releases and reports, then 300 each of
// holds, flags, claims and disputes. Names and ids carry the loop index, so rows within a list
// differ.
protocol::ModerationQueue long_queue() {
    protocol::ModerationQueue q;
    const protocol::Account who{"a1", "someone"};
    for (int i = 0; i < 400; ++i) {
        protocol::ModRelease r;
        r.project_id = fmt::format("p{}", i);
        r.attribution = {fmt::format("r{}", i), fmt::format("@studio/mod-{}", i), "1.2.3", "hash"};
        r.publisher = who;
        q.pending.push_back(r);
        q.reports.push_back({fmt::format("rp{}", i), who, protocol::ReportKind::Experience, "t",
                             fmt::format("Mod {}", i), protocol::ReportReason::Copied, 3, 1});
    }
    for (int i = 0; i < 300; ++i) {
        q.holds.push_back({fmt::format("h{}", i), protocol::HoldScope::Package, fmt::format("@ns/pkg{}", i),
                           protocol::HoldReason::Other, "a note", who, 1});
        q.flags.push_back({i, who, std::nullopt, "name", "Cheating words", "quoted text", 1});
        protocol::NetworkClaimView claim;
        claim.id = fmt::format("c{}", i);
        claim.network = fmt::format("net{}", i);
        claim.owner = who;
        claim.adults = {who, who};
        claim.contact = "desk";
        q.claims.push_back(claim);
        // The dispute points at the claim of the same pass: d7 names net7 and lists c7. The claim
        // was pushed as a copy, so its fields can still be read here.
        q.disputes.push_back({fmt::format("d{}", i), who, claim.network, "ours", "desk", {claim.id}, 1});
    }
    q.trusted_namespaces = {"school", "club"};
    return q;
}

void BM_ModerationPageFrame(benchmark::State& state) {
    cloud::CloudState cloud;
    // The status is an optional and has to hold a value before the moderator flag is set through
    // it.
    cloud.account_status.emplace();
    cloud.account_status->moderator = true;
    cloud.moderation = long_queue();
    for (int i = 0; i < 200; ++i) {
        protocol::ModRelease r;
        r.attribution = {fmt::format("m{}", i), fmt::format("@studio/mod-{}", i), "1.0.0", "hash"};
        cloud.mods.push_back(r);
    }
    const std::optional<std::filesystem::path> mods = std::filesystem::path("/nowhere/mods");
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    const auto frame = [&] { in_window("moderation", 600, [&] { cloud::ui::moderation_tab(cloud, mods); }); };
    // One frame runs at time 0 before the timing, so the work of a first frame stays out of the
    // result.
    gui.run(frame_input(time), frame);
    // The clock moves on before each frame (0.016, 0.032 and so on), so no two frames carry the
    // same time.
    for (auto _ : state) gui.run(frame_input(time += 0.016), frame);
}

}  // namespace

BENCHMARK(BM_ModerationPageFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
