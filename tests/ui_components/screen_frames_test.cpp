// Mod screens in headless GUI frames: what the painter draws, what is written back into the
// elements, which callbacks are queued, and what the layout inspector reports.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/world/native_handles.h"
#include "engine/world/screens.h"
#include "engine/world/snapshot.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "rune/native.h"
#include "script_host.h"
#include "scripting/context.h"
#include "ui/components/css.h"
#include "ui/components/gui_theme.h"
#include "ui/components/inline_styles.h"
#include "ui/components/inspect.h"
#include "ui/components/layout_cache.h"
#include "ui/components/render.h"
#include "ui/components/show_screens.h"
#include "ui/components/style_cache.h"
#include "ui/components/text_cache.h"
#include "ui/gui/context.h"
#include "ui/gui/draws.h"
#include "ui/gui/fonts.h"
#include "modui/screen_files.h"

using ui::components::Rect;
using engine::world::Element;
using engine::world::ModIndex;
using engine::world::NativeTypeRef;
using engine::world::QueuedCallback;
using engine::world::Screen;
using engine::world::World;
using engine::world::write_object;

namespace {

namespace fs = std::filesystem;

constexpr Rect kViewport{100, 50, 740, 530};  // 640 x 480 inside the 800 x 600 window

struct Painted {
    float x, y;
    ui::gui::Color32 color;  // premultiplied, as the GPU gets it
};

// Every vertex of the frame with its premultiplied colour.
std::vector<Painted> vertices(const ui::gui::GuiFrameOutput& out) {
    std::vector<Painted> list;
    const ui::gui::GuiMeshes meshes = ui::gui::prepare_meshes(*out.meshes, 1);
    for (size_t at = 0; at + ui::gui::kGuiVertexBytes <= meshes.vertices.size(); at += ui::gui::kGuiVertexBytes) {
        Painted p{};
        std::memcpy(&p.x, &meshes.vertices[at], 4);
        std::memcpy(&p.y, &meshes.vertices[at + 4], 4);
        const std::uint8_t* c = &meshes.vertices[at + 16];
        p.color = {c[0], c[1], c[2], c[3]};
        list.push_back(p);
    }
    return list;
}

// The bounding box of the vertices painted in exactly `color`; empty when there are none.
Rect bounds_of(const ui::gui::GuiFrameOutput& out, ui::gui::Color32 color) {
    Rect r = Rect::empty();
    for (const Painted& p : vertices(out))
        if (p.color == color) r = {std::min(r.min_x, p.x), std::min(r.min_y, p.y), std::max(r.max_x, p.x),
                                   std::max(r.max_y, p.y)};
    return r;
}

class ScreenFrames : public testing::Test {
protected:
    ScreenFrames() {
        auto built = scripting::build_context(std::make_shared<scripting::OutputCapture>());
        EXPECT_TRUE(built);
        context_ = *built;
        element_type_ = context_->native_type<Element>();
        screen_type_ = context_->native_type<Screen>();
    }

    // An open screen of `owner` with the stylesheet `css`; its root element is returned.
    rune::Value add_screen(std::string name, ModIndex owner = 0, std::string_view css = "") {
        Screen screen = engine::world::make_screen(name, {}, element_type_);
        screen.open = true;
        ui::components::css::clone_rules(ui::components::css::parse_stylesheet(css).rules, screen.sheet);
        auto shared = engine::world::new_native(screen_type_, std::move(screen));
        EXPECT_TRUE(shared);
        world_.screens.push_back({std::move(name), owner, *shared});
        return screen_at(world_.screens.size() - 1).root;
    }

    Screen& screen_at(size_t index) { return *&**world_.screens.at(index).screen.try_write(); }

    // A new element appended to `parent`'s children.
    rune::Value child(const rune::Value& parent, std::string tag, std::string text = "", std::string style = "") {
        Element e = engine::world::new_element(std::move(tag), std::move(text));
        e.style = std::move(style);
        auto shared = rune::Shared<Element>::make(element_type_, std::move(e));
        (*write_object<Element>(parent))->children.push_back(shared);
        return shared.value();
    }

    // The element's record, with no borrow left held (tests look between frames only).
    static Element& el(const rune::Value& value) { return *&**write_object<Element>(value); }

    ui::gui::GuiFrameOutput frame(std::vector<ui::gui::GuiInputEvent> events = {}, Rect safe = kViewport) {
        time_ += 0.1;
        ui::gui::GuiFrameOutput out = gui_.run({800, 600, 1, time_, std::move(events)},
                                          [&] { ui::components::show_screens(gui_, world_, kViewport, safe); });
        for (const auto& [id, image] : out.textures.set)
            if (!image.pos) texture_heights_[id] = image.height;
        return out;
    }

    // How many rows of its atlas the glyph painted in exactly `color` spans, in the texture its
    // draw samples; 0 when nothing is painted in it.
    float atlas_rows(const ui::gui::GuiFrameOutput& out, ui::gui::Color32 color) {
        const ui::gui::GuiMeshes meshes = ui::gui::prepare_meshes(*out.meshes, 1);
        float v_min = 1, v_max = 0;
        std::optional<ui::gui::TextureId> texture;
        for (const ui::gui::GuiDraw& draw : meshes.draws)
            for (std::uint32_t i = draw.first_index; i < draw.first_index + draw.index_count; ++i) {
                const std::size_t at = std::size_t(meshes.indices[i] + draw.vertex_offset) * ui::gui::kGuiVertexBytes;
                if (std::memcmp(&meshes.vertices[at + 16], &color, 4) != 0) continue;
                float v = 0;
                std::memcpy(&v, &meshes.vertices[at + 12], 4);
                v_min = std::min(v_min, v), v_max = std::max(v_max, v);
                EXPECT_TRUE(!texture || *texture == draw.texture) << "one glyph drawn from two textures";
                texture = draw.texture;
            }
        if (!texture || !(v_max > v_min)) return 0;
        const auto height = texture_heights_.find(*texture);
        EXPECT_NE(height, texture_heights_.end()) << "a texture never set";
        return height == texture_heights_.end() ? 0 : (v_max - v_min) * float(height->second);
    }

    // A pointer click at a point over three frames: move, press, release.
    void click_at(float x, float y) {
        frame({ui::gui::input::PointerMoved{x, y}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}});
    }

    scripting::ScriptContext context_;
    NativeTypeRef element_type_, screen_type_;
    World world_;
    ui::gui::GuiContext gui_{ui::components::gui_theme()};
    double time_ = 0;
    std::unordered_map<ui::gui::TextureId, int, ui::gui::TextureIdHash> texture_heights_;
};

TEST_F(ScreenFrames, HalfOpaqueRedIsPaintedPremultiplied) {
    const auto root = add_screen("paint");
    child(root, "column", "", "width: 100px; height: 50px; background: #ff0000; opacity: 0.5");
    const auto out = frame();
    const Rect r = bounds_of(out, {128, 0, 0, 128});
    ASSERT_FALSE(r.is_empty());
    EXPECT_NEAR(r.min_x, 100, 1);
    EXPECT_NEAR(r.max_x, 200, 1);
    EXPECT_NEAR(r.height(), 50, 1);
    EXPECT_TRUE(bounds_of(out, {255, 0, 0, 255}).is_empty());
}

// A CSS font size is the face's em: Noto Sans's capitals stand about 0.71 em high, so an "H" at
// 40px is about 28.6 points tall (its glyph's quad a little more), not the 21 of a size taken as
// the face's ascent-to-descent height; and it is drawn from glyphs rasterised near that size.
TEST_F(ScreenFrames, FontSizeIsTheFacesEmSize) {
    const std::optional<float> noto = ui::gui::ascent_descent_in_ems(ui::gui::font_faces()[2].data);
    ASSERT_TRUE(noto);
    EXPECT_NEAR(*noto, 1.362f, 0.001f);  // ascender 1069 and descender -293 of 1000 units
    EXPECT_EQ(ui::gui::ascent_descent_in_ems({}), std::nullopt);
    const auto root = add_screen("em");
    child(root, "text", "H", "font-size: 40px; color: #00ff00; align-self: flex-start");
    frame();  // asks for the glyphs at its size
    const ui::gui::GuiFrameOutput out = frame();
    const Rect glyph = bounds_of(out, {0, 255, 0, 255});
    ASSERT_FALSE(glyph.is_empty());
    EXPECT_GT(glyph.height(), 0.714f * 40 - 1);
    EXPECT_LT(glyph.height(), 0.714f * 40 + 4);

    // Rasterised at its size: the glyph's rows in the atlas are as many as the points it is drawn
    // tall (at one pixel a point), not a third of them scaled up.
    EXPECT_NEAR(atlas_rows(out, {0, 255, 0, 255}) / glyph.height(), 1, 0.03);
}

// A mod screen's text is drawn from glyphs rasterised at its own size, in either face and at
// sizes no built-in font is rasterised at (13 to 15 points and copies at 24 and 45): once the
// copy its first frame asks for is built, an "H" spans as many rows of its atlas as pixels on
// screen, within the rounding to whole pixels that every font of the toolkit's has. Until then
// it is drawn scaled from the nearest font, never left out. A size past 512 pixels is drawn
// scaled up from glyphs of 512.
TEST_F(ScreenFrames, TextIsRasterisedAtItsOwnSize) {
    struct Case {
        float px;
        bool mono;
    };
    const std::vector<Case> cases = {{80, false}, {80, true},    {11, false},  {20, true},      {33, false}, {45, false},
                                     {150, false}, {200, true}, {10.3f, true}, {17.61f, false}, {500, false}};
    const auto root = add_screen("sizes");
    const auto text = child(root, "text", "H");
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.px) + (c.mono ? " px monospace" : " px");
        el(text).style = "font-size: " + std::to_string(c.px) + "px; color: #00ff00; align-self: flex-start" +
                         (c.mono ? "; font-family: monospace" : "");
        const ui::gui::GuiFrameOutput asked = frame();
        EXPECT_FALSE(bounds_of(asked, {0, 255, 0, 255}).is_empty()) << label;
        frame();
        const ui::gui::GuiFrameOutput out = frame();
        const Rect glyph = bounds_of(out, {0, 255, 0, 255});
        ASSERT_FALSE(glyph.is_empty()) << label;
        // Noto Sans's capitals stand 0.714 em, DejaVu Sans Mono's 0.729; the quad has a pixel of margin.
        const float cap = c.mono ? 0.729f : 0.714f;
        EXPECT_GT(glyph.height(), cap * c.px - 1) << label;
        EXPECT_LT(glyph.height(), cap * c.px + 3) << label;
        // The toolkit's size is the face's ascent to descent: 1.362 em for Noto Sans, 1.164 for
        // DejaVu Sans Mono.
        const float pixels = c.px * (c.mono ? 1.164f : 1.362f);
        const float rasterised = std::min(std::round(pixels), 512.0f);
        EXPECT_NEAR(atlas_rows(out, {0, 255, 0, 255}) / glyph.height(), rasterised / pixels, 0.005) << label;
    }
}

TEST(Painter, FadingRoundsAndSaturates) {
    using ui::components::fade;
    EXPECT_EQ(fade({255, 0, 0, 255}, 0.5f), (ui::gui::Color32{128, 0, 0, 128}));
    EXPECT_EQ(fade({10, 20, 30, 40}, 1.5f), (ui::gui::Color32{10, 20, 30, 40}));
    EXPECT_EQ(fade({10, 20, 30, 40}, -1), (ui::gui::Color32{0, 0, 0, 0}));
    EXPECT_EQ(ui::components::corner_radius(300), 255);
    EXPECT_EQ(ui::components::corner_radius(-4), 0);
    EXPECT_EQ(ui::components::corner_radius(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(ui::components::corner_radius(12.5f), 13);
    ui::components::ComputedStyle style = ui::components::initial_style();
    style.color = {1, 2, 3, 255};
    EXPECT_EQ(ui::components::canvas_color(style, 1, "CurrentColor"), (ui::gui::Color32{1, 2, 3, 255}));
    EXPECT_EQ(ui::components::canvas_color(style, 1, "no colour"), (ui::gui::Color32{255, 0, 255, 255}));
    EXPECT_EQ(ui::components::canvas_color(style, 0.5f, "#ff0000"), (ui::gui::Color32{128, 0, 0, 128}));
}

// Without the built-in palette the toggle falls back to the theme's own colours; the knob
// sits at the end that matches the state.
TEST_F(ScreenFrames, ToggleTrackAndKnobWithoutThemeVariables) {
    const auto root = add_screen("unused");
    for (bool checked : {true, false}) {
        const auto toggle = child(root, "toggle");
        el(toggle).checked = checked;
        ui::components::ScreenFrame f;
        engine::world::snapshot_elements(f.nodes, toggle, std::nullopt, 0, 1);
        ui::components::read_inline_styles(f.nodes);
        f.styles = {ui::components::initial_style()};
        ui::components::LayoutCache kept;
        const auto out = gui_.run({800, 600, 1, time_ += 0.1, {}}, [&] {
            ui::components::lay_out_frame(gui_, f, kViewport, kept);
            ui::components::paint_layers(gui_, f, kViewport, ui::gui::Order::Middle);
        });
        // As the root it fills the viewport; the track's right edge is 12 inside the box (no
        // border), 44 wide and 26 high, centred vertically.
        const Rect track = bounds_of(out, checked ? ui::gui::Color32{234, 90, 54, 255} : ui::gui::Color32{70, 74, 84, 255});
        ASSERT_FALSE(track.is_empty()) << checked;
        EXPECT_NEAR(track.max_x, kViewport.max_x - 12, 1);
        EXPECT_NEAR((track.min_y + track.max_y) / 2, (kViewport.min_y + kViewport.max_y) / 2, 1);
        EXPECT_NEAR(track.width(), 44, 1.5);
        EXPECT_NEAR(track.height(), 26, 1.5);
        const Rect knob = bounds_of(out, {255, 255, 255, 255});
        ASSERT_FALSE(knob.is_empty());
        const float centre = (knob.min_x + knob.max_x) / 2;
        EXPECT_NEAR(centre, checked ? track.max_x - 13 : track.max_x - 44 + 13, 1) << checked;
        EXPECT_NEAR(knob.width(), 20, 1.5);
    }
}

TEST_F(ScreenFrames, FocusOutlineIsStrokedOutsideTheBorderBox) {
    const auto root = add_screen("focus", 0, "#go { outline: 2px solid #00ff00; outline-offset: 2px; }");
    const auto button = child(root, "button", "Go", "width: 120px; height: 50px; margin: 20px");
    el(button).id = "go";
    el(button).want_focus = true;
    frame();
    EXPECT_FALSE(el(button).want_focus) << "the request is cleared at write-back";
    const auto out = frame();
    EXPECT_TRUE(el(button).focused);
    const Rect outline = bounds_of(out, {0, 255, 0, 255});
    ASSERT_FALSE(outline.is_empty());
    const Rect b{100 + 20, 50 + 20, 100 + 140, 50 + 70};
    // Centred 3 points outside: the outer edge 4 outside (the toolkit's smoothing adds a point).
    EXPECT_NEAR(outline.min_x, b.min_x - 4, 1.01);
    EXPECT_NEAR(outline.max_y, b.max_y + 4, 1.01);
    EXPECT_GT(outline.min_x, b.min_x - 5.5);
}

// A view box of 32 in a 64 x 100 box: scale 2 in a 64 x 64 square centred vertically. Numbers
// that are not finite never reach the toolkit.
TEST_F(ScreenFrames, CanvasCommandsFitTheirViewBox) {
    namespace cmd = engine::world::draw_command;
    const auto root = add_screen("canvas");
    const auto canvas = child(root, "canvas", "", "width: 64px; height: 100px; color: #0000ff");
    el(canvas).view_box = 32;
    el(canvas).drawing.push_back(cmd::Rect{"#00ff00", {0, 0}, {32, 32}, 0});
    el(canvas).drawing.push_back(cmd::Circle{"CURRENTcolor", {16, 16}, 2});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    el(canvas).drawing.push_back(cmd::Rect{"#ff0000", {nan, 0}, {4, 4}, 0});
    el(canvas).drawing.push_back(cmd::Line{"#ff0000", {0, 0}, {1, 1}, std::numeric_limits<float>::infinity()});
    const auto out = frame();
    const Rect square = bounds_of(out, {0, 255, 0, 255});
    EXPECT_NEAR(square.min_x, 100, 0.01);
    EXPECT_NEAR(square.min_y, 50 + 18, 0.01);
    EXPECT_NEAR(square.width(), 64, 0.01);
    EXPECT_NEAR(square.height(), 64, 0.01);
    const Rect dot = bounds_of(out, {0, 0, 255, 255});
    ASSERT_FALSE(dot.is_empty());
    EXPECT_NEAR((dot.min_x + dot.max_x) / 2, 100 + 32, 0.5);
    EXPECT_NEAR(dot.width(), 8, 1.5) << "radius 2 at scale 2";
    EXPECT_TRUE(bounds_of(out, {255, 0, 0, 255}).is_empty());
    for (const Painted& p : vertices(out)) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(ScreenFrames, ScrollThumbIsAQuarterOfTheTrackButAtLeast24) {
    const auto root = add_screen("scroll");
    const auto scroller = child(root, "column", "", "width: 200px; height: 100px; overflow: auto");
    child(scroller, "column", "", "height: 400px; flex-shrink: 0");
    // The built-in --muted #a5a8b0 at 0.7.
    const ui::gui::Color32 thumb = ui::components::fade({165, 168, 176, 255}, 0.7f);
    const auto top = frame();
    const Rect at_top = bounds_of(top, thumb);
    ASSERT_FALSE(at_top.is_empty());
    EXPECT_NEAR(at_top.height(), 24, 1.01) << "92 x 100 / 400 = 23 is raised to 24";
    EXPECT_NEAR(at_top.min_y, 50 + 4, 1.01);
    EXPECT_NEAR(at_top.max_x, 100 + 200 - 2, 1.01);
    EXPECT_DOUBLE_EQ(el(scroller).content_height, 400);
    el(scroller).scroll_y = 300;
    frame();
    const Rect at_bottom = bounds_of(frame(), thumb);
    EXPECT_NEAR(at_bottom.max_y, 50 + 100 - 4, 1.01);
}

TEST_F(ScreenFrames, GeometryScrollingCoversAndLengthsAreWrittenBack) {
    const auto root = add_screen("back", 0, ":root { font-size: 20px; padding-top: 1rem; background: rgba(0, 0, 0, 0.78); }");
    const auto box = child(root, "column", "", "width: 2rem; height: var(--safe-top); margin-left: 5px");
    const auto scroller = child(root, "column", "", "height: 100px; overflow: auto; flex-shrink: 0");
    child(scroller, "column", "", "height: 400px; flex-shrink: 0");
    el(scroller).scroll_y = 1e6;
    Rect safe = kViewport;
    safe.min_y += 44;
    frame({}, safe);
    EXPECT_DOUBLE_EQ(screen_at(0).safe_top, 44);
    EXPECT_DOUBLE_EQ(screen_at(0).safe_left, 0);
    // Relative to the viewport's corner; rem of a child is the root's 20, the root's own 16.
    EXPECT_DOUBLE_EQ(el(box).x, 5);
    EXPECT_DOUBLE_EQ(el(box).y, 16);
    EXPECT_DOUBLE_EQ(el(box).width, 40);
    EXPECT_DOUBLE_EQ(el(box).height, 44) << "--safe-top is 44px";
    EXPECT_DOUBLE_EQ(el(root).width, 640);
    EXPECT_DOUBLE_EQ(el(scroller).scroll_y, 300);
    EXPECT_FALSE(screen_at(0).covers) << "alpha 199";
    el(scroller).scroll_y = -5;
    frame();
    EXPECT_DOUBLE_EQ(el(scroller).scroll_y, 0);
    el(scroller).scroll_y = std::numeric_limits<double>::quiet_NaN();
    frame();
    EXPECT_DOUBLE_EQ(el(scroller).scroll_y, 0);

    screen_at(0).sheet.clear();
    ui::components::css::clone_rules(ui::components::css::parse_stylesheet(":root { background: rgba(0, 0, 0, 0.785); }").rules, screen_at(0).sheet);
    frame();
    EXPECT_TRUE(screen_at(0).covers) << "alpha 200";
    EXPECT_TRUE(world_.game_covered());
    screen_at(0).open = false;
    frame();
    EXPECT_FALSE(screen_at(0).covers);
}

// Text sizes are kept from frame to frame: a changed text, font size or wrap width is
// measured anew, and sizes no frame asks for any more are dropped.
TEST_F(ScreenFrames, TextBoxesFollowTheirTextAcrossFrames) {
    const auto root = add_screen("texts", 0, "#t { align-self: flex-start; }");
    const auto text = child(root, "text", "Hi");
    el(text).id = "t";
    frame();
    const double short_width = el(text).width;
    const double line = el(text).height;
    el(text).text = "Hi there, a longer text";
    frame();
    EXPECT_GT(el(text).width, short_width + 20);
    el(text).style = "font-size: 40px";
    frame();
    EXPECT_GT(el(text).height, line * 1.5);
    el(text).style = "font-size: 40px; width: 60px";
    frame();
    EXPECT_GT(el(text).height, line * 4) << "wrapped at the narrower width";
    el(text).text = "Hi";
    el(text).style = "";
    frame();
    EXPECT_DOUBLE_EQ(el(text).width, short_width);
    EXPECT_DOUBLE_EQ(el(text).height, line);
    std::size_t kept = 0;
    for (int i = 0; i < 100; ++i) {
        el(text).text = "text " + std::to_string(100 + i);
        frame();
        if (i == 10) kept = ui::components::text_cache(gui_).size();
    }
    EXPECT_EQ(ui::components::text_cache(gui_).size(), kept) << "no text is kept after two frames without it";
}

// Buttons and texts in rows, with and without a gap, against boxes worked out by hand from
// their text on one line (w x h as the text cache measures it without a wrap width): a button
// is w + 40 wide (20 points of padding each side) and max(h + 20, 44) high, a text w x h; the
// items follow each other at the gap and sit centred in the row, which is as high as its
// highest item. Every row has room to spare, so no label may wrap; in a column the same
// elements keep the same heights.
TEST_F(ScreenFrames, RowItemsAreTheirOneLineTextsPlusPadding) {
    struct Case {
        const char* css;
        float gap, font_size;
        std::vector<std::pair<const char*, const char*>> items;  // tag, text
    };
    const Case cases[] = {
        {"row { gap: 0; }", 0, 18, {{"button", "Click me"}}},
        {"row { gap: 0; }", 0, 18, {{"button", "OK"}, {"button", "Cancel"}}},
        {"", 12, 18, {{"button", "OK"}, {"text", "Score: 12"}, {"button", "Play again"}}},
        {"row { gap: 7.3px; } row > *, column > * { font-size: 20px; }", 7.3f, 20, {{"text", "Lives"}, {"button", "Click me"}, {"button", "OK"}}},
        {"row { gap: 0.35px; } row > *, column > * { font-size: 13.7px; }", 0.35f, 13.7f,
         {{"text", "a b c"}, {"text", "Well done!"}, {"button", "Next level"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        world_.screens.clear();
        const auto root = add_screen("row", 0, c.css);
        const auto row = child(root, "row");
        const auto column = child(root, "column");
        std::vector<rune::Value> in_row, in_column;
        for (const auto& [tag, text] : c.items) {
            in_row.push_back(child(row, tag, text));
            in_column.push_back(child(column, tag, text));
        }
        frame();
        ui::components::ComputedStyle style = ui::components::initial_style();
        style.font_size = c.font_size;
        struct Box {
            double w, h;
        };
        std::vector<Box> boxes;
        double row_height = 0;
        for (const auto& [tag, text] : c.items) {
            const ui::components::layout::Extent line =
                ui::components::text_cache(gui_).measure(text, style, std::numeric_limits<float>::infinity());
            const bool button = std::string_view(tag) == "button";
            boxes.push_back(button ? Box{line.width + 40.0, std::max(line.height + 20.0, 44.0)} : Box{line.width, line.height});
            row_height = std::max(row_height, boxes.back().h);
        }
        const Element& first = el(in_row[0]);
        double x = first.x;
        const double top = first.y - (row_height - boxes[0].h) / 2;
        for (std::size_t k = 0; k < in_row.size(); ++k) {
            SCOPED_TRACE(c.items[k].second);
            const Element& e = el(in_row[k]);
            EXPECT_NEAR(e.x, x, 0.01);
            EXPECT_NEAR(e.y, top + (row_height - boxes[k].h) / 2, 0.01);
            EXPECT_NEAR(e.width, boxes[k].w, 0.01);
            EXPECT_NEAR(e.height, boxes[k].h, 0.01);
            EXPECT_NEAR(el(in_column[k]).height, boxes[k].h, 0.01);
            x += boxes[k].w + c.gap;
        }
    }
}

// Boxes kept from the frame before are the boxes laid out anew, whatever a frame changes that
// layout reads: each step below does move a box, so a cache that missed it would hand on the
// previous frame's boxes.
TEST_F(ScreenFrames, KeptBoxesAreTheBoxesLaidOutAnew) {
    const auto root = add_screen("boxes");
    const auto row = child(root, "row");
    const auto text = child(row, "text", "Hi");
    child(row, "button", "Go");
    ui::components::StyleCache styles;
    ui::components::LayoutCache kept;
    std::vector<Rect> before;
    Rect viewport = kViewport;
    const auto step = [&](const char* what, bool changes) {
        ui::components::ScreenFrame f, fresh;
        engine::world::snapshot_elements(f.nodes, root, std::nullopt, 0, 1);
        ui::components::read_inline_styles(f.nodes);
        styles.style_frame(f, {}, {640, 480, false}, {});
        fresh.nodes = f.nodes;
        fresh.styles = f.styles;
        ui::components::LayoutCache none;
        gui_.run({800, 600, 1, time_ += 0.1, {}}, [&] {
            ui::components::lay_out_frame(gui_, f, viewport, kept);
            ui::components::lay_out_frame(gui_, fresh, viewport, none);
        });
        EXPECT_EQ(f.border_boxes, fresh.border_boxes) << what;
        EXPECT_EQ(f.content_boxes, fresh.content_boxes) << what;
        EXPECT_EQ(f.content_heights, fresh.content_heights) << what;
        if (changes) EXPECT_NE(f.border_boxes, before) << what;
        else EXPECT_EQ(f.border_boxes, before) << what;
        before = f.border_boxes;
    };
    step("first", true);
    step("unchanged", false);
    el(text).text = "Hi there, a longer text";
    step("text", true);
    child(row, "text", "More");
    step("tree", true);
    el(text).style = "width: 30px";
    step("style", true);
    viewport.max_x -= 100;
    step("viewport", true);
}

TEST(ScreenPipeline, SafeInsetsAreWrittenInTheirShortestForm) {
    EXPECT_EQ(ui::components::px_text(0), "0px");
    EXPECT_EQ(ui::components::px_text(-0.0f), "0px");
    EXPECT_EQ(ui::components::px_text(44), "44px");
    EXPECT_EQ(ui::components::px_text(12.5f), "12.5px");
    EXPECT_EQ(ui::components::px_text(0.1f), "0.1px");
    EXPECT_EQ(ui::components::px_text(1e20f), "100000002004087734272px");
}

TEST_F(ScreenFrames, SubmissionsComeBeforeClicksAndTogglesFlipFirst) {
    const auto root = add_screen("events", 3);
    const auto button = child(root, "button", "Go");
    const auto toggle = child(root, "toggle", "Sound");
    const auto bare = child(root, "toggle", "No callback");
    const auto input = child(root, "input");
    el(button).when_clicked = rune::Value::i64(1);
    el(toggle).when_clicked = rune::Value::i64(2);
    el(input).when_submitted = rune::Value::i64(3);

    ui::components::ScreenFrame f;
    engine::world::snapshot_elements(f.nodes, root, std::nullopt, 0, 1);
    ui::components::read_inline_styles(f.nodes);
    f.styles.assign(f.nodes.size(), ui::components::initial_style());
    f.border_boxes.assign(f.nodes.size(), Rect::empty());
    f.content_boxes = f.border_boxes;
    f.content_heights.assign(f.nodes.size(), 0);
    f.scroll_offsets = f.content_heights;
    ui::components::PaintResult r;
    r.states.resize(f.nodes.size());
    r.scroll_deltas.resize(f.nodes.size());
    r.clicked = {1, 2, 3};
    r.edits = {{4, "typed"}};
    r.submitted = {4};
    std::vector<QueuedCallback> events;
    ui::components::write_back(f, r, kViewport, 3, events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].handler, "when_submitted");
    EXPECT_EQ(events[1].handler, "when_clicked");
    EXPECT_EQ(events[1].callback.as_i64(), 1);
    EXPECT_EQ(events[2].callback.as_i64(), 2);
    EXPECT_EQ(events[2].owner, 3u);
    EXPECT_TRUE(el(toggle).checked);
    EXPECT_TRUE(el(bare).checked) << "a toggle flips without a callback";
    EXPECT_EQ(el(input).text, "typed");
}

TEST_F(ScreenFrames, PointerClicksQueueCallbacksButADisabledButtonOnlyHovers) {
    const auto root = add_screen("clicks", 2);
    const auto button = child(root, "button", "Go", "width: 100px; height: 40px");
    const auto off = child(root, "button", "Off", "width: 100px; height: 40px");
    const auto toggle = child(root, "toggle", "Sound", "width: 200px; height: 44px");
    el(button).when_clicked = rune::Value::i64(7);
    el(off).when_clicked = rune::Value::i64(8);
    el(off).enabled = false;
    el(toggle).when_clicked = rune::Value::i64(9);
    frame();
    const auto centre = [&](const rune::Value& e) {
        return std::pair(float(kViewport.min_x + el(e).x + el(e).width / 2),
                         float(kViewport.min_y + el(e).y + el(e).height / 2));
    };
    auto [bx, by] = centre(button);
    click_at(bx, by);
    ASSERT_EQ(world_.callback_queue.size(), 1u);
    EXPECT_EQ(world_.callback_queue[0].handler, "when_clicked");
    EXPECT_EQ(world_.callback_queue[0].owner, 2u);
    EXPECT_EQ(world_.callback_queue[0].callback.as_i64(), 7);
    EXPECT_FALSE(el(button).focused) << "a pointer click leaves the keyboard to the game";

    auto [ox, oy] = centre(off);
    click_at(ox, oy);
    EXPECT_TRUE(el(off).hovered);
    EXPECT_FALSE(el(off).focused);
    EXPECT_EQ(world_.callback_queue.size(), 1u) << "a disabled button is never clicked";

    auto [tx, ty] = centre(toggle);
    click_at(tx, ty);
    ASSERT_EQ(world_.callback_queue.size(), 2u);
    EXPECT_TRUE(el(toggle).checked);
    EXPECT_EQ(world_.callback_queue[1].callback.as_i64(), 9);
}

TEST_F(ScreenFrames, TabMovesTheFocusOverTheFocusableElements) {
    const auto root = add_screen("tabs");
    const auto first = child(root, "button", "One", "height: 40px");
    const auto second = child(root, "button", "Two", "height: 40px");
    child(root, "text", "Not focusable");
    const auto third = child(root, "input", "", "height: 40px");
    frame();
    const ui::gui::GuiInputEvent tab_down = ui::gui::input::Key{ImGuiKey_Tab, true, false, {}};
    const ui::gui::GuiInputEvent tab_up = ui::gui::input::Key{ImGuiKey_Tab, false, false, {}};
    const auto focused = [&] {
        return std::vector<bool>{el(first).focused, el(second).focused, el(third).focused};
    };
    frame({tab_down});
    frame({tab_up});
    EXPECT_EQ(focused(), (std::vector<bool>{true, false, false}));
    frame({tab_down});
    frame({tab_up});
    EXPECT_EQ(focused(), (std::vector<bool>{false, true, false}));
    frame({tab_down});
    frame({tab_up});
    frame();
    EXPECT_EQ(focused(), (std::vector<bool>{false, false, true})) << "the field takes the keyboard";
    frame({ui::gui::input::Text{"hi"}});
    frame({ui::gui::input::Key{ImGuiKey_Enter, true, false, {}}});
    EXPECT_EQ(el(third).text, "hi");
}

TEST_F(ScreenFrames, TwoModsScreensOfOneNameKeepSeparateLayers) {
    const auto a = add_screen("menu", 0);
    const auto b = add_screen("menu", 1);
    child(a, "text", "first");
    child(b, "text", "second");
    frame();
    EXPECT_NE(ui::components::screen_gui_id("menu", 0), ui::components::screen_gui_id("menu", 1));
    for (size_t owner : {0u, 1u}) {
        char name[32];
        ImFormatString(name, sizeof name, "##layer%08x",
                       ui::gui::mix_id(ui::components::screen_gui_id("menu", owner), "base"));
        ImGui::SetCurrentContext(gui_.toolkit());
        EXPECT_NE(ImGui::FindWindowByName(name), nullptr) << owner;
    }
}

TEST_F(ScreenFrames, InspectorReportsOverflowAndOverlapsAndCaptions) {
    const auto root = add_screen("inspect", 0, "#a, #b { position: absolute; width: 100px; height: 40px; }");
    screen_at(0).inspect = true;
    const auto title = child(root, "text", "Title", "width: 320px; height: 48px");
    el(title).id = "title";
    const auto low = child(root, "button", "Low", "height: 40px; margin-top: 600px; flex-shrink: 0");
    const auto a = child(root, "button", "A", "left: 10px; top: 100px");
    const auto b = child(root, "button", "B", "left: 108px; top: 138px");
    el(a).id = "a";
    el(b).id = "b";
    frame();
    std::vector<std::string> issues = screen_at(0).layout_issues;
    EXPECT_EQ(issues, (std::vector<std::string>{"button[2] extends outside the viewport", "#b overlaps #a"}));
    (void)low;

    ui::components::ScreenFrame f;
    engine::world::snapshot_elements(f.nodes, root, std::nullopt, 0, 1);
    ui::components::read_inline_styles(f.nodes);
    f.border_boxes.assign(f.nodes.size(), Rect{0, 0, 320, 48});
    EXPECT_EQ(ui::components::inspect::caption(f, 1), "#title 320\u00d748");
    EXPECT_EQ(ui::components::inspect::node_name(f, 2), "button[2]");

    // Overlapping by exactly one point in one direction is no problem.
    el(b).style = "left: 109px; top: 138px";
    frame();
    EXPECT_EQ(screen_at(0).layout_issues, (std::vector<std::string>{"button[2] extends outside the viewport"}));
    screen_at(0).inspect = false;
    frame();
    EXPECT_TRUE(screen_at(0).layout_issues.empty());
}

TEST_F(ScreenFrames, DeepTreesStopAtTheSnapshotDepth) {
    auto e = add_screen("deep");
    for (int i = 0; i < 2000; ++i) e = child(e, "column");
    std::vector<engine::world::ComponentNode> nodes;
    engine::world::snapshot_elements(nodes, screen_at(0).root, std::nullopt, 0, 1);
    ui::components::read_inline_styles(nodes);
    EXPECT_EQ(nodes.size(), engine::world::kMaxSnapshotDepth + 1);
    frame();  // laid out and painted without running out of stack
}

// The fixture experience's start screen, loaded from its markup and stylesheet.
TEST_F(ScreenFrames, AccessibilityNamesTheButtonTheToggleAndTheHeading) {
    gui_.set_accessibility_output(true);
    add_screen("start");
    Screen& screen = screen_at(0);
    screen.dir = fs::path(MORVIC_TEST_FIXTURES) / "modtest" / "start_screen";
    ASSERT_TRUE(modui::load_screen(screen, "start.ui", element_type_));
    ASSERT_TRUE(modui::style_screen(screen, "start.css"));
    el(engine::world::find_by_id(el(screen.root).children, "sound")->value()).checked = true;
    frame();
    const auto out = frame();
    ASSERT_TRUE(out.accessibility);
    const auto named = [&](std::string_view name) -> const ui::gui::AccessNode* {
        for (const auto& [id, node] : out.accessibility->nodes)
            if (node.label == name) return &node;
        return nullptr;
    };
    ASSERT_TRUE(named("Ready to play?") && named("Sound") && named("Start") && named("Press start"));
    EXPECT_EQ(named("Ready to play?")->role, ui::gui::Role::Heading);
    EXPECT_EQ(named("Sound")->role, ui::gui::Role::CheckBox);
    EXPECT_EQ(named("Sound")->checked, std::optional<bool>(true));
    EXPECT_EQ(named("Start")->role, ui::gui::Role::Button);
    EXPECT_EQ(named("Start")->checked, std::nullopt);
    EXPECT_EQ(named("Press start")->role, ui::gui::Role::Label);
}

// An icon-like button (a label, no text) shows its label when the pointer rests on it.
TEST_F(ScreenFrames, ALabelWithoutTextIsTheHoverTooltip) {
    const auto root = add_screen("icons");
    const auto button = child(root, "button", "", "width: 44px; height: 44px");
    el(button).label = "Settings";
    frame();
    const float x = kViewport.min_x + 22, y = kViewport.min_y + 22;
    frame({ui::gui::input::PointerMoved{x, y}});
    frame();
    ImGui::SetCurrentContext(gui_.toolkit());
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->Active || tooltip->WasActive);
    EXPECT_TRUE(el(button).hovered);
}

// What a screen draws is copied again before it reaches the GPU, so each frame it must fit in
// what its mod's budget has left, and so must the toolkit's draw lists while it is painted: a
// canvas whose painting grows them past it is stopped there (the toolkit never gets the block),
// draws nothing, and fails its own mod; the other screens draw and the frames go on.
TEST_F(ScreenFrames, DrawingPastItsModsBudgetFailsThatModAlone) {
    const auto calm = add_screen("calm", 0);
    child(calm, "column", "", "width: 10px; height: 10px; background: #00ff00");
    const auto heavy = add_screen("canvas", 1);
    const auto canvas = child(heavy, "canvas", "", "width: 600px; height: 400px");
    for (int i = 0; i < 2000; ++i)
        el(canvas).drawing.push_back(engine::world::draw_command::Circle{"red", {float(i % 600), 50}, 40});
    world_.mod_memory_budget = 1'000'000;
    world_.memory_kept[1] = 100'000;
    const ui::gui::GuiFrameOutput out = frame();
    ASSERT_EQ(world_.mod_failures.size(), 1u);
    EXPECT_EQ(world_.mod_failures[0].first, 1u);
    EXPECT_EQ(world_.mod_failures[0].second,
              "error in screen canvas: Out of memory: script values exceeded the limit of `1000000` bytes");
    EXPECT_FALSE(bounds_of(out, {0, 255, 0, 255}).is_empty()) << "the other mod's screen is drawn";
    EXPECT_TRUE(bounds_of(out, {255, 0, 0, 255}).is_empty()) << "nothing of the stopped canvas is";
    ASSERT_EQ(world_.screen_drawing.size(), 1u) << "a stopped screen drew nothing to blame";
    EXPECT_EQ(world_.screen_drawing[0].owner, 0u);
    EXPECT_EQ(world_.memory_kept[1], 100'000);  // a check: the frame's copies go with it
    EXPECT_EQ(world_.memory_kept[0], 0);
    char name[32];
    ImFormatString(name, sizeof name, "##layer%08x", ui::gui::mix_id(ui::components::screen_gui_id("canvas", 1), "base"));
    ImGui::SetCurrentContext(gui_.toolkit());
    const ImGuiWindow* layer = ImGui::FindWindowByName(name);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->Hidden);
    EXPECT_EQ(layer->DrawList->VtxBuffer.Capacity, 0) << "its memory is given back";

    // Within its budget the same canvas draws and nobody fails.
    world_.mod_failures.clear();
    world_.mod_memory_budget = 1'000'000'000;
    const ui::gui::GuiFrameOutput drawn = frame();
    EXPECT_TRUE(world_.mod_failures.empty());
    EXPECT_FALSE(bounds_of(drawn, {255, 0, 0, 255}).is_empty());
    ASSERT_EQ(world_.screen_drawing.size(), 2u);
    EXPECT_GT(world_.screen_drawing[0].bytes, 0u);
    EXPECT_GT(world_.screen_drawing[1].bytes, 500'000u);  // each circle's fan is far over 250 bytes

    // Drawn, but more than the budget has left for the frame's copy: it fails after painting.
    world_.mod_memory_budget = 1'000'000 + world_.screen_drawing[1].bytes;
    world_.memory_kept[1] = 1'000'000;
    frame();
    ASSERT_EQ(world_.mod_failures.size(), 1u);
    EXPECT_EQ(world_.mod_failures[0].first, 1u);
    world_.mod_failures.clear();

    // A budget with nothing left paints nothing: the toolkit is not asked for a window.
    world_.memory_kept[1] = world_.mod_memory_budget;
    const ui::gui::GuiFrameOutput spent = frame();
    ASSERT_EQ(world_.mod_failures.size(), 1u);
    EXPECT_TRUE(bounds_of(spent, {255, 0, 0, 255}).is_empty());

    // A frame whose meshes did not fit in memory is blamed on the screen that drew the most.
    world_.mod_failures.clear();
    world_.mod_memory_budget = 1'000'000'000;
    world_.memory_kept[1] = 0;
    frame();
    ASSERT_TRUE(world_.mod_failures.empty());
    ui::components::blame_dropped_frame(world_);
    ASSERT_EQ(world_.mod_failures.size(), 1u);
    EXPECT_EQ(world_.mod_failures[0],
              (std::pair<ModIndex, std::string>{1, "error in screen canvas: its drawing doesn't fit in memory"}));
}

// A canvas drawn on every frame and never cleared, by a mod with its whole budget left: what its
// screens draw in a frame is held to kScreenDrawingPerFrame, so the canvas stops its mod once it
// passes that, long before its copies on the way to the GPU could take the app's memory; the
// other mod's screen goes on drawing.
TEST_F(ScreenFrames, ACanvasNeverClearedStopsItsModAtTheFramesDrawingLimit) {
    const auto calm = add_screen("calm", 0);
    child(calm, "column", "", "width: 10px; height: 10px; background: #00ff00");
    const auto heavy = add_screen("scribble", 1);
    const auto canvas = child(heavy, "canvas", "", "width: 600px; height: 400px");
    world_.mod_memory_budget = int64_t{1} << 30;
    uint64_t most_drawn = 0;
    int frames = 0;
    while (world_.mod_failures.empty() && frames < 200) {
        for (int i = 0; i < 2000; ++i)
            el(canvas).drawing.push_back(engine::world::draw_command::Circle{"red", {float(i % 600), 200}, 150});
        frame();
        ++frames;
        if (!world_.mod_failures.empty()) break;
        for (const auto& drawing : world_.screen_drawing)
            if (drawing.owner == 1) most_drawn = std::max(most_drawn, drawing.bytes);
    }
    ASSERT_EQ(world_.mod_failures.size(), 1u) << "after " << frames << " frames";
    EXPECT_EQ(world_.mod_failures[0].first, 1u);
    EXPECT_EQ(world_.mod_failures[0].second,
              "error in screen scribble: its drawing passed the 64 MiB that a mod's screens may draw in a frame (a "
              "canvas keeps what is drawn until `clear_drawing()`)");
    EXPECT_GT(frames, 1) << "one frame's circles fit";
    EXPECT_LE(most_drawn, ui::components::kScreenDrawingPerFrame);
    EXPECT_GT(most_drawn, ui::components::kScreenDrawingPerFrame / 2) << "it drew up to the limit";
    world_.mod_failures.clear();
    const ui::gui::GuiFrameOutput out = frame();
    EXPECT_FALSE(bounds_of(out, {0, 255, 0, 255}).is_empty()) << "the other mod's screen is drawn";
}

// One canvas text whose glyphs the toolkit reserves all at once (200,000 of them, 20 MB of
// vertices) on a screen whose mod has 2 MB left: refused before it is made, that mod alone fails, and
// the frames after it run as before.
TEST_F(ScreenFrames, OneHugeTextPastItsModsBudgetIsRefusedBeforeTheToolkitGrows) {
    const auto calm = add_screen("calm", 0);
    child(calm, "column", "", "width: 10px; height: 10px; background: #00ff00");
    const auto heavy = add_screen("wall", 1);
    const auto canvas = child(heavy, "canvas", "", "width: 600px; height: 400px");
    el(canvas).drawing.push_back(engine::world::draw_command::Text{std::string(200'000, 'w'), "red", {300, 200}, 16});
    world_.mod_memory_budget = 3'000'000;
    world_.memory_kept[1] = 1'000'000;
    const ui::gui::GuiFrameOutput out = frame();
    ASSERT_EQ(world_.mod_failures.size(), 1u);
    EXPECT_EQ(world_.mod_failures[0],
              (std::pair<ModIndex, std::string>{
                  1, "error in screen wall: Out of memory: script values exceeded the limit of `3000000` bytes"}));
    EXPECT_FALSE(bounds_of(out, {0, 255, 0, 255}).is_empty());
    EXPECT_TRUE(bounds_of(out, {255, 0, 0, 255}).is_empty());
    // The mod manager unloads the mod: its screen goes, and the app's frames go on.
    world_.screens.pop_back();
    world_.mod_failures.clear();
    const ui::gui::GuiFrameOutput next = frame();
    EXPECT_TRUE(world_.mod_failures.empty());
    EXPECT_FALSE(bounds_of(next, {0, 255, 0, 255}).is_empty());
}

// Scripts of two mods run against the fixture's World, each call under its mod's budget as the
// app makes it: mod 0 keeps a screen of its own, mod 1 grows its screen or canvas every frame.
const char* const kGrowingScript = R"(
pub fn tick(i) { ui::screen("calm").root.text = `${i}`; }
pub fn start_rows() {
    let s = ui::screen("rows");
    s.open = true;
    s.root.column().style = "width: 10px; height: 10px; background: #ff0000";
}
pub fn add_rows(n) { let r = ui::screen("rows").root; for i in 0..n { r.column(); } }
pub fn start_canvas() {
    let s = ui::screen("canvas");
    s.open = true;
    let c = s.root.canvas("dice");
    c.id = "dice";
    c.style = "width: 600px; height: 400px";
}
pub fn draw(n) { let c = ui::screen("canvas").get("dice"); for i in 0..n { c.circle((20.0, 20.0), 3.0, "#ff0000"); } }
pub fn start_styled() {
    let s = ui::screen("styled");
    s.open = true;
    s.root.column().style = "width: 10px; height: 10px";
    s.css("column { background: #ff0000 }");
}
pub fn add_css(n) { let s = ui::screen("styled"); for i in 0..n { s.css("row.a > b { gap: 1px }"); } }
)";

class GrowingScreens : public ScreenFrames {
protected:
    GrowingScreens() {
        const auto calm = add_screen("calm", 0);
        child(calm, "column", "", "width: 10px; height: 10px; background: #00ff00");
    }

    // `function(args)` as a call of mod `mod`.
    std::expected<rune::Value, std::string> call(ModIndex mod, std::string_view function,
                                                 std::vector<rune::Value> args = {}) {
        world_.current_mod = mod;
        return engine::world::under_mod_budget(world_, mod,
                                               [&] { return script_.call(world_, function, std::move(args)); });
    }

    // Three frames in which mod 1 calls `function(count)`, each adding `added` to its count,
    // while both mods' screens are drawn.
    void grow_for_three_frames(std::string_view function, int64_t count, int64_t added) {
        for (int i = 0; i < 3; ++i) {
            const int64_t before = world_.memory_kept[1];
            ASSERT_TRUE(call(1, function, {rune::Value::i64(count)}));
            EXPECT_EQ(world_.memory_kept[1] - before, added) << "frame " << i;
            ASSERT_TRUE(call(0, "tick", {rune::Value::i64(i)}));
            const ui::gui::GuiFrameOutput out = frame();
            EXPECT_TRUE(world_.mod_failures.empty()) << "frame " << i;
            EXPECT_FALSE(bounds_of(out, {0, 255, 0, 255}).is_empty()) << "frame " << i;
            EXPECT_FALSE(bounds_of(out, {255, 0, 0, 255}).is_empty()) << "frame " << i;
        }
    }

    // Mod 1 unloaded, as the mod manager does with a mod whose call failed: its screen goes, and
    // mod 0's screen and calls go on.
    void expect_the_other_mod_goes_on(int64_t tick) {
        world_.mod_failures.clear();
        world_.remove_mod(1);
        ASSERT_TRUE(call(0, "tick", {rune::Value::i64(tick)}));
        const ui::gui::GuiFrameOutput after = frame();
        EXPECT_TRUE(world_.mod_failures.empty());
        EXPECT_FALSE(bounds_of(after, {0, 255, 0, 255}).is_empty());
        EXPECT_TRUE(bounds_of(after, {255, 0, 0, 255}).is_empty());
        EXPECT_EQ(el(screen_at(0).root).text, std::to_string(tick));
    }

    ScriptHost script_{context_, kGrowingScript};
};

// A mod adding empty elements to its open screen every frame: each counts in its budget beside
// its texts (its record, its handle in its parent, its node and index in each frame's snapshot),
// exactly, so the mod's count grows by that much a frame while both mods' screens are drawn. A
// call asking for a million more fails with the budget's message, having made only what fitted;
// once the mod is unloaded for it, the other mod's screen and calls go on.
TEST_F(GrowingScreens, ElementsAddedEveryFrameCountUntilTheirModFailsAlone) {
    world_.mod_memory_budget = 50'000'000;
    ASSERT_TRUE(call(1, "start_rows"));
    const int64_t element = sizeof(rune::NativeObj<Element>) + sizeof(rune::Shared<Element>) +
                            sizeof(engine::world::ComponentNode) + sizeof(std::size_t) + 2 * 6;  // "column"
    grow_for_three_frames("add_rows", 10'000, 10'000 * element);

    const auto failed = call(1, "add_rows", {rune::Value::i64(1'000'000)});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Panicked: Out of memory: script values exceeded the limit of `50000000` bytes");
    EXPECT_LE(world_.memory_kept[1], 50'000'000);
    EXPECT_GT(world_.memory_kept[1], 50'000'000 - element);
    EXPECT_LT(el(screen_at(1).root).children.size(), 50'000'000u / element);
    expect_the_other_mod_goes_on(3);
}

// A canvas drawn on every frame and never cleared: each command counts in its mod's budget with
// its copy, so the mod's count grows by twice their size a frame, and what the budget has left
// for the frame's copy of the drawing shrinks, until a frame cannot hold it: that mod alone
// fails, with the budget's message, while the other mod's calls run and its screen is drawn.
TEST_F(GrowingScreens, ACanvasDrawnOnEveryFrameAndNeverClearedFailsItsModAlone) {
    world_.mod_memory_budget = 2'000'000;
    ASSERT_TRUE(call(1, "start_canvas"));
    int frames = 0;
    while (world_.mod_failures.empty() && frames < 100) {
        const int64_t before = world_.memory_kept[1];
        ASSERT_TRUE(call(1, "draw", {rune::Value::i64(200)})) << "frame " << frames;
        EXPECT_EQ(world_.memory_kept[1] - before, 200 * 2 * int64_t(sizeof(engine::world::DrawCommand)));
        ASSERT_TRUE(call(0, "tick", {rune::Value::i64(frames)}));
        const ui::gui::GuiFrameOutput out = frame();
        EXPECT_FALSE(bounds_of(out, {0, 255, 0, 255}).is_empty()) << "frame " << frames;
        if (world_.mod_failures.empty()) {
            EXPECT_FALSE(bounds_of(out, {255, 0, 0, 255}).is_empty()) << "frame " << frames;
        }
        ++frames;
    }
    EXPECT_GT(frames, 2);
    ASSERT_EQ(world_.mod_failures.size(), 1u);
    EXPECT_EQ(world_.mod_failures[0],
              (std::pair<ModIndex, std::string>{
                  1, "error in screen canvas: Out of memory: script values exceeded the limit of `2000000` bytes"}));

    expect_the_other_mod_goes_on(frames);
}

// A mod adding rules to its open screen's sheet every frame: each `css` call counts its rules in
// the budget, twice (with the style cache's copy), exactly, while both mods' screens are drawn
// in the styles of their sheets. A call adding a million more fails with the budget's message
// once the sheet is past the budget, the screen holding only the rules that fitted and counted;
// once the mod is unloaded for it, the other mod's screen and calls go on.
TEST_F(GrowingScreens, RulesAddedEveryFrameCountUntilTheirModFailsAlone) {
    world_.mod_memory_budget = 5'000'000;
    ASSERT_TRUE(call(1, "start_styled"));
    const int64_t rule = 2 * int64_t(ui::components::css::held_bytes(ui::components::css::parse_stylesheet("row.a > b { gap: 1px }").rules));
    grow_for_three_frames("add_css", 1'000, 1'000 * rule);

    const size_t rules = screen_at(1).sheet.size();
    const int64_t kept = world_.memory_kept[1];
    const auto failed = call(1, "add_css", {rune::Value::i64(1'000'000)});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Panicked: Out of memory: script values exceeded the limit of `5000000` bytes");
    const int64_t added = int64_t(screen_at(1).sheet.size() - rules);
    EXPECT_EQ(world_.memory_kept[1], kept + added * rule);
    EXPECT_LE(world_.memory_kept[1], 5'000'000);
    EXPECT_GT(world_.memory_kept[1], 5'000'000 - rule);
    expect_the_other_mod_goes_on(3);
}

// What the player types into a field counts in its mod's budget as the script's own texts do:
// a character past it is refused (the field keeps its text) and fails the mod with the
// budget's message.
TEST_F(ScreenFrames, TypingPastItsModsBudgetKeepsTheTextAndFailsTheMod) {
    const auto root = add_screen("form", 2);
    const auto field = child(root, "input", "", "width: 200px; height: 30px");
    el(field).id = std::string(60'000, 'i');  // 120 kB of texts with the frame's copy, not yet counted
    frame();
    frame({ui::gui::input::Key{ImGuiKey_Tab, true, false, {}}});
    frame({ui::gui::input::Key{ImGuiKey_Tab, false, false, {}}});
    frame();
    ASSERT_TRUE(el(field).focused);
    frame({ui::gui::input::Text{"c"}});
    EXPECT_EQ(el(field).text, "c");
    EXPECT_TRUE(world_.mod_failures.empty());

    world_.mod_memory_budget = 10'000'000;
    world_.memory_kept[2] = 10'000'000 - 100'000;  // enough to paint the field, not to count it
    frame({ui::gui::input::Text{"d"}});
    EXPECT_EQ(el(field).text, "c");
    EXPECT_EQ(el(field).texts_charge.bytes(), 0u);
    EXPECT_EQ(world_.memory_kept[2], 10'000'000 - 100'000);
    ASSERT_EQ(world_.mod_failures.size(), 1u);
    EXPECT_EQ(world_.mod_failures[0],
              (std::pair<ModIndex, std::string>{
                  2, "error in screen form: Out of memory: script values exceeded the limit of `10000000` bytes"}));

    // With room, the typed text is stored and counted, twice as the element's other texts are.
    world_.mod_failures.clear();
    world_.memory_kept[2] = 0;
    frame({ui::gui::input::Text{"e"}});
    EXPECT_TRUE(world_.mod_failures.empty());
    ASSERT_FALSE(el(field).text.empty());
    EXPECT_EQ(el(field).text.back(), 'e');
    EXPECT_EQ(el(field).texts_charge.bytes(), 2 * engine::world::text_bytes(el(field)));
    EXPECT_EQ(world_.memory_kept[2], int64_t(el(field).texts_charge.bytes()));
}

}  // namespace

