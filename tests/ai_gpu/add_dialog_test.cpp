// The model picker's "Add a model" dialog drawn on the GPU under Xvfb and compared with a
// reference image: the provider row, a typed model with its suggestions, the masked key
// field and a message in the error colour.
#include "gui_pass_fixture.h"
#include "ai/model_picker.h"
#include "private_home.h"

TEST_F(GuiPassTest, TheAddDialogMatchesItsReferenceImage) {
    PrivateHome home;
    TempFolder saves;
    ai::settings::ModelPickerState state;
    ai::settings::open_add_dialog(state);
    // A catalogue already fetched, so the picture does not wait on a server.
    state.catalogue = ai::ModelCatalog{"anthropic/claude-opus-5.5", "anthropic/claude-sonnet-5", "openai/gpt-5",
                                       "mistral/codestral", "vendor/clever-1"};
    state.model = "cl";
    state.key = "sk-or-secret";
    state.error = "openrouter needs an API key.";
    auto body = [&] {
        ImGui::SetNextWindowPos({8, 8});
        ImGui::SetNextWindowSize({300, 60});
        ImGui::Begin("Assistant", nullptr, ImGuiWindowFlags_NoTitleBar);
        ai::settings::model_picker(state, saves.path());
        ImGui::End();
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    // The text cursor of the focused model field lies within the tolerance.
    expect_reference_image(pixels, "ai-add-dialog.png", "ai_gpu/ai-add-dialog.png");

    // A click into the masked key field asks the platform for hidden password input; the model
    // field above it asks for plain text.
    auto click_and_kind = [&](float x, float y) {
        gui_->input().queue().push_back(ui::gui::input::PointerMoved{x, y});
        EXPECT_TRUE(gui_->run_frame(window_, *device_, body));
        gui_->input().queue().push_back(ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}});
        EXPECT_TRUE(gui_->run_frame(window_, *device_, body));
        gui_->input().queue().push_back(ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}});
        EXPECT_TRUE(gui_->run_frame(window_, *device_, body));
        EXPECT_TRUE(gui_->text_input_wanted());
        return gui_->text_input_kind();
    };
    EXPECT_EQ(click_and_kind(240, 183), 2) << "the key field, as the reference image shows it";
    EXPECT_EQ(click_and_kind(240, 136), 0) << "the model field";
}
