// The code editor under real X input in the running app, read back through the saved file: the
// error panel's link puts the caret on the error's line, and undo leaves the caret at the change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "live_app.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

namespace {

// Lines 4 to 79 bind v4 to v79; line 80 misses its `;`, so the build fails at line 81.
std::string long_script() {
    std::string text = "pub fn init() { #{ n: 0 } }\n\npub fn update(dt, state) {\n";
    for (int i = 4; i < 80; ++i) text += "    let v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    return text + "    let p = 1\n    p + p;\n}\n";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string_view line : base::split(text, '\n')) lines.emplace_back(line);
    return lines;
}

}  // namespace

TEST(CodeEditorRun, TheErrorLinkAndUndoLeaveTheCaretWhereTheUserIs) {
    TempFolder data;
    write_mods(data, long_script());
    data.write("saves/ui/@morvic~home.txt", "editor = 1\n");
    LiveApp app(data, "1280x720");
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    // The panel's link opens the file at line 81, whose start the caret takes.
    ASSERT_TRUE(app.click("mod.rn:81")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_widget("Ln 81, Col 1")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));
    LiveApp::xdotool("type --delay 80 '/*here*/'");
    ASSERT_TRUE(app.wait_for_widget("Ln 81, Col 9")) << app.tree_text();
    LiveApp::xdotool("key ctrl+s");
    for (int i = 0; i < 20 && data.read("mods/probe/mod.rn").find("here") == std::string::npos; ++i) app.settle(500ms);
    std::vector<std::string> lines = lines_of(data.read("mods/probe/mod.rn"));
    ASSERT_GE(lines.size(), 81u);
    EXPECT_EQ(lines[80], "/*here*/    p + p;") << "the link's caret is at the start of line 81";

    // Typed text at the end of line 70, left to settle into the undo history (a point is taken
    // once the text has been still for a second), then undone: the caret stays at line 70.
    LiveApp::xdotool("key Up Up Up Up Up Up Up Up Up Up Up End");
    ASSERT_TRUE(app.wait_for_widget("Ln 70, Col 18")) << app.tree_text();
    LiveApp::xdotool("type --delay 80 xyz");
    ASSERT_TRUE(app.wait_for_widget("Ln 70, Col 21")) << app.tree_text();
    app.settle(2500ms);
    LiveApp::xdotool("key ctrl+z");
    ASSERT_TRUE(app.wait_for_widget("Ln 70, Col 18")) << app.tree_text();
    LiveApp::xdotool("type --delay 80 Q");
    LiveApp::xdotool("key ctrl+s");
    for (int i = 0; i < 20 && data.read("mods/probe/mod.rn").find('Q') == std::string::npos; ++i) app.settle(500ms);
    lines = lines_of(data.read("mods/probe/mod.rn"));
    ASSERT_GE(lines.size(), 70u);
    EXPECT_EQ(lines[69], "    let v70 = 70;Q") << "undo left the caret where the typing was";
}
