// The proposal review: folding of the diff, the header, and Accept and Reject driven in
// headless GUI frames, up to the proposing script hearing the decision.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/proposal_review.h"
#include "mod_host.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace fs = std::filesystem;
using editor::code_panel::DiffRow;
using editor::code_panel::fold_diff;

namespace {

// Both ends are included, so 22 to 41 gives 20 lines.
std::string numbered_range(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// Each row as the view writes it: a fold's count, or the kind and the line.
std::vector<std::string> shown(const std::vector<DiffRow>& rows) {
    std::vector<std::string> out;
    for (const DiffRow& row : rows)
        out.push_back(row.folded ? "... " + std::to_string(row.folded) : std::string(1, row.line.kind) + " " + std::string(row.line.line));
    return out;
}

std::vector<DiffRow> folded(std::string_view old_text, std::string_view new_text) {
    return fold_diff(ui::gui::line_diff(old_text, new_text));
}

TEST(DiffFolding, ContextOfThreeLinesAroundEachChange) {
    const std::string before = numbered_range(1, 20) + "old\n" + numbered_range(22, 41);
    const std::string after = numbered_range(1, 20) + "new\n" + numbered_range(22, 41);
    EXPECT_THAT(shown(folded(before, after)),
                testing::ElementsAre("... 17", "  line 18", "  line 19", "  line 20", "+ new", "- old", "  line 22",
                                     "  line 23", "  line 24", "... 17"));

    // Changes 7 lines apart fold the one line in the middle; 6 apart show every line.
    const std::string seven = "a\n" + numbered_range(1, 7) + "b\n";
    EXPECT_THAT(shown(folded(seven, "A\n" + numbered_range(1, 7) + "B\n")),
                testing::ElementsAre("+ A", "- a", "  line 1", "  line 2", "  line 3", "... 1", "  line 5", "  line 6",
                                     "  line 7", "+ B", "- b"));
    const std::vector<DiffRow> six = folded("a\n" + numbered_range(1, 6) + "b\n", "A\n" + numbered_range(1, 6) + "B\n");
    // Two rows for the first change, six lines of context and two rows for the second make 10,
    // with nothing left over to fold.
    EXPECT_EQ(six.size(), 10u);
    EXPECT_TRUE(std::ranges::none_of(six, [](const DiffRow& r) { return r.folded > 0; }));

    // With no change there is no context to keep, so the whole text becomes one fold.
    EXPECT_THAT(shown(folded(numbered_range(1, 30), numbered_range(1, 30))), testing::ElementsAre("... 30"));
    EXPECT_THAT(shown(folded("a\nb\n", "")), testing::ElementsAre("- a", "- b")) << "a delete";
    EXPECT_TRUE(folded("", "").empty());
}

class Review : public testing::Test {
protected:
    // Starts the runner but runs no update, so the helper's proposal doesn't exist until a test
    // calls host.frame. The other tests set the review by hand.
    void SetUp() override {
        host.write_mod("game/mod.rn", "pub fn update() {}\n");
        // Proposes a change in its first update, which only the exchange test runs.
        host.write_mod("@morvic/helper/mod.rn", R"(pub fn init() { #{ step: 0 } }
pub fn update(dt, state) {
    state.step += 1;
    if state.step == 1 {
        let change = editor::propose("game/mod.rn", "pub fn update() { println!(\"reloaded\"); }\n", "");
        change.when_decided = || println!("decided {}", change.status);
    }
}
)");
        host.start();
        gui.set_accessibility_output(true);
    }

    // Makes `path` (inside the mods folder) the active tab under review.
    void review(const std::string& path, std::string text, bool deletion = false) {
        // The tab holds the text on disk, while the proposed text lives only in the review until
        // it is accepted. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(editor.open_file(mods() / path));
        editor.review = engine::world::Proposal{mods() / path, std::move(text), "", 0, rune::Value::unit(), deletion};
    }

    // The same for a file that isn't on disk yet, as the editor opens one for review.
    void review_new(const std::string& path, std::string text) {
        ASSERT_TRUE(editor.open_unwritten_file(mods() / path));
        editor.review = engine::world::Proposal{mods() / path, std::move(text), "", 0, rune::Value::unit(), false};
        // The proposal has no field for this, so the editor keeps it as a flag beside the review.
        editor.review_is_new_file = true;
    }

    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        time += 0.1;
        const ui::gui::GuiFrameOutput out = gui.run({800, 600, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({800, 600});
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            // Only the review is drawn, without the rest of the code panel, so the labels found
            // come from it alone.
            editor::code_panel::proposal_review(editor, gui, *host.runner);
            ImGui::End();
        });
        tree = out.accessibility;
    }
    bool shows(const std::string& label) const {
        return tree && std::ranges::any_of(tree->nodes, [&](const auto& n) { return n.second.label == label; });
    }
    void click(const std::string& label) {
        // Draws first, because the review may have been set or changed since the last tree, and
        // its buttons must be found where they are now.
        frame();
        const auto found = std::ranges::find_if(tree->nodes, [&](const auto& n) { return n.second.label == label; });
        ASSERT_NE(found, tree->nodes.end()) << label;
        const auto b = *found->second.bounds;
        const float x = (b[0] + b[2]) / 2, y = (b[1] + b[3]) / 2;
        frame({ui::gui::input::PointerMoved{x, y}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}});
    }
    std::string status() const { return editor.status ? editor.status->text : "<none>"; }
    // Reads the decisions the editor has recorded, in order, without removing them.
    std::vector<std::string> decided() const {
        std::vector<std::string> out;
        for (const editor::Decided& d : editor.decided) out.push_back(d.status);
        return out;
    }

    fs::path mods() const { return host.root / "mods"; }
    ModHost host;
    editor::Editor editor{host.root / "mods"};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    std::optional<ui::gui::TreeUpdate> tree;
    double time = 0;
};

TEST_F(Review, HeaderSaysWhatKindOfChangeAndHowManyWait) {
    review("game/mod.rn", "pub fn update(dt) {}\n");
    editor.review->note = "takes the step";
    // The waiting proposals are counted apart from the one under review, so two entries read as "2
    // more".
    editor.proposals.resize(2);
    frame();
    EXPECT_TRUE(shows("Suggested change"));
    EXPECT_TRUE(shows("(2 more after this)"));
    EXPECT_TRUE(shows("takes the step"));
    EXPECT_TRUE(shows("Accept"));
    EXPECT_TRUE(shows("Reject"));
    // The review is changed in place; the header is built anew each frame and follows the flag.
    editor.review->deletion = true;
    editor.proposals.clear();
    frame();
    EXPECT_TRUE(shows("Delete this file"));
    // With none waiting the count is left out instead of being shown as zero.
    EXPECT_FALSE(shows("(0 more after this)"));
    editor.review->deletion = false;
    editor.review_is_new_file = true;
    frame();
    EXPECT_TRUE(shows("New file"));
}

TEST_F(Review, ANewFileReachesTheDiskOnlyWhenAccepted) {
    host.root.write("mods/game/other.txt", "kept\n");
    ASSERT_TRUE(editor.open_file(mods() / "game/other.txt"));
    // A tab that is no longer a preview isn't replaced by the next file opened, so the new file
    // gets index 1.
    editor.tabs[0].preview = false;
    review_new("game/new.txt", "fresh\n");
    ASSERT_EQ(editor.active, 1u);
    frame();
    EXPECT_TRUE(shows("New file"));
    EXPECT_FALSE(fs::exists(mods() / "game/new.txt")) << "nothing is written while the review is open";
    click("Reject");
    EXPECT_FALSE(editor.review);
    EXPECT_FALSE(fs::exists(mods() / "game/new.txt"));
    // Rejecting also closes the tab of the file that was never written, and the earlier tab
    // becomes active again.
    ASSERT_EQ(editor.tabs.size(), 1u);
    EXPECT_EQ(editor.active, 0u);
    EXPECT_EQ(status(), "Change rejected");
    EXPECT_THAT(decided(), testing::ElementsAre("rejected"));

    // A file written meanwhile by something else stays, with its tab.
    review_new("game/new.txt", "fresh\n");
    // The file appears after the review was opened, so Reject has to look at the disk again and
    // not rely on the file having been new.
    host.root.write("mods/game/new.txt", "mine\n");
    click("Reject");
    EXPECT_EQ(host.root.read("mods/game/new.txt"), "mine\n");
    EXPECT_EQ(editor.tabs.size(), 2u);

    // Accepted, it is written with the folders it needs.
    review_new("game/deeper/down/made.txt", "made\n");
    click("Accept");
    EXPECT_FALSE(editor.review);
    EXPECT_EQ(host.root.read("mods/game/deeper/down/made.txt"), "made\n");
    EXPECT_EQ(status(), "Saved made.txt");
}

TEST_F(Review, AcceptWritesTheFileOrKeepsTheReviewWhenItCannot) {
    review("game/mod.rn", "pub fn update(dt) {}\n");
    click("Accept");
    EXPECT_FALSE(editor.review);
    EXPECT_EQ(host.root.read("mods/game/mod.rn"), "pub fn update(dt) {}\n");
    EXPECT_EQ(status(), "Saved mod.rn");
    EXPECT_THAT(decided(), testing::ElementsAre("accepted"));

    // A read-only tab: the buffer stays as it was and the review stays.
    editor.decided.clear();
    review("game/mod.rn", "pub fn update(a, b) {}\n");
    editor.tabs[editor.active].read_only = true;
    click("Accept");
    EXPECT_TRUE(editor.review);
    // This is the text accepted in the first step, so the refused proposal never stayed in the
    // buffer.
    EXPECT_EQ(editor.tabs[editor.active].text, "pub fn update(dt) {}\n");
    EXPECT_EQ(status(), "Couldn't save: the file is read only");
    EXPECT_TRUE(decided().empty());
    editor.tabs[editor.active].read_only = false;

    // A save that fails: the folder went away.
    host.root.write("mods/gone/a.txt", "a\n");
    review("gone/a.txt", "b\n");
    // The tab is already open when its folder goes. Saving an existing file doesn't make the
    // folder again, unlike accepting a new one.
    fs::remove_all(mods() / "gone");
    click("Accept");
    EXPECT_TRUE(editor.review);
    // After the failed write the buffer still matches what was opened, not the proposed text.
    EXPECT_EQ(editor.tabs[editor.active].text, "a\n");
    EXPECT_TRUE(status().starts_with("Couldn't save: ")) << status();
    EXPECT_TRUE(decided().empty());

    // A deletion of a file deleted meanwhile.
    host.root.write("mods/gone/b.txt", "b\n");
    // A deletion carries no text; the flag alone makes Accept remove the file.
    review("gone/b.txt", "", true);
    fs::remove_all(mods() / "gone");
    click("Accept");
    EXPECT_TRUE(editor.review);
    EXPECT_TRUE(status().starts_with("Couldn't delete gone/b.txt: ")) << status();
    // A review whose Accept failed can still be rejected, and only that decision is recorded.
    click("Reject");
    EXPECT_THAT(decided(), testing::ElementsAre("rejected"));
}

TEST_F(Review, AcceptReloadsTheModAndItsChangeReadsAcceptedAtTheNextUpdate) {
    // The first update runs the helper's propose call, and the sync then brings the proposal from
    // the world into the editor's review.
    host.frame();
    editor.sync_with_world(host.world);
    ASSERT_TRUE(editor.review);
    click("Accept");
    ASSERT_FALSE(editor.review);

    // Takes out what was logged so far, so the lines read later come only from the update after
    // the decision.
    host.logged();
    // The decision is held in the editor until this sync passes it to the world; without it the
    // script's callback would have nothing to hear.
    editor.sync_with_world(host.world);
    // Touching the file makes sure the runner sees it as changed at its next update.
    touch(host.root / "mods/game/mod.rn");
    host.frame();
    const std::vector<std::string> logged = host.logged();
    // The callback reads the status from the proposal object itself, so this also shows that the
    // script's own handle was updated.
    EXPECT_THAT(logged, testing::Contains(testing::HasSubstr("decided accepted")));
    // The line is printed by the accepted text's update, which proves that the new code ran and
    // not only that it was written.
    EXPECT_THAT(logged, testing::Contains(testing::HasSubstr("[game] reloaded")));
}

}  // namespace
