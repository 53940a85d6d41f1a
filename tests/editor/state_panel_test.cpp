// The state panel in headless GUI frames over running mods: the shown mod, Pause, Run and
// Step, edits that reach the mod's next update, failed changes, watches, the child and row
// caps, and states that are cyclic, huge or deeply nested.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "access_lookup.h"
#include "editor/bar_controls.h"
#include "editor/state_panel.h"
#include "mod_host.h"
#include "rune/value_helpers.h"
#include "rune/value_view.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace sp = editor::state_panel;

namespace {

// Runs the state panel against real mods and checks edits where they land: in the mod's log, in
// its state value or in the labels of the next frame. All tests but one go through PanelHarness,
// which loads a mod called probe, sends input events and keeps the last frame's output. The panel
// reads and changes the live state held by the runner, so tests can also assign a state of their
// own to get large or odd shapes. Time moves only as frames are drawn. This default mod prints
// pos[2] in update, which is how a test sees that an edit reached the script.
constexpr const char* kPlayerMod = R"(pub fn init() { #{ player: #{ pos: [1, 2, 3] } } }
pub fn update(dt, state) { println!("pos[2] is {}", state.player.pos[2]); }
)";

// Owns the host, the editor and the GUI for one test. host comes before editor because the editor
// is built from its root folder. Tests draw with frame(), look at out through node() and shows(),
// and run the script with update(), which draws nothing.
struct PanelHarness {
    ModHost host;
    editor::Editor editor{host.root / "mods"};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    ui::gui::GuiFrameOutput out;
    double time = 0;
    // Folds to open before the next frame, by row id.
    std::vector<std::string> unfold;

    explicit PanelHarness(std::string_view probe = kPlayerMod) {
        host.write_mod("probe/mod.rn", probe);
        host.start();
        host.frame();  // loads the mod
        // Discards what was logged during loading. logged() hands over the lines since its last
        // call, so later comparisons can name the exact lines they expect.
        host.logged();
        gui.set_accessibility_output(true);
    }

    // Returns a reference to the runner's own value, so assigning to it replaces the mod's state
    // for the frames that follow.
    rune::Value& state() { return host.mod("probe").state; }
    // The path must be valid, since the parsed result is dereferenced unchecked. A valid path that
    // leads nowhere gives "nothing".
    std::string at(std::string_view path) {
        const auto found = sp::lookup_path(state(), *sp::parse_path(path));
        return found ? rune::value_label(*found) : "nothing";
    }
    void update() { host.runner->update(host.world, 1.0 / 60); }

    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        // The clock advances by a fixed 0.05 s and not by real time. A click takes three frames,
        // so two clicks in a row press 0.15 s apart, which the toolkit takes as a double click.
        time += 0.05;
        out = gui.run({800, 2000, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({800, 2000});
            ImGui::Begin("state", nullptr, ImGuiWindowFlags_NoDecoration);
            // Has to come before the panel is drawn and inside the same window, so that the panel
            // finds the folds already open in this very frame.
            open_folds();
            sp::state_panel(editor, *host.runner);
            ImGui::End();
        });
    }
    // The toolkit keeps a fold's state in the scroll area's memory under the row's id.
    void open_folds() {
        if (unfold.empty()) return;
        // Child window ids derive from the parent window and the name, so using the panel's own
        // name here reaches the same scroll area and its storage.
        ImGui::BeginChild("state_scroll");
        for (const std::string& id : unfold) {
            // Rebuilds the id the panel uses: the row id, then "fold". A row id is the mod's name,
            // a space and the path, as in "probe my.items".
            ImGui::PushID(id.c_str());
            ImGui::GetStateStorage()->SetInt(ImGui::GetID("fold"), 1);
            ImGui::PopID();
        }
        ImGui::EndChild();
        // The storage keeps the folds open from now on, so each id needs to be set just once.
        unfold.clear();
    }

    // The pointer leads into out, so it must not be used after the next frame has replaced that
    // output.
    const ui::gui::AccessNode* node(std::string_view label) const { return access_lookup::node_labelled(out.accessibility, label); }
    bool shows(std::string_view label) const { return node(label) != nullptr; }
    // Presses, releases and then draws once more, so that out shows the effect of the click. If no
    // node has the label, the assertion leaves this function but the test goes on.
    void click(std::string_view label, ui::gui::PointerButton button = ui::gui::PointerButton::Primary) {
        const auto point = access_lookup::point_in(node(label));
        ASSERT_TRUE(point) << "no node " << label;
        const auto [x, y] = *point;
        frame({ui::gui::input::PointerMoved{x, y}, ui::gui::input::PointerButtonEvent{x, y, button, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{x, y, button, false, {}}});
        frame();
    }
    // Goes to whichever field has the focus. Enter is pressed and released in separate frames
    // after the text has arrived.
    void type(std::string text) {
        frame({ui::gui::input::Text{std::move(text)}});
        frame({ui::gui::input::Key{ImGuiKey_Enter, true, false, {}}});
        frame({ui::gui::input::Key{ImGuiKey_Enter, false, false, {}}});
    }
};

}  // namespace

TEST(StatePanel, AnEditOfAnItemReachesTheModsNextUpdate) {
    PanelHarness h;
    // Gives the value before the edit, so the later line with 42 can only come from the change.
    h.update();
    EXPECT_EQ(h.host.logged(), (std::vector<std::string>{"[probe] pos[2] is 3"}));
    h.frame();
    // A fold's label carries its size: one field in player, three items in pos. The click opens it
    // and brings its children into the output.
    h.click("player {1}");
    h.click("pos [3]");
    ASSERT_TRUE(h.shows("my.player.pos[2]"));
    // A double click turns the number's drag field into a text field, all of it selected.
    h.click("my.player.pos[2]");
    h.click("my.player.pos[2]");
    h.type("42");
    EXPECT_EQ(h.editor.state_message, std::nullopt);
    h.update();
    EXPECT_EQ(h.host.logged(), (std::vector<std::string>{"[probe] pos[2] is 42"}));
}

TEST(StatePanel, TypingChangesTheStringOnEveryKeystroke) {
    PanelHarness h(R"(pub fn init() { #{ name: "ab" } })");
    h.frame();
    h.click("my.name");
    // The click may have put the cursor anywhere in the text, so End moves it behind the last
    // letter before typing.
    h.frame({ui::gui::input::Key{ImGuiKey_End, true, false, {}}, ui::gui::input::Key{ImGuiKey_End, false, false, {}}});
    h.frame({ui::gui::input::Text{"c"}});
    h.frame();
    EXPECT_EQ(h.at("my.name"), "\"abc\"");
    // Three deletions take "abc" down to an empty string. The field remains a string in the state
    // even then.
    const char* after[] = {"\"ab\"", "\"a\"", "\"\""};
    for (const char* text : after) {
        h.frame({ui::gui::input::Key{ImGuiKey_Backspace, true, false, {}}});
        // The release gets a frame of its own, so the next round counts as a new press. The value
        // is compared without Enter having been pressed.
        h.frame({ui::gui::input::Key{ImGuiKey_Backspace, false, false, {}}});
        EXPECT_EQ(h.at("my.name"), text);
    }
    EXPECT_EQ(h.at("my.name"), "\"\"");
}

TEST(StatePanel, AFailedChangeShowsWhyUntilOneSucceeds) {
    PanelHarness h;
    // Copying a value copies the handle, so edits through this copy act on the mod's own object.
    const rune::Value state = h.state();
    const auto replace = [&](std::string_view path) {
        std::vector<sp::StateEdit> edits;
        edits.push_back(sp::Replace{*sp::parse_path(path), rune::Value::i64(7)});
        sp::apply_edits(h.editor, state, std::move(edits));
        // An empty result stands for no message, which is also how a successful change clears the
        // error of an earlier one.
        return h.editor.state_message.value_or("");
    };
    EXPECT_EQ(replace("my"), "Couldn't change my: can't replace the whole state");
    h.frame();
    EXPECT_TRUE(h.shows("Couldn't change my: can't replace the whole state"));
    // The two texts tell two cases apart: here the parent is missing, while in the next case the
    // list exists but has three items, so index 3 is past its end.
    EXPECT_EQ(replace("my.enemy.pos[0]"), "Couldn't change my.enemy.pos[0]: that's gone");
    EXPECT_EQ(replace("my.player.pos[3]"), "Couldn't change my.player.pos[3]: that item is gone");
    EXPECT_EQ(replace("my.player.pos[0]"), "");
    h.frame();
    EXPECT_FALSE(h.shows("Couldn't change my.player.pos[3]: that item is gone"));
}

TEST(StatePanel, PauseRunAndStepSetTheRunLoopsFlags) {
    PanelHarness h;
    h.editor.shown = true;
    h.frame();
    EXPECT_FALSE(h.node("Step")->enabled);
    h.click("⏸ Pause");
    EXPECT_TRUE(h.editor.paused);
    h.frame();
    EXPECT_TRUE(h.node("Step")->enabled);
    h.click("Step");
    h.click("Step");  // still one step: the run loop clears the flag when it takes it
    EXPECT_TRUE(h.editor.single_step);
    // Running again also drops the step that was asked for and not yet taken.
    h.click("▶ Run");
    EXPECT_FALSE(h.editor.paused);
    EXPECT_FALSE(h.editor.single_step);
}

TEST(StatePanel, TheTabReadsPausedOnlyWhileTheEditorIsShown) {
    PanelHarness h;
    const auto tab = [&] {
        // Draws the tab alone and not the panel, so it bypasses frame(), but advances the same
        // clock to keep time moving forward.
        h.out = h.gui.run({800, 600, 1, h.time += 0.05, {}}, [&] {
            ImGui::Begin("bar");
            editor::state_panel::state_tab(h.editor);
            ImGui::End();
        });
    };
    h.editor.paused = true;
    tab();
    EXPECT_TRUE(h.shows("State"));
    h.editor.shown = true;
    tab();
    EXPECT_TRUE(h.shows("State ⏸"));
    const ui::gui::AccessNode* n = h.node("State ⏸");
    // Takes the middle of the tab from its corners before the next run replaces the output n
    // points into. Press and release are sent by hand because click() would draw the panel instead
    // of the tab.
    const float x = ((*n->bounds)[0] + (*n->bounds)[2]) / 2, y = ((*n->bounds)[1] + (*n->bounds)[3]) / 2;
    h.out = h.gui.run({800, 600, 1, h.time += 0.05, {ui::gui::input::PointerMoved{x, y},
                                                     ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}}},
                      [&] { ImGui::Begin("bar"); editor::state_panel::state_tab(h.editor); ImGui::End(); });
    h.out = h.gui.run({800, 600, 1, h.time += 0.05, {ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}}},
                      [&] { ImGui::Begin("bar"); editor::state_panel::state_tab(h.editor); ImGui::End(); });
    EXPECT_TRUE(h.editor.state_open);
}

TEST(StatePanel, ShowsThePickThenTheTabsModThenTheFirstOutsideMorvic) {
    ModHost host;
    host.write_mod("@morvic/tool/mod.rn", "pub fn init() { 1 }\n");
    host.write_mod("alpha/mod.rn", "pub fn init() { 2 }\n");
    host.write_mod("beta/mod.rn", "pub fn init() { 3 }\n");
    host.start();
    host.frame();
    editor::Editor editor{host.root / "mods"};
    // Asks for the running mods on every call, so switching a mod on or off shows in the next
    // answer.
    const auto shown = [&] { return sp::shown_mod(editor, *host.runner, sp::running_names(*host.runner)); };
    // No pick and no open file yet. The @morvic mod is running too but is passed over in favour of
    // alpha.
    EXPECT_EQ(shown(), "alpha");
    editor.mods_list = editor::read_mod_folders(*host.runner);
    ASSERT_TRUE(editor.open_file(host.root / "mods/beta/mod.rn"));
    EXPECT_EQ(shown(), "beta");
    editor.state_pick = "@morvic/tool";
    EXPECT_EQ(shown(), "@morvic/tool");
    host.runner->set_enabled(host.world, "@morvic/tool", false);
    EXPECT_EQ(shown(), "beta");  // the pick is passed over while it does not run, and kept
    EXPECT_EQ(editor.state_pick, "@morvic/tool");
    // A pick that names no mod behaves like one that is not running. With alpha and beta switched
    // off as well, nothing is left to fall back on.
    editor.state_pick = "nobody";
    host.runner->set_enabled(host.world, "alpha", false);
    host.runner->set_enabled(host.world, "beta", false);
    EXPECT_EQ(shown(), std::nullopt);
}

TEST(StatePanel, NothingRunningShowsTheHint) {
    // This state is a bare number without fields or items, so the panel states it in a sentence
    // instead of drawing rows.
    PanelHarness h("pub fn init() { 1 }\n");
    h.frame();
    EXPECT_TRUE(h.shows("probe's state is 1"));
    h.host.runner->set_enabled(h.host.world, "probe", false);
    h.frame();
    EXPECT_TRUE(h.shows("nothing running"));
    EXPECT_TRUE(h.shows("Start an experience (or switch a mod on) to see its state."));
}

TEST(StatePanel, WatchesAreKeptOnceAndReadFromTheShownMod) {
    PanelHarness h;
    h.frame();
    // The secondary button opens the row's menu. Choosing Watch a second time must leave a single
    // entry in the list.
    h.click("player {1}", ui::gui::PointerButton::Secondary);
    h.click("Watch");
    h.click("player {1}", ui::gui::PointerButton::Secondary);
    h.click("Watch");
    EXPECT_EQ(h.editor.state_watches, (std::vector<std::string>{"my.player"}));
    // Added directly to get a watch on the whole state and one on an item past the end, which is
    // shown as a dash.
    h.editor.state_watches.push_back("my");
    h.editor.state_watches.push_back("my.player.pos[9]");
    h.frame();
    EXPECT_TRUE(h.shows("{1 fields}"));  // the watch "my"
    EXPECT_TRUE(h.shows("—"));
    // All three watches carry this button, and the click lands on the first, so my.player goes and
    // the others keep their order.
    h.click("Stop watching");
    EXPECT_EQ(h.editor.state_watches, (std::vector<std::string>{"my", "my.player.pos[9]"}));
}

TEST(StatePanel, ContainersShowTwoHundredChildrenAndSayHowManyMore) {
    PanelHarness h;
    std::vector<rune::Value> items;
    // 250 items against a cap of 200: the last one drawn has index 199, and the closing line
    // counts the remaining 50.
    for (int i = 0; i < 250; ++i) items.push_back(rune::Value::i64(i));
    h.state() = rune::make_object({{"items", rune::make_vec(std::move(items))}});
    h.unfold = {"probe my.items"};
    h.frame();
    EXPECT_TRUE(h.shows("my.items[199]"));
    EXPECT_FALSE(h.shows("my.items[200]"));
    EXPECT_TRUE(h.shows("… 50 more"));
}

TEST(StatePanel, DrawsAtMostFourThousandRows) {
    PanelHarness h;
    std::vector<rune::Field> fields;
    // Starting at 10000 gives all names the same length, so they sort as text in the order of
    // their numbers. The 4,000th row is then f10000 + 3999 = f13999, and f14000 is the first one
    // left out.
    for (int i = 0; i < 5000; ++i) fields.emplace_back("f" + std::to_string(10000 + i), rune::Value::i64(i));
    h.state() = rune::make_object(std::move(fields));
    h.frame();
    // The panel remembers one text per row drawn, so the size of this memory counts the rows.
    EXPECT_EQ(h.editor.state_recent.size(), sp::kMaxRows);
    EXPECT_TRUE(h.shows("… (fold some to see more)"));
    EXPECT_TRUE(h.shows("my.f13999"));
    EXPECT_FALSE(h.shows("my.f14000"));
}

TEST(StatePanel, ATextLongerThan64KiBIsEditedInATextArea) {
    PanelHarness h;
    // 70,004 bytes, above the 65,536 of 64 KiB.
    const std::string long_text = std::string(70'000, 'a') + " end";
    h.state() = rune::make_object({{"notes", rune::make_string(long_text)}, {"name", rune::make_string("short")}});
    h.frame();
    ASSERT_TRUE(h.shows("my.notes"));
    EXPECT_EQ(h.node("my.notes")->role, ui::gui::Role::MultilineTextInput);
    EXPECT_EQ(h.node("my.name")->role, ui::gui::Role::TextInput) << "a short text keeps its one-line field";
    h.click("my.notes");
    const ui::gui::Modifiers ctrl{.ctrl = true, .command = true};
    // With Ctrl held, End goes to the end of the whole text and not just of a line, so the "!"
    // lands after " end".
    h.frame({ui::gui::input::Key{ImGuiKey_End, true, false, ctrl}, ui::gui::input::Key{ImGuiKey_End, false, false, ctrl}});
    h.frame({ui::gui::input::Text{"!"}});
    h.frame();
    const auto notes = sp::lookup_path(h.state(), *sp::parse_path("my.notes"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(rune::read_text(*notes).value_or(""), long_text + "!") << "the whole text, not its cut short form";
}

TEST(StatePanel, CyclesHugeTextsAndDeepNestingStayWithinTheCaps) {
    // The object holds itself under me. It has two fields, me and n, at every level, which is why
    // the fold reads "me {2}".
    PanelHarness h(R"(pub fn init() { let s = #{ n: 1 }; s.me = s; s })");
    // Opening a cycle's field goes one level further each time, never round for ever.
    h.unfold = {"probe my.me", "probe my.me.me"};
    h.frame();
    EXPECT_TRUE(h.shows("me {2}"));
    EXPECT_TRUE(h.shows("my.me.me.n"));
    // The path goes round the cycle three times and still ends at the same n, whose value is 1.
    h.editor.state_watches = {"my.me.me.me.n"};
    h.frame();
    EXPECT_TRUE(h.shows("1"));

    // A ten-megabyte text is edited in a text area of its own.
    h.state() = rune::make_object({{"big", rune::make_string(std::string(10'000'000, 'x'))}});
    h.frame();
    ASSERT_TRUE(h.shows("my.big"));
    EXPECT_EQ(h.node("my.big")->role, ui::gui::Role::MultilineTextInput);

    // Nested 100,000 deep and open all the way down: the row cap ends the walk.
    rune::Value deep = rune::Value::i64(0);
    // Each round wraps the value so far in a new one-item list, so the nesting is built without
    // recursion.
    for (int i = 0; i < 100'000; ++i) deep = rune::make_vec({deep});
    h.state() = rune::make_object({{"deep", deep}});
    std::string path = "my.deep";
    // Opens 4,100 levels, more than the 4,000 rows allowed, so the walk stops at the cap and not
    // at a closed fold.
    for (int i = 0; i < 4100; ++i, path += "[0]") h.unfold.push_back("probe " + path);
    h.editor.state_watches.clear();
    // Forgets the rows of the earlier frames, which would otherwise be counted together with those
    // of the next one.
    h.editor.state_recent.clear();
    h.frame();
    EXPECT_TRUE(h.shows("… (fold some to see more)"));
    EXPECT_EQ(h.editor.state_recent.size(), sp::kMaxRows);
}

TEST(StatePanel, ASavedLayoutOpensItBesideTheCodeOrAlongTheBottomWhenNarrow) {
    // Keeps the layout independent of the environment the tests are started from.
    unsetenv("MORVIC_EDITOR_TABS");
    PanelHarness h;
    h.editor.restore_ui_state({{"editor", "1"}, {"state", "1"}, {"state_watch", "my.player.pos[2]"}});
    const auto window = [&](float width, float height) {
        h.out = h.gui.run({width, height, 1, h.time += 0.05, {}}, [&] {
            h.host.world.host_areas.clear();
            h.editor.ui(h.host.world, *h.host.runner, {0, 0, width, height});
        });
        const ui::gui::AccessNode* pause = h.node("⏸ Pause");
        EXPECT_TRUE(pause && pause->bounds);
        EXPECT_TRUE(h.shows("my.player.pos[2]"));  // the watch row
        // A missing button has already been reported above. The zeros avoid a null dereference and
        // then fail the position checks as well.
        return pause && pause->bounds ? *pause->bounds : std::array<float, 4>{};
    };
    // Side layout: the editor is the right half, the panel its right 320 points.
    EXPECT_GE(window(1280, 720)[0], 1280 - 320);
    // Portrait layout 500 wide: a narrow editor gets the panel along its bottom, 220 high.
    const std::array<float, 4> narrow = window(500, 900);
    EXPECT_LT(narrow[0], 250);  // after "Mod" and its chooser, from the left edge
    // The button's top edge must lie at 680 or lower on the screen, within the bottom strip.
    EXPECT_GE(narrow[1], 900 - 220);
}
