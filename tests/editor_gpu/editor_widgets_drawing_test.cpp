// The editor's painted widgets on the GPU: tabs in each state (active, saved, unsaved, unsaved
// under the pointer, a preview) and tree rows at several depths, selected, with a badge and with
// a label too long for the row, compared with a reference image.
#include "editor/widgets.h"
#include "gui_pass_fixture.h"

TEST_F(GuiPassTest, EditorWidgetsShowEachState) {
    auto body = [&] {
        ImGui::SetNextWindowPos({8, 8});
        ImGui::SetNextWindowSize({300, 304});
        ImGui::Begin("Widgets", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar);
        editor::tab_button("active.rn", true, false, false, "a");
        editor::tab_button("saved.rn", false, false, false, "b");
        editor::tab_button("unsaved.rn", false, true, false, "c");
        editor::tab_button("hovered.rn", false, true, false, "d");
        editor::tab_button("preview.rn", false, false, true, "e");
        using editor::widgets::tree_rows;
        tree_rows(0, false, editor::widgets::kOpen, {"racer", {}}, "", editor::widgets::RowBadge{"\u2191", {110, 200, 120, 255}});
        tree_rows(1, true, editor::widgets::kClosed, {"sprites", {}});
        tree_rows(2, false, editor::widgets::kLeaf, {"car.rn", {}});
        tree_rows(2, false, editor::widgets::kLeaf, {"old.rn", ui::gui::Color32{240, 110, 100, 255}, true});
        tree_rows(0, false, editor::widgets::kClosed,
                  {"a label far too long to fit beside its badge in this narrow row", {}}, "",
                  editor::widgets::RowBadge{"new", {160, 175, 195, 255}});
        ImGui::End();
    };
    // The pointer rests on the fourth tab.
    gui_->input().queue().push_back(ui::gui::input::PointerMoved{40, 115});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    expect_reference_image(pixels, "editor-widgets.png", "editor_gpu/editor-widgets.png");
}
