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
    // The build's failure goes to the log; the panel shows it from then on.
    for (int i = 0; i < 40 && data.read("morvic.log").find("Expected `;` but got identifier") == std::string::npos; ++i)
        app.settle(500ms);
    app.settle(2000ms);

    // The panel's link opens the file at line 81, whose start the caret takes.
    app.at(102, 181);  // "mod.rn:81", under the error's lines
    LiveApp::xdotool("click 1");
    app.settle(2000ms);
    LiveApp::xdotool("type --delay 80 '/*here*/'");
    LiveApp::xdotool("key ctrl+s");
    for (int i = 0; i < 20 && data.read("mods/probe/mod.rn").find("here") == std::string::npos; ++i) app.settle(500ms);
    std::vector<std::string> lines = lines_of(data.read("mods/probe/mod.rn"));
    ASSERT_GE(lines.size(), 81u);
    EXPECT_EQ(lines[80], "/*here*/    p + p;") << "the link's caret is at the start of line 81";

    // Typed text, left to settle into the undo history, then undone: the caret stays at line 70,
    // which the jump to line 81 scrolled to y 423.
    app.at(1100, 423);  // on line 70
    LiveApp::xdotool("click 1");
    LiveApp::xdotool("key End");
    LiveApp::xdotool("type --delay 80 xyz");
    app.settle(2500ms);
    LiveApp::xdotool("key ctrl+z");
    app.settle(1000ms);
    LiveApp::xdotool("type --delay 80 Q");
    LiveApp::xdotool("key ctrl+s");
    for (int i = 0; i < 20 && data.read("mods/probe/mod.rn").find('Q') == std::string::npos; ++i) app.settle(500ms);
    lines = lines_of(data.read("mods/probe/mod.rn"));
    ASSERT_GE(lines.size(), 70u);
    EXPECT_EQ(lines[69], "    let v70 = 70;Q") << "undo left the caret where the typing was";
}
