// The code panel on the GPU: three tabs (two with the same name, one unsaved, one a preview),
// the active file with its gutter, an extra cursor and the status bar, compared with a
// reference image.
#include <cmath>

#include "editor/code_panel.h"
#include "gui_pass_fixture.h"
#include "mod_host.h"
#include "ui/gui/text_edit.h"

TEST_F(GuiPassTest, CodePanelShowsTabsGutterAndStatusBar) {
    ModHost host;
    host.start();
    host.write_mod("alpha/main.rn", "pub fn init() {}\n");
    host.write_mod("beta/main.rn", "pub fn init() {}\n");
    host.write_mod("other.rn",
                   "// Spin the cube a little every frame.\n"
                   "pub fn update(dt) {\n"
                   "    let speed = 1.5;\n"
                   "    cube.turn(speed * dt);\n"
                   "    if dt > 0.1 { log(\"slow frame\"); }\n"
                   "}\n");
    editor::Editor editor{host.root / "mods"};
    for (const char* file : {"alpha/main.rn", "beta/main.rn", "other.rn"}) {
        ASSERT_TRUE(editor.open_file(host.root / "mods" / file));
        editor.tabs.back().preview = false;
    }
    editor.tabs[1].text += "// more\n";
    editor.tabs[2].preview = true;
    const ui::gui::WidgetId id = editor::code_panel::code_edit_id(editor.tabs[2]);
    ui::gui::text_edit_state(gui_->context(), id).cursor = ui::gui::CharRange{62, 62};
    editor.code_edit.owner = id;
    editor.code_edit.extra_cursors = {{90, 95}};
    auto body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({480, 320});
        ImGui::Begin("Code", nullptr, ImGuiWindowFlags_NoDecoration);
        editor::code_panel::code_panel_ui(editor, *host.runner, std::nullopt, 0, true);
        ImGui::End();
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    expect_reference_image(pixels, "code-panel.png", "editor_gpu/code-panel.png");
}
