// The model picker's "Add a model" dialog drawn on the GPU under Xvfb and compared with a
// reference image: the provider row, a typed model with its suggestions, the masked key
// field and a message in the error colour.
#include <stb_image_write.h>

#include "../ui_gpu/gui_pass_fixture.h"
#include "ai/model_picker.h"
#include "png_image.h"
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
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    stbi_write_png("ai-add-dialog.png", kWidth, kHeight, 4, pixels.data(), kWidth * 4);

    // The reference was drawn by this code on lavapipe and looked at; the tolerance allows for
    // rasteriser and font-hinting differences between driver versions, and the text cursor.
    const auto reference = load_png(MORVIC_TEST_FIXTURES "/ai_gpu/ai-add-dialog.png");
    ASSERT_TRUE(reference) << "missing reference image";
    ASSERT_EQ(reference->width, int(kWidth));
    ASSERT_EQ(reference->height, int(kHeight));
    const ImageDifference d = image_difference(Image{int(kWidth), int(kHeight), pixels}, *reference);
    EXPECT_LT(d.mean, 1.5) << "mean channel difference";
    EXPECT_LT(d.far_off, pixels.size() / 200) << "channels more than 32 apart";
}
