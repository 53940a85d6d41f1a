/*
 * Checks the icons in two ways. The first three tests record the shapes that for_each_shape hands
 * to a callback, without any GUI, and compare their kinds, order, points, radii and stroke widths
 * for boxes of several sizes. The last test draws a button and a toggle in headless GUI frames and
 * measures them from the returned rectangles and the window's vertex buffer.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "modui/icons.h"

using modui::icons::Shape;
using K = Shape::Kind;

namespace {

// A copy of one reported shape that outlives the callback: Shape gives its points as a pointer and
// a count, so they are copied into a vector here.
struct Seen {
    K kind;
    std::vector<std::array<float, 2>> points;
    float radius, width;
    ui::gui::Color32 color;
};

std::vector<Seen> shapes(const modui::icons::Box& box, std::string_view name) {
    std::vector<Seen> out;
    modui::icons::for_each_shape(box, name, {10, 20, 30, 255}, [&](const Shape& s) {
        out.push_back({s.kind, {s.points, s.points + s.count}, s.radius, s.width, s.color});
    });
    return out;
}

std::string kinds(const std::vector<Seen>& seen) {
    std::string out;
    // The letter is picked by the kind's integer value, so the string must follow the order of the
    // enum; a new kind put in the middle would shift the letters after it.
    for (const Seen& s : seen) out += "LPRFCD"[int(s.kind)];
    return out;
}

constexpr modui::icons::Box kSquare{0, 0, 20, 20};

}  // namespace

TEST(Icons, EachNameDrawsItsShapesInOrder) {
    struct Case {
        std::string name, kinds;
    };
    const std::vector<Case> cases = {
        {"new", "RLLL"},     {"bot", "RLDDDLL"},  {"assistant", "RLDDDLL"}, {"plus", "LL"},
        {"full", "RL"},      {"close", "LL"},     {"float", "RFR"},         {"split", "RL"},
        {"check", "P"},      {"delete", "LLRLL"}, {"history", "CLL"},       {"refresh", "PLL"},
        {"settings", "CCLLLLLLLL"},
        // Names are matched exactly: any other gives the fallback circle.
        {"Close", "C"},      {"close ", "C"},     {"", "C"},
    };
    for (const Case& c : cases) EXPECT_EQ(kinds(shapes(kSquare, c.name)), c.kinds) << '"' << c.name << '"';

    const auto fallback = shapes(kSquare, "Close");
    EXPECT_EQ(fallback[0].radius, 8) << "0.4 x min(w, h)";
    EXPECT_EQ(fallback[0].points[0], (std::array<float, 2>{10, 10}));
    for (const Case& c : cases)
        for (const Seen& s : shapes(kSquare, c.name)) {
            // Filled shapes carry no stroke width; strokes are 1.6 wide except the lines of the
            // settings icon, its teeth, at 2.4.
            const bool fill = s.kind == K::Dot || s.kind == K::FilledRect;
            EXPECT_EQ(s.width, fill ? 0.0f : (c.name == "settings" && s.kind == K::Line ? 2.4f : 1.6f)) << c.name;
        }
}

TEST(Icons, BotHasAFixedSizeAndFloatShadesItsFrontWindow) {
    const auto small = shapes({0, 0, 20, 20}, "bot");
    const auto large = shapes({0, 0, 200, 200}, "bot");
    ASSERT_EQ(small.size(), large.size());
    // The head is 12 x 8.5 points whatever the box, centred in it.
    EXPECT_EQ(small[0].points[0], (std::array<float, 2>{4, 6.95f}));
    // Sideways the head runs from 10 - 6 to 10 + 6. Its middle lies 1.2 below the box's: 6.95 +
    // 8.5 / 2 = 11.2 here, and 96.95 + 4.25 = 101.2 in the 200-point box.
    EXPECT_EQ(small[0].points[1], (std::array<float, 2>{16, 15.45f}));
    EXPECT_EQ(large[0].points[0], (std::array<float, 2>{94, 96.95f}));
    EXPECT_EQ(small[0].radius, 3);
    EXPECT_EQ(small[2].radius, 1.2f);
    EXPECT_EQ(small[5].points, (std::vector<std::array<float, 2>>{{2.5f, 11.2f}, {4, 11.2f}}));

    const auto f = shapes(kSquare, "float");
    // The shade is translucent black, not the {10, 20, 30} that shapes() passes in; the back
    // window's outline takes that one.
    EXPECT_EQ(f[1].color, (ui::gui::Color32{0, 0, 0, 200}));
    EXPECT_EQ(f[1].points, f[2].points) << "the shade lies under the front window's outline";
    EXPECT_EQ(f[0].color, (ui::gui::Color32{10, 20, 30, 255}));
}

TEST(Icons, WideBoxesTakeTheRadiusFromTheHeight) {
    const modui::icons::Box wide{0, 0, 100, 20};
    // The scale is half the shorter side, 10 in a 100 x 20 box; half the width would be 50 and
    // spill over the top and bottom.
    EXPECT_EQ(shapes(wide, "history")[0].radius, 10);
    EXPECT_EQ(shapes(wide, "history")[0].points[0], (std::array<float, 2>{50, 10}));
    EXPECT_EQ(shapes(wide, "settings")[0].radius, 0.62f * 10);
    EXPECT_EQ(shapes(wide, "settings")[1].radius, 0.22f * 10);
    EXPECT_EQ(shapes(wide, "unknown")[0].radius, 8);
    const auto refresh = shapes(wide, "refresh");
    // Twenty segments make 21 points, so index 20 below is the arc's last point.
    ASSERT_EQ(refresh[0].points.size(), 21u);
    const float r = 0.42f * 20;
    for (const auto& p : refresh[0].points) EXPECT_NEAR(std::hypot(p[0] - 50, p[1] - 10), r, 1e-4);
    // The arrowhead's two strokes start at the arc's end.
    EXPECT_EQ(refresh[1].points[0], refresh[0].points[20]);
    EXPECT_EQ(refresh[2].points[0], refresh[0].points[20]);
    // Eight teeth from 0.62 Z to Z at 45-degree steps, the first pointing right.
    const auto settings = shapes(wide, "settings");
    // Shapes 0 and 1 are the two circles, so tooth n is shape n + 2: shape 4 is turned by 2 x 45 =
    // 90 degrees and its outer end lies at y = 10 + 10.
    EXPECT_NEAR(settings[2].points[0][0], 50 + 6.2f, 1e-4);
    EXPECT_NEAR(settings[2].points[1][0], 60, 1e-4);
    EXPECT_NEAR(settings[4].points[1][1], 20, 1e-4) << "90 degrees turns towards +y";
}

TEST(Icons, ButtonsAreAtLeastTwentyTwoByTwentyWithTheIconInside) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    modui::icons::ButtonResponse button, toggle;
    int before = 0, after = 0;
    gui.run({400, 300, 1, 0, {}}, [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("bar");
        before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        button = modui::icons::icon_button("close", "Close");
        after = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        toggle = modui::icons::icon_toggle(true, "assistant", "Assistant");
        ImGui::End();
    });
    EXPECT_GE(button.rect.x1 - button.rect.x0, 22);
    EXPECT_GE(button.rect.y1 - button.rect.y0, 20);
    EXPECT_GE(toggle.rect.x1 - toggle.rect.x0, 22);
    EXPECT_GE(toggle.rect.y1 - toggle.rect.y0, 20);
    EXPECT_GT(after, before) << "the button and its icon reach the draw list";

    // The icon's box is the button's rectangle 3 points in.
    ImDrawList* list = nullptr;
    std::vector<ImVec2> cross;
    gui.run({400, 300, 1, 0.1, {}}, [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("bar");
        list = ImGui::GetWindowDrawList();
        const int start = list->VtxBuffer.Size;
        button = modui::icons::icon_button("close", "Close");
        for (int i = start; i < list->VtxBuffer.Size; ++i) cross.push_back(list->VtxBuffer[i].pos);
        ImGui::End();
    });
    float min_x = 1e9f, max_x = -1e9f;
    for (const ImVec2& p : cross)
        if (p.x > button.rect.x0 + 1 && p.x < button.rect.x1 - 1) {  // the cross, not the frame's edge
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
        }
    // The diagonal strokes reach past their end points by half their width and the
    // anti-aliasing fringe, the same on both sides.
    EXPECT_NEAR(button.rect.x0 + 3 - min_x, 1.75, 0.25);
    EXPECT_NEAR(max_x - (button.rect.x1 - 3), 1.75, 0.25);
}
