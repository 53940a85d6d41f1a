// The proposal review on the GPU: the box with Accept and Reject over a diff whose unchanged
// runs fold, compared with a reference image.
#include <imgui.h>

#include "editor/editor.h"
#include "editor/proposal_review.h"
#include "gui_pass_fixture.h"
#include "mod_host.h"

// Sets up an open mod file and a proposal for it by hand, draws the review for two frames and
// compares the rendered pixels with a stored reference. The proposed text is derived from the
// file's own text, so the two differ only where the test edits them.
TEST_F(GuiPassTest, ProposalReviewShowsAFoldedDiff) {
    ModHost host;
    std::string old_text;
    for (int i = 1; i <= 24; ++i) old_text += "    let value_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    host.write_mod("game/mod.rn", old_text);
    host.start();
    editor::Editor editor{host.root / "mods"};
    ASSERT_TRUE(editor.open_file(host.root / "mods/game/mod.rn"));
    std::string new_text = old_text;
    // Swaps the 13 characters of value_12 = 12 and keeps the semicolon. With the line appended
    // below, the changes leave unchanged runs of 11 and 12 lines to fold.
    new_text.replace(new_text.find("value_12 = 12"), 13, "value_12 = 144");
    new_text += "    log(\"done\");\n";
    editor.review = engine::world::Proposal{host.root / "mods/game/mod.rn", new_text, "square the middle one", 0,
                                            rune::Value::unit(), false};
    editor.proposals.resize(1);
    auto body = [&] {
        ImGui::SetNextWindowPos({8, 8});
        ImGui::SetNextWindowSize({464, 304});
        ImGui::Begin("Review", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar);
        editor::code_panel::proposal_review(editor, gui_->context(), *host.runner);
        ImGui::End();
    };
    ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    expect_reference_image(pixels, "proposal-review.png", "editor_gpu/proposal-review.png");
}
