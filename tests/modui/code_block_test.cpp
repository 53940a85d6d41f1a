// A panel's code block body in headless GUI frames: the code as selectable text and "Copy",
// which always hands the whole code to the clipboard output.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/highlight.h"
#include "engine/world/ui_objects.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "modui/code_block.h"

namespace {

// Each frame() runs the GUI once, adds the texts it copied to the list and keeps the newest
// accessibility tree. bounds() and click() look widgets up in that tree, so a test has to run a
// frame before using either.
class CodeBlock : public testing::Test {
protected:
    void SetUp() override {
        gui.set_accessibility_output(true);
        code.text = "let a = 1;\nlet b = 2;\n";
    }

    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        // Time moves on 0.1 s per frame, so a press and its release never share a timestamp.
        time += 0.1;
        const ui::gui::GuiFrameOutput out = gui.run({600, 400, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 400});
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            const ui::gui::LayoutJob job =
                editor::highlight::highlight_by_language(code.text, "rune", ui::gui::TextFace::Monospace, 13, true);
            modui::code_block_body(job, code);
            ImGui::End();
        });
        // Copies pile up over frames while the tree is replaced, so a test clears the list before
        // it counts again.
        copied.insert(copied.end(), out.copied_texts.begin(), out.copied_texts.end());
        tree = out.accessibility;
    }
    std::array<float, 4> bounds(const std::string& label) const {
        for (const auto& [id, node] : tree->nodes)
            if (node.label == label && node.bounds) return *node.bounds;
        ADD_FAILURE() << label;
        return {};
    }
    void press(float x, float y, bool down, ui::gui::PointerButton button = ui::gui::PointerButton::Primary) {
        frame({ui::gui::input::PointerButtonEvent{x, y, button, down, {}}});
    }
    void click(const std::string& label, ui::gui::PointerButton button = ui::gui::PointerButton::Primary) {
        // The position comes from the last frame's tree. Move, press and release then each get a
        // frame of their own, so the pointer is already over the widget when the button goes down.
        const auto b = bounds(label);
        const float x = (b[0] + b[2]) / 2, y = (b[1] + b[3]) / 2;
        frame({ui::gui::input::PointerMoved{x, y}});
        press(x, y, true, button);
        press(x, y, false, button);
    }

    engine::world::Widget code;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    std::optional<ui::gui::TreeUpdate> tree;
    std::vector<std::string> copied;
    double time = 0;
};

TEST_F(CodeBlock, CopyCopiesTheWholeCodeWhilePartIsSelected) {
    frame();
    const auto label = bounds(code.text);
    // Drag over the start of the first line, then copy the selection with Ctrl+C.
    frame({ui::gui::input::PointerMoved{label[0] + 1, label[1] + 4}});
    press(label[0] + 1, label[1] + 4, true);
    // The drag covers 19 pixels, a few characters at text size 13, which is why the check below
    // accepts 1 to 5 bytes from the start of the code.
    frame({ui::gui::input::PointerMoved{label[0] + 20, label[1] + 4}});
    press(label[0] + 20, label[1] + 4, false);
    frame({ui::gui::input::Copy{}});
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_TRUE(copied[0].size() > 0 && copied[0].size() < 6 && code.text.starts_with(copied[0])) << copied[0];

    copied.clear();
    click("Copy");
    EXPECT_EQ(copied, std::vector<std::string>{code.text}) << "the whole code, line feeds included";
    copied.clear();
    // Nothing was selected again since the drag, so one more copied text can only come from the
    // old selection.
    frame({ui::gui::input::Copy{}});
    EXPECT_EQ(copied.size(), 1u) << "the selection outlives the click on Copy";
}

TEST_F(CodeBlock, ASecondaryClickCopiesNothingAndAnEmptyCodeCopiesEmptyText) {
    frame();
    click("Copy", ui::gui::PointerButton::Secondary);
    EXPECT_TRUE(copied.empty());
    code.text.clear();
    // This frame lays out the emptied code, so that click() takes the button's place from a
    // current tree.
    frame();
    click("Copy");
    // One empty entry is expected, which differs from the empty list after the secondary click:
    // the copy does take place.
    EXPECT_EQ(copied, std::vector<std::string>{""});
}

}  // namespace
