// Clicks under real X input after fast typing in the code editor: each one answers within a
// few frames, wherever the keys typed before it stand in the toolkit's input; the keys typed
// around a click land on both sides of the caret's move; and what is drawn over the editor's
// half of the split view takes the clicks there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "live_app.h"
#include "temp_folder.h"

namespace {

// A click is drawn a frame or two after it came, and the tree is written a frame later still.
constexpr std::uint64_t kFramesToAnswer = 10;

constexpr std::string_view kGoodMod =
    "pub fn init() {\n"
    "println!(\"hello from my game\");\n"
    "let scores = [10, 20, 30];\n"
    "#{ best: scores[2], name: \"me\" }\n"
    "}\n"
    "pub fn update(dt, state) { state }";
constexpr std::string_view kBrokenMod =
    "pub fn init() {\n"
    "println!(\"hello from my game\")\n"
    "let scores = [10, 20, 30];\n"
    "#{ best: scores[2], name: \"me\" }\n"
    "}\n"
    "pub fn update(dt, state) { state }";

// The editor open on probe/mod.rn in a 1280 x 720 window: the game view is its left half.
void write_probe(const TempFolder& data, std::string_view code) {
    write_mods(data, code);
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = probe/mod.rn\n");
}

class Typist {
public:
    explicit Typist(const TempFolder& data) : data_(data) {}
    // Types `text` fast, a line at a time from files (xdotool types a line feed as a key the app
    // does not read as Return); the editor indents the lines itself.
    void type(std::string_view text) {
        bool first = true;
        for (std::string_view line : base::split(text, '\n')) {
            if (!first) LiveApp::xdotool("key Return");
            first = false;
            if (line.empty()) continue;
            const std::string name = "typed" + std::to_string(files_++) + ".txt";
            data_.write(name, std::string(line));
            LiveApp::xdotool("type --delay 4 --file " + (data_ / name).string());
        }
    }

private:
    const TempFolder& data_;
    int files_ = 0;
};

// Clicks `target` at (x, y) and waits for `answered`; false unless it held within a few frames.
bool answers(LiveApp& app, int x, int y, const std::function<bool()>& answered) {
    const std::uint64_t clicked_at = app.frame();
    app.at(x, y);
    LiveApp::xdotool("click 1");
    if (!app.wait_until(answered)) return false;
    const std::uint64_t frames = app.frame() - clicked_at;
    EXPECT_LE(frames, kFramesToAnswer) << "the click at " << x << ", " << y << " answered after " << frames << " frames";
    return frames <= kFramesToAnswer;
}

bool answers(LiveApp& app, const std::string& label, const std::function<bool()>& answered) {
    const std::optional<LiveWidget> target = app.wait_for_still(label);
    if (!target) return false;
    const std::array<int, 4>& b = *target->bounds;
    return answers(app, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2, answered);
}

// Somewhere between the last row of the code and the status bar.
std::optional<std::array<int, 2>> below_the_code(LiveApp& app) {
    const std::optional<LiveWidget> code = app.wait_for_still("Code, mod.rn");
    const std::optional<LiveWidget> status = app.wait_for_widget("Rune");
    if (!code || !code->bounds || !status || !status->bounds) return std::nullopt;
    const std::array<int, 4>& b = *code->bounds;
    if ((*status->bounds)[1] < b[3] + 20) return std::nullopt;
    return std::array<int, 2>{b[0] + 100, (b[3] + (*status->bounds)[1]) / 2};
}

// Once the probe runs, clicks into the code, wherever the caret goes, and lets the click take
// the keyboard.
bool focus_the_code(LiveApp& app) {
    if (!app.wait_for("[probe] loaded") || !app.find_window() || !app.click("Code, mod.rn")) return false;
    const auto caret_shown = [&] {
        return std::ranges::any_of(app.widgets(), [](const LiveWidget& w) { return w.label.starts_with("Ln "); });
    };
    return app.wait_until(caret_shown) && app.wait_frames(3);
}

}  // namespace

// The steps after which clicks once stopped reaching the app: the mod retyped whole and saved
// broken, a click below the code, typing, Ctrl+Z, two wheel notches, Ctrl+Home; then the save
// that mends it, and at once the menu button, a row of the tree and a button of the bar.
TEST(ClicksRun, ClicksAnswerAtOnceAfterTheCodeIsRetypedAndSaved) {
    TempFolder data;
    write_probe(data, kGoodMod);
    LiveApp app(data, "1280x720");
    Typist typist(data);
    ASSERT_TRUE(focus_the_code(app)) << app.seen() << app.tree_text();

    LiveApp::xdotool("key ctrl+a");
    typist.type(kBrokenMod);
    LiveApp::xdotool("key ctrl+s");
    ASSERT_TRUE(app.wait_until([&] { return count(app.errors(), "[mod probe] Failed to build") > 0; })) << app.errors();
    const std::optional<std::array<int, 2>> below = below_the_code(app);
    ASSERT_TRUE(below) << app.tree_text();
    app.at((*below)[0], (*below)[1]);
    LiveApp::xdotool("click 1");
    typist.type(" // more");
    LiveApp::xdotool("key ctrl+z");
    LiveApp::xdotool("click 5 click 5");
    LiveApp::xdotool("key ctrl+Home");

    LiveApp::xdotool("key ctrl+a");
    typist.type(kGoodMod);
    LiveApp::xdotool("key ctrl+s");
    EXPECT_TRUE(answers(app, "Menu", [&] { return app.shows("Sign in"); })) << app.tree_text();
    EXPECT_EQ(unindented_lines(data.read("mods/probe/mod.rn")), unindented_lines(kGoodMod));
    LiveApp::xdotool("key Escape");
    ASSERT_TRUE(app.wait_until([&] { return !app.shows("Sign in"); })) << app.tree_text();
    EXPECT_TRUE(answers(app, "Expand @morvic", [&] { return app.shows("Collapse @morvic"); })) << app.tree_text();
    EXPECT_TRUE(answers(app, "State", [&] { return app.shows("\u23F8 Pause"); })) << app.tree_text();
}

// Each round replaces the whole text, moves the caret to the start with Ctrl+Home, clicks below
// the code (the caret goes to the end) and types on, then saves; the next round starts as its
// build fails or succeeds, in turn. The file on disk holds the keys typed after the click after
// the ones typed before it.
TEST(ClicksRun, KeysTypedAroundAClickLandOnEitherSideOfTheCaretsMove) {
    TempFolder data;
    write_probe(data, kGoodMod);
    LiveApp app(data, "1280x720");
    Typist typist(data);
    ASSERT_TRUE(focus_the_code(app)) << app.seen() << app.tree_text();
    const std::optional<std::array<int, 2>> below = below_the_code(app);
    ASSERT_TRUE(below) << app.tree_text();

    const std::string after = " // typed after a click below the code";
    for (int round = 0; round < 4; ++round) {
        const bool broken = round % 2 == 0;
        const std::string_view before = broken ? kBrokenMod : kGoodMod;
        const std::size_t failures = count(app.errors(), "[mod probe] Failed to build");
        const std::size_t loads = count(app.seen(), "[probe] loaded");
        LiveApp::xdotool("key ctrl+a");
        typist.type(before);
        LiveApp::xdotool("key ctrl+Home");
        app.at((*below)[0], (*below)[1]);
        LiveApp::xdotool("click 1");
        typist.type(after);
        LiveApp::xdotool("key ctrl+s");
        const std::vector<std::string> expected = unindented_lines(std::string(before) + after);
        std::string saved;
        EXPECT_TRUE(app.wait_until([&] { return unindented_lines(saved = data.read("mods/probe/mod.rn")) == expected; }))
            << "round " << round << ", saved:\n" << saved;
        // The next round types as soon as the build is done with, as its error comes or goes.
        EXPECT_TRUE(app.wait_until([&] {
            return broken ? count(app.errors(), "[mod probe] Failed to build") > failures
                          : count(app.seen(), "[probe] loaded") > loads;
        })) << "round " << round << ":\n" << app.errors();
    }
}

// The menu and the Sign in form are drawn centred on the window, partly over the editor's
// half: clicks there, at the edge of the split too, reach them and not the editor under them.
TEST(ClicksRun, TheMenuAndTheSignInFormTakeClicksOverTheEditor) {
    TempFolder data;
    write_probe(data, kGoodMod);
    LiveApp app(data, "1280x720");
    ASSERT_TRUE(app.wait_for("[probe] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    // The first point on the editor's side of the split, where the splitter between the game
    // view and the editor lies; a widget wholly on that side is clicked in its middle.
    constexpr int kEdge = 641;
    const auto on_editor_side = [&](const std::string& label, const std::function<bool()>& answered) {
        const std::optional<LiveWidget> target = app.wait_for_still(label);
        if (!target) return false;
        const std::array<int, 4>& b = *target->bounds;
        EXPECT_GT(b[2], kEdge) << label;
        return answers(app, b[0] < kEdge ? kEdge : (b[0] + b[2]) / 2, (b[1] + b[3]) / 2, answered);
    };
    const auto open_menu = [&] { return app.click_until("Menu", [&] { return app.shows("Sign in"); }); };
    const auto menu_closed = [&] { return !app.shows("Sign in"); };

    ASSERT_TRUE(open_menu()) << app.tree_text();
    EXPECT_TRUE(on_editor_side("Larger text", [&] { return app.shows("110%"); })) << app.tree_text();
    EXPECT_TRUE(on_editor_side("Smaller text", [&] { return app.shows("100%"); })) << app.tree_text();
    EXPECT_TRUE(on_editor_side("Log", [&] { return menu_closed() && app.shows("log_box"); })) << app.tree_text();
    ASSERT_TRUE(open_menu()) << app.tree_text();
    EXPECT_TRUE(on_editor_side("Full screen (F11)", menu_closed)) << app.tree_text();
    ASSERT_TRUE(open_menu()) << app.tree_text();
    EXPECT_TRUE(on_editor_side("Mods", [&] { return menu_closed() && app.shows("Done"); })) << app.tree_text();
    LiveApp::xdotool("key Escape");
    ASSERT_TRUE(app.wait_until([&] { return !app.shows("Done"); })) << app.tree_text();

    ASSERT_TRUE(open_menu()) << app.tree_text();
    EXPECT_TRUE(on_editor_side("Sign in", [&] { return app.shows("Username"); })) << app.tree_text();
    // Sign in takes a click once both fields hold text: each took the focus from its click.
    ASSERT_TRUE(on_editor_side("Username", [] { return true; })) << app.tree_text();
    LiveApp::xdotool("type --delay 30 ann");
    ASSERT_TRUE(on_editor_side("Password", [] { return true; })) << app.tree_text();
    LiveApp::xdotool("type --delay 30 secret");
    EXPECT_TRUE(app.wait_until([&] {
        const std::optional<LiveWidget> button = app.control("Sign in");
        return button && button->enabled;
    })) << app.tree_text();
    LiveApp::xdotool("key Escape");
    ASSERT_TRUE(app.wait_until([&] { return !app.shows("Username"); })) << app.tree_text();

    ASSERT_TRUE(open_menu()) << app.tree_text();
    EXPECT_TRUE(on_editor_side("Editor", [&] { return menu_closed() && !app.shows("Mod editor"); })) << app.tree_text();
}
