// Fast typing into the code editor under real X input, read back from the saved file: every
// key lands in order however many fall into one frame, and Ctrl+S after them saves at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "live_app.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

namespace {

// About 400 keys of code a new author types: quotes, brackets of every kind, digits and the
// shifted characters. Typed without indentation: the editor indents after Enter itself.
constexpr std::string_view kTyped =
    "pub fn init() {\n"
    "println!(\"hello from my game\");\n"
    "let scores = [10, 20, 30];\n"
    "let point = #{ x: 1, y: -2 };\n"
    "// ~`@$%^&*_+=|\\:;'<>?/\n"
    "if scores[0] >= 10 && point.x != 0 {\n"
    "println!(\"{} and {}\", scores[2], point.y);\n"
    "}\n"
    "let total = (scores[0] + scores[1]) * 3 / 2;\n"
    "println!(\"total: {}\", total);\n"
    "#{ n: 0 }\n"
    "}\n"
    "pub fn update(dt, state) {\n"
    "let s = \"a (quoted) [text] {here}\";\n"
    "state.n += 1;\n"
    "state\n"
    "}";

}  // namespace

TEST(CodeTypingRun, FastTypingLandsWholeAndCtrlSSavesItAtOnce) {
    TempFolder data;
    write_mods(data, "");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = probe/mod.rn\n");
    // Each line from a file of its own: xdotool types a line feed as a key the app does not
    // read as Return.
    std::vector<std::string> lines;
    for (std::string_view line : base::split(kTyped, '\n')) {
        lines.push_back((data / ("typed" + std::to_string(lines.size()) + ".txt")).string());
        data.write(std::filesystem::path(lines.back()).filename().string(), std::string(line));
    }
    LiveApp app(data, "1280x720");
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.click("Code, mod.rn")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_widget("Ln 1, Col 1")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));

    // A few milliseconds a key: several keys fall into each frame the app draws.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) LiveApp::xdotool("key Return");
        LiveApp::xdotool("type --delay 4 --file " + lines[i]);
    }
    LiveApp::xdotool("key ctrl+s");
    const auto sent = LiveApp::Clock::now();
    const std::uint64_t frame_sent = app.frame();
    const std::vector<std::string> expected = unindented_lines(kTyped);
    std::string saved;
    const bool whole = app.wait_until([&] {
        saved = data.read("mods/probe/mod.rn");
        return unindented_lines(saved) == expected;
    });
    const auto waited = std::chrono::duration<double>(LiveApp::Clock::now() - sent).count();
    const std::uint64_t frames = app.frame() - frame_sent;
    ASSERT_TRUE(whole) << "saved:\n" << saved << "\ntyped:\n" << kTyped;
    RecordProperty("seconds_to_save", std::to_string(waited));
    // The frame after the chord saves; the app's tree lags a frame, and one more frame may go
    // to the keys typed in the frame the chord came in.
    EXPECT_LE(frames, 5u) << "the file was whole after " << waited << " s";
}

// Below the last line the code pane still takes the keyboard: a click there puts the caret at
// the end of the last line, and a line typed next arrives whole.
TEST(CodeTypingRun, AClickBelowTheTextTypesAtTheEndOfTheLastLine) {
    TempFolder data;
    write_mods(data, "pub fn init() {}\n// last");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = probe/mod.rn\n");
    LiveApp app(data, "1280x720");
    ASSERT_TRUE(app.wait_for("[probe] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    const std::optional<LiveWidget> code = app.wait_for_still("Code, mod.rn");
    const std::optional<LiveWidget> status = app.wait_for_widget("Ln 1, Col 1");
    ASSERT_TRUE(code && code->bounds && status && status->bounds) << app.tree_text();
    const std::array<int, 4>& b = *code->bounds;
    // Between the text edit's rows and the status bar.
    ASSERT_GT((*status->bounds)[1], b[3] + 20) << app.tree_text();
    app.at(b[0] + 100, (b[3] + (*status->bounds)[1]) / 2);
    LiveApp::xdotool("click 1");
    ASSERT_TRUE(app.wait_for_widget("Ln 2, Col 8")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));
    const std::string line = " and a 56-character line typed after a click below it!!!";
    LiveApp::xdotool("type --delay 20 '" + line + "'");
    LiveApp::xdotool("key ctrl+s");
    EXPECT_TRUE(app.wait_until([&] { return data.read("mods/probe/mod.rn") == "pub fn init() {}\n// last" + line; }))
        << data.read("mods/probe/mod.rn");
}
