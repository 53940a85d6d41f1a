// The code editor's text edit on the GPU: a highlighted script in the monospace face with a
// selection, compared with a reference image.
#include <cmath>

#include "editor/highlight.h"
#include "gui_pass_fixture.h"
#include "ui/gui/text_edit.h"

namespace {

// Draws a script in a focused text edit for two frames, renders the result to a texture and
// compares its pixels with a stored reference. The script ends in a block comment that never
// closes, so highlighting has to cope with the text running out inside it.
constexpr const char* kScript =
    "// Spin the cube a little every frame.\n"
    "pub fn update(dt) {\n"
    "    let speed = 1.5;\n"
    "    cube.turn(speed * dt);\n"
    "    if dt > 0.1 { log(\"slow frame\"); }\n"
    "}\n"
    "/* unterminated block\n";

}  // namespace

TEST_F(GuiPassTest, CodeEditShowsAHighlightedScriptWithASelection) {
    std::string text = kScript;
    editor::highlight::LayoutCache cache;
    const ui::gui::WidgetId id = ui::gui::widget_id("code", "mod.rn");
    // Offset 58 is the end of the second line, just before its line break (39 + 19), and 75 is
    // just before 1.5 in the third (59 + 16), so the selection spans a line break. The larger
    // offset comes first.
    ui::gui::text_edit_state(gui_->context(), id).cursor = ui::gui::CharRange{75, 58};
    ui::gui::focus_text_edit(gui_->context(), id);
    auto body = [&] {
        ImGui::SetNextWindowPos({8, 8});
        ImGui::SetNextWindowSize({464, 304});
        ImGui::Begin("Code", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar);
        ui::gui::TextEditOptions options;
        options.id = id;
        options.code = true;
        options.layouter = [&](std::string_view t, float) {
            return ui::gui::TextEditLayout{
                editor::highlight::cached_layout(cache, t, editor::highlight::Language::Script, {}, true), INFINITY};
        };
        ui::gui::text_edit(text, options);
        ImGui::End();
    };
    ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    expect_reference_image(pixels, "code-edit.png", "editor_gpu/code-edit.png");
}
