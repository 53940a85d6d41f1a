// The mod UI's drawing helpers on the GPU: every icon, the fallback, a picture from the cache
// and a markdown sample in one frame, compared with a reference image.
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "gui_pass_fixture.h"
#include "png_image.h"
#include "ui/components/pictures.h"
#include "modui/icons.h"
#include "modui/markdown.h"

namespace {

// A 64 x 32 picture: a red-to-blue gradient with a white frame.
std::vector<std::uint8_t> picture_bytes() {
    // The picture is built in memory as RGBA and then encoded, so the test needs no image file for
    // its input. The one-pixel white frame makes a cropped or shifted picture easy to notice.
    constexpr int w = 64, h = 32;
    std::vector<std::uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            // Inside the frame x runs from 1 to 62, so x * 4 is at most 248 and fits a byte. Red
            // falls from 251 to 7 while blue rises from 4 to 248.
            p[0] = frame ? 255 : std::uint8_t(255 - x * 4);
            p[1] = frame ? 255 : 40;
            p[2] = frame ? 255 : std::uint8_t(x * 4);
            p[3] = 255;
        }
    std::vector<std::uint8_t> out;
    // The encoder takes a plain function pointer, so the lambda captures nothing and gets the
    // output vector through the context argument. It appends, so data handed over in several
    // pieces would still end up whole.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

constexpr const char* kMarkdown =
    "# Heading\n"
    "Some **bold**, *italic*, `code` and [a link](x).\n"
    "- first item\n"
    "  - nested item\n"
    "2) numbered\n"
    "> a quote\n"
    "```\nfn main() {\n        let message = \"a long line that wraps twice in the narrow column of this sample\";\n}\n```\n";

}  // namespace

TEST_F(GuiPassTest, IconsPictureAndMarkdownMatchTheirReferenceImage) {
    const std::vector<std::uint8_t> picture = picture_bytes();
    auto body = [&] {
        // Position and size are fixed so that the layout, and with it the reference image, is the
        // same on every run.
        ImGui::SetNextWindowPos({8, 8});
        ImGui::SetNextWindowSize({464, 304});
        ImGui::Begin("Mod UI", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar);
        ImDrawList& list = *ImGui::GetWindowDrawList();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // The last name differs from the fifth only in its capital letter, and both are drawn so
        // that the image records what each spelling gives.
        const char* names[] = {"new", "bot", "plus", "full", "close", "float", "split", "check",
                               "delete", "history", "refresh", "settings", "Close"};
        float x = at.x;
        for (const char* name : names) {
            // Icons are painted straight into the draw list at screen coordinates, in boxes of 22
            // pixels placed 30 apart, which does not move the layout cursor.
            modui::icons::paint_icon(list, {x, at.y, x + 22, at.y + 22}, name, {230, 230, 230, 255});
            x += 30;
        }
        // Reserves the space the icons cover, 13 * 30 = 390 by 24 pixels. Without it the picture
        // below would be laid out on top of them.
        ImGui::Dummy({x - at.x, 24});
        const ui::components::TextureHandle texture = ui::components::load_embedded_image(gui_->context(), "test/gradient.png", picture);
        ASSERT_TRUE(texture);
        ImGui::Image(texture->id().to_imgui(), {128, 64});
        ImGui::SameLine();
        // SameLine affects just the next item. The group makes the whole markdown block that one
        // item, so its later lines stay in the column to the right of the picture.
        ImGui::BeginGroup();
        modui::markdown::show(kMarkdown, 13, false);
        ImGui::EndGroup();
        ImGui::End();
    };
    // The second frame draws with the picture's texture in place.
    ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    expect_reference_image(pixels, "mod-ui-drawing.png", "ui_gpu/mod-ui-drawing.png");
}
