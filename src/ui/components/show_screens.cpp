/*
 * Takes each open screen of the world through one GUI frame: snapshot, styles, layout, guarded
 * painting, then write-back into the live elements. `show_screens` sets that order and passes a
 * `ScreenFrame` from step to step, with a `PaintResult` bringing back what painting and
 * interaction found. Nodes are known by their index; 0 is the root, and a parent comes before its
 * children, which the scrolling and opacity passes depend on. A screen that fails is recorded in
 * `mod_failures` and gets no write-back, while the loop goes on with the next one.
 */
#include "ui/components/show_screens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/world/native_handles.h"
#include "engine/world/objects.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "sys/log.h"
#include "rune/memory.h"
#include "ui/components/inline_styles.h"
#include "ui/components/inspect.h"
#include "ui/components/pictures.h"
#include "ui/components/render.h"
#include "ui/components/screen_caches.h"
#include "ui/components/text_cache.h"
#include "ui/gui/context.h"
#include "ui/gui/fonts.h"
#include "ui/gui/gui.h"
#include "ui/gui/paint_guard.h"

namespace ui::components {
namespace {

using engine::world::Element;
using engine::world::Screen;

bool is_set(const rune::Value& value) { return !engine::world::is_unit(value); }

// The shift turns the byte constant into MiB, so the message follows the constant: 64 << 20 bytes
// reads as 64.
std::string past_drawing_limit() {
    return fmt::format("its drawing passed the {} MiB that a mod's screens may draw in a frame (a canvas keeps "
                       "what is drawn until `clear_drawing()`)",
                       kScreenDrawingPerFrame >> 20);
}

// What mod `owner`'s screens drew so far in this frame.
uint64_t drawn_this_frame(const engine::world::World& world, std::size_t owner) {
    uint64_t bytes = 0;
    // `show_screens` adds an entry after each painted screen, so a mod whose first two screens
    // took 20 and 30 MiB has 50 MiB counted when its third comes up.
    for (const engine::world::World::ScreenDrawing& drawing : world.screen_drawing)
        if (drawing.owner == owner) bytes += drawing.bytes;
    return bytes;
}

// The first case that matches wins, so a picture that is present decides the size whatever the
// node's tag or text. It reads `f.images`, which must be filled for node `i` beforehand.
NodeContent content_of(const ScreenFrame& f, std::size_t i) {
    const engine::world::ComponentNode& n = f.nodes[i];
    if (f.images[i]) return NodeContent::image(float(f.images[i]->width()), float(f.images[i]->height()));
    // An image whose picture is absent takes the empty content here instead of falling through to
    // its text.
    if (n.tag == "image") return NodeContent::empty();
    if (n.tag == "input") {
        if (!n.text.empty()) return NodeContent::of_text(n.text);
        if (!n.placeholder.empty()) return NodeContent::of_text(n.placeholder);
        // A field with neither text nor placeholder is still measured as text, by way of one
        // space.
        return NodeContent::of_text(" ");
    }
    if (n.tag == "canvas") return NodeContent::empty();
    // Only a leaf is measured by its text; a node with children is a container even when it has
    // text.
    if (n.children.empty() && !n.text.empty()) return NodeContent::of_text(n.text);
    return NodeContent::container();
}

// min(max(v, 0), top) where a NaN v counts as 0.
float clamp_scroll(float value, float top) { return std::fmin(top, std::fmax(value, 0.0f)); }

// How far the content overhangs its box: content 500 high in a box of 300 gives 200, and content
// that fits gives 0.
float max_scroll(const ScreenFrame& f, std::size_t i) {
    return std::fmax(f.content_heights[i] - f.content_boxes[i].height(), 0.0f);
}

// The nearest scrolling ancestor of node `i`, the root included.
std::optional<std::size_t> scrolling_ancestor(const ScreenFrame& f, std::size_t i) {
    // The climb starts at the parent, so a node that scrolls is not its own answer.
    for (std::optional<std::size_t> a = f.nodes[i].parent; a; a = f.nodes[*a].parent)
        if (f.styles[*a].scroll) return a;
    return std::nullopt;
}

}  // namespace

bool has_ancestor(const ScreenFrame& f, std::size_t index, std::size_t ancestor) {
    for (std::optional<std::size_t> a = f.nodes[index].parent; a; a = f.nodes[*a].parent)
        if (*a == ancestor) return true;
    return false;
}

// Steps 15 to 19 for one screen: write-back, focus scrolling, edits, then the events.
void write_back(const ScreenFrame& f, const PaintResult& r, const Rect& viewport, std::size_t owner,
                std::vector<engine::world::QueuedCallback>& events) {
    const std::size_t count = f.nodes.size();
    std::vector<double> scroll(count, 0);
    // The offset used in layout plus the movement seen while painting, clamped again: 180 plus 50
    // with a maximum of 200 ends at 200.
    for (std::size_t i = 0; i < count; ++i)
        if (f.styles[i].scroll) scroll[i] = clamp_scroll(f.scroll_offsets[i] + r.scroll_deltas[i], max_scroll(f, i));
    for (std::size_t i = 0; i < count; ++i) {
        // Only a node that gained focus in this frame is brought into view. Doing it on every
        // frame of focus would pull the list back whenever the user scrolled away. The root has no
        // ancestor to scroll.
        if (!r.states[i].focused || f.nodes[i].focused || !f.nodes[i].parent) continue;
        const auto a = scrolling_ancestor(f, i);
        if (!a) continue;
        const Rect& A = f.content_boxes[*a];
        const Rect& N = f.border_boxes[i];
        float d = 0;
        // A positive `d` scrolls down. In a view from 100 to 300, a node at 80 to 110 gives -20
        // and one at 290 to 330 gives min(190, 30) = 30. The minimum matters for a node taller
        // than the view: 150 to 400 gives 50, which stops with its top edge at the top of the
        // view.
        if (A.min_y > N.min_y) d = N.min_y - A.min_y;
        else if (N.max_y > A.max_y) d = std::min(N.min_y - A.min_y, N.max_y - A.max_y);
        if (d != 0) scroll[*a] = clamp_scroll(float(scroll[*a] + d), max_scroll(f, *a));
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto element = engine::world::write_object<Element>(f.nodes[i].element);
        // An element that cannot be written is skipped; the rest still get their results.
        if (!element) continue;
        Element& e = **element;
        const Rect& b = f.border_boxes[i];
        // A box without area is reported as all zeros rather than as a position. NaN edges fail
        // these comparisons and take the same path.
        if (b.max_x > b.min_x && b.max_y > b.min_y) {
            e.x = b.min_x - viewport.min_x;
            e.y = b.min_y - viewport.min_y;
            e.width = b.width();
            e.height = b.height();
        } else {
            e.x = e.y = e.width = e.height = 0;
        }
        e.hovered = r.states[i].hovered;
        e.pressed = r.states[i].pressed;
        e.focused = r.states[i].focused;
        // A focus request lasts one frame. `interact_node` has already acted on the snapshot's
        // copy, and leaving the flag set would take the focus again next time.
        e.want_focus = false;
        // Scripts read back the clamped offset: one that asked for 900 where 200 is the most finds
        // 200 here.
        if (f.styles[i].scroll) {
            e.scroll_y = scroll[i];
            e.content_height = f.content_heights[i];
        }
    }
    // `show_screens` runs `take_edits` first, which empties this list, so texts are stored here
    // only for a caller that did not.
    for (const auto& [i, text] : r.edits)
        if (auto element = engine::world::write_object<Element>(f.nodes[i].element)) (*element)->text = text;
    for (std::size_t i : r.submitted)
        if (is_set(f.nodes[i].when_submitted)) events.push_back({"when_submitted", owner, f.nodes[i].when_submitted});
    for (std::size_t i : r.clicked) {
        // The flip goes to the live element and happens whether or not a click handler is set.
        if (f.nodes[i].tag == "toggle")
            if (auto element = engine::world::write_object<Element>(f.nodes[i].element))
                (*element)->checked = !(*element)->checked;
        if (is_set(f.nodes[i].when_clicked)) events.push_back({"when_clicked", owner, f.nodes[i].when_clicked});
    }
}

// A viewport from 0 to 800 with a safe part from 40 to 800 has a left inset of 40 and a right one
// of 0. A safe edge outside the viewport would come out negative and is raised to 0.
std::array<float, 4> safe_insets(const Rect& viewport, const Rect& safe) {
    return {std::fmax(safe.min_y - viewport.min_y, 0.0f), std::fmax(viewport.max_x - safe.max_x, 0.0f),
            std::fmax(viewport.max_y - safe.max_y, 0.0f), std::fmax(safe.min_x - viewport.min_x, 0.0f)};
}

std::string px_text(float value) {
    // Negative zero equals zero, so it also leaves here and never prints a minus sign; infinities
    // and NaN become zero too.
    if (value == 0 || !std::isfinite(value)) return "0px";
    // Fixed notation can be long, but 64 characters hold any float: the largest take 39 digits,
    // and the smallest stay under 60 characters with their leading zeros.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return "0px";
    return std::string(buffer, end) + "px";
}

void offset_subtree(std::span<const engine::world::ComponentNode> nodes, std::size_t index, float offset, std::span<Rect> border_boxes,
                    std::span<Rect> content_boxes) {
    // Pre-order lists keep a subtree contiguous, so its descendants follow it until the first
    // node that is not below it; walking them in a loop keeps deep trees off the stack.
    for (std::size_t i = index + 1; i < nodes.size(); ++i) {
        bool below = false;
        // Parents have lower indices than their children, so the climb can stop once it passes
        // `index`. With index 3, a node whose parents are 5 and then 3 is below it, while one
        // whose parent is 1 stops at once and ends the whole walk.
        for (std::optional<std::size_t> a = nodes[i].parent; a && *a >= index; a = nodes[*a].parent)
            if (*a == index) {
                below = true;
                break;
            }
        if (!below) break;
        // Only the spans are copied, so the shift lands in the caller's rectangles.
        for (std::span<Rect> boxes : {border_boxes, content_boxes}) {
            boxes[i].min_y -= offset;
            boxes[i].max_y -= offset;
        }
    }
}

ui::gui::LayoutJob text_job(std::string_view text, const ComputedStyle& style, float wrap_width) {
    ui::gui::LayoutJob job;
    ui::gui::TextFormat format;
    format.face = style.mono ? ui::gui::TextFace::Monospace : ui::gui::TextFace::Proportional;
    // A CSS font size is the face's em; the line height is a multiple of it.
    format.size = ui::gui::size_for_em(style.mono ? ui::gui::FontFace::Monospace : ui::gui::FontFace::Text, style.font_size);
    format.line_height = style.line_height * style.font_size;
    format.color = style.color;
    format.own_size_glyphs = true;
    job.append(text, format);
    job.wrap_width = wrap_width;
    return job;
}

// Built on the uid, not the list index, so inserting a node earlier in the tree does not hand one
// field's toolkit state to another.
ui::gui::Id node_gui_id(const ScreenFrame& f, std::size_t i) { return ui::gui::mix_id(f.screen_id, f.nodes[i].uid); }

// Mixing in the owner keeps screens of the same name in two mods apart.
ui::gui::Id screen_gui_id(std::string_view name, std::size_t owner) {
    return ui::gui::mix_id(ui::gui::mix_id(ui::gui::make_id("ui_screen"), name), std::uint64_t(owner));
}

// Needs `nodes` and `styles` filled. Pictures are fetched before the contents, which take their
// sizes from them, and the contents are ready before the cache is asked whether its boxes still
// apply.
void lay_out_frame(ui::gui::GuiContext& gui, ScreenFrame& f, const Rect& viewport, LayoutCache& kept) {
    const std::size_t count = f.nodes.size();
    f.images.assign(count, nullptr);
    f.child_lists.resize(count);
    f.contents.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (f.nodes[i].image) f.images[i] = image_texture(gui, f.nodes[i].image->string());
        f.child_lists[i] = f.nodes[i].children;
        f.contents[i] = content_of(f, i);
    }
    f.border_boxes.assign(count, Rect::empty());
    f.content_boxes.assign(count, Rect::empty());
    f.content_heights.assign(count, 0);
    f.scroll_offsets.assign(count, 0);
    f.opacities.assign(count, 1);
    // Layout starts from node 0, which an empty frame does not have.
    if (count == 0) return;
    if (!kept.restore(f, viewport, gui.pixels_per_point())) {
        layout::LayoutContext context{f.styles, f.child_lists, f.contents, f.border_boxes, f.content_boxes,
                                      f.content_heights,
                                      [&texts = text_cache(gui)](std::string_view text, const ComputedStyle& style,
                                                                 float width) { return texts.measure(text, style, width); },
                                      {}, 0, 0};
        const float w = viewport.width(), h = viewport.height();
        layout::layout_node(context, 0, false, w, false, h, w, h, layout::Point{viewport.min_x, viewport.min_y});
        // Kept before the scrolling below moves the boxes, so the cache holds unscrolled positions
        // and the same pass serves restored and fresh boxes alike.
        kept.keep(f, viewport, gui.pixels_per_point());
    }
    // Shifts add up through nested scrolling nodes: 30 on the outer and 20 on the inner move the
    // inner node by 30 and its content by 50. Heights do not change, so each maximum stays right.
    for (std::size_t i = 0; i < count; ++i) {
        if (!f.styles[i].scroll) continue;
        const float offset = clamp_scroll(f.nodes[i].scroll_y, max_scroll(f, i));
        f.scroll_offsets[i] = offset;
        if (offset > 0) offset_subtree(f.nodes, i, offset, f.border_boxes, f.content_boxes);
    }
    // Opacity multiplies down the tree, so 0.5 inside 0.5 gives 0.25. The parent's entry must be
    // computed first, which the list order ensures.
    for (std::size_t i = 0; i < count; ++i)
        f.opacities[i] = (f.nodes[i].parent ? f.opacities[*f.nodes[i].parent] : 1.0f) * f.styles[i].opacity;
}

// input -> text field; focusable -> click or hover area; else an accessibility description
void interact_node(const ScreenFrame& f, std::size_t i, PaintResult& result) {
    const engine::world::ComponentNode& n = f.nodes[i];
    const ComputedStyle& s = f.styles[i];
    const Rect& b = f.border_boxes[i];
    // Nodes that are hidden or have no area take no input, and their states stay as they were in
    // `result`.
    if (!(b.max_x > b.min_x && b.max_y > b.min_y) || !s.visible) return;
    const std::string& name = n.label.empty() ? n.text : n.label;
    const ui::gui::Id id = node_gui_id(f, i);
    const ui::gui::Box box{b.min_x, b.min_y, b.max_x, b.max_y};
    // `result.states` must already have an entry for every node before this is called.
    NodeStates& states = result.states[i];

    if (n.tag == "input") {
        const Rect& k = f.content_boxes[i];
        std::string text = n.text;
        ui::gui::FieldOptions options;
        options.font_size = ui::gui::size_for_em(s.mono ? ui::gui::FontFace::Monospace : ui::gui::FontFace::Text, s.font_size);
        options.monospace = s.mono;
        options.color = fade(s.color, f.opacities[i]);
        options.hint = n.placeholder;
        options.enabled = n.enabled;
        options.take_focus = n.want_focus && n.enabled;
        if (!n.label.empty()) options.label = n.label;
        // The field gets a width of at least 1 even when the content box has none left.
        const ui::gui::Response r =
            ui::gui::text_field(id, {k.min_x, k.min_y, std::max(k.max_x, k.min_x + 1), k.max_y}, text, options);
        if (r.focused && ui::gui::keyboard_inset_changed()) ui::gui::scroll_last_into_view();
        states = {r.hovered, r.held, r.focused};
        // The field edits a copy, so comparing with the snapshot's text tells whether anything was
        // typed.
        if (text != n.text) result.edits.emplace_back(i, std::move(text));
        // Enter counts only in the frame in which this field loses the focus, so a press meant for
        // another field does not submit this one.
        if (r.lost_focus && ui::gui::enter_pressed()) result.submitted.push_back(i);
        return;
    }
    if (n.focusable) {
        // A disabled node still senses hovering, which keeps its hover state and tooltip working
        // without clicks.
        const ui::gui::Response r =
            ui::gui::interact(box, id, n.enabled ? ui::gui::Sense::Click : ui::gui::Sense::Hover);
        if (n.want_focus && n.enabled) ui::gui::request_focus(id);
        // Only chips and toggles report a checked state; a plain button passes none, so it is not
        // described as unchecked.
        const bool selectable = n.tag == "chip" || n.tag == "toggle";
        ui::gui::describe(id, n.tag == "toggle" ? ui::gui::Role::CheckBox : ui::gui::Role::Button, name, n.enabled,
                          selectable ? std::optional<bool>(n.checked) : std::nullopt);
        states = {r.hovered, r.held, r.focused};
        if ((r.clicked || r.activated) && n.enabled) result.clicked.push_back(i);
        if (n.text.empty()) ui::gui::tooltip_on_hover(r, n.label);
        return;
    }
    const bool picture = n.tag == "canvas" || n.role == "image";
    const bool heading = n.tag == "heading" || n.role == "heading";
    // A node with children is left out even when it has a name, unless it counts as a picture; its
    // children are described on their own.
    if (name.empty() || !(picture || n.children.empty())) return;
    const ui::gui::Response r = ui::gui::interact(box, id, ui::gui::Sense::Hover);
    ui::gui::describe(id, picture ? ui::gui::Role::Image : heading ? ui::gui::Role::Heading : ui::gui::Role::Label, name, true);
    if (n.text.empty()) ui::gui::tooltip_on_hover(r, n.label);
}

std::optional<std::string> paint_for_mod(engine::world::World& world, std::size_t owner,
                                         const std::function<void()>& paint, std::int64_t most,
                                         std::string_view past_most) {
    const int64_t left = engine::world::budget_left(world, owner);
    // A budget with nothing left paints nothing: the toolkit is not even asked for a window.
    if (left <= 0) return engine::world::budget_message(world, owner);
    if (most <= 0) return std::string(past_most);
    // The smaller limit holds. An unlimited budget is first mapped to the toolkit's own value for
    // no limit, so with `most` at 64 MiB it gives 64 MiB, while a budget with 10 MiB left gives 10
    // MiB.
    const int64_t allowance = std::min(left == rune::memory::kUnlimited ? ui::gui::kNoAllowance : left, most);
    const ui::gui::GuardedPaint painted = ui::gui::paint_guarded(allowance, paint);
    switch (painted.outcome) {
        case ui::gui::PaintOutcome::Painted: return std::nullopt;
        case ui::gui::PaintOutcome::PastAllowance:
            // The limit that was reached supplies the message. When both are equal `past_most` is
            // preferred, and without such a text the budget's message is used.
            if (allowance == most && !past_most.empty()) return std::string(past_most);
            return engine::world::budget_message(world, owner);
        case ui::gui::PaintOutcome::OutOfMemory: break;
    }
    return "its drawing doesn't fit in memory";
}

std::optional<std::string> take_edits(engine::world::World& world, const ScreenFrame& f, PaintResult& r,
                                      std::size_t owner) {
    std::optional<std::string> failure;
    engine::world::under_mod_budget(world, owner, [&] {
        for (auto& [i, text] : r.edits) {
            auto element = engine::world::write_object<Element>(f.nodes[i].element);
            if (!element) continue;
            Element& e = **element;
            // The swap puts the new text in the element for counting and leaves the old one in
            // `text`, so a refusal is undone by swapping again, without a copy that might itself
            // need memory.
            std::swap(e.text, text);
            base::Status counted = engine::world::count_texts(e);
            if (counted) continue;
            std::swap(e.text, text);
            failure = std::move(counted.error());
            return;
        }
    });
    // Cleared after a refusal as well, so `write_back` cannot store these texts again.
    r.edits.clear();
    return failure;
}

void show_screens(ui::gui::GuiContext& gui, engine::world::World& world, const Rect& viewport, const Rect& safe) {
    const float w = viewport.width(), h = viewport.height();
    // Written as negations so that a NaN size returns as well.
    if (!(w > 0) || !(h > 0)) return;
    const MediaContext media{w, h, world.app_flags.touch_screen};
    const std::array<float, 4> insets = safe_insets(viewport, safe);
    std::vector<engine::world::QueuedCallback> events;
    text_cache(gui).start_frame(gui.pixels_per_point());
    // Once per frame and before any lookup: a second call would clear the generation that still
    // holds the last frame's caches.
    screen_caches(gui).start_frame();
    // The list stays filled after this function returns, for `blame_dropped_frame` to read.
    world.screen_drawing.clear();
    for (const engine::world::ScreenEntry& entry : world.screens) {
        ScreenFrame frame;
        PaintResult result;
        std::optional<std::string> failure;
        // The frame's copies of a huge screen may not fit: that is its mod's failure, not the app's.
        try {
            auto held = entry.screen.try_write();
            // A screen that cannot be written right now is passed over for this frame without
            // counting as a failure.
            if (!held) continue;
            Screen& screen = **held;
            screen.safe_top = insets[0];
            screen.safe_right = insets[1];
            screen.safe_bottom = insets[2];
            screen.safe_left = insets[3];
            // The insets are stored before this test, so a closed screen has current ones too.
            // `covers` is reset because it would otherwise keep its value from when the screen was
            // open.
            if (!screen.open) {
                screen.covers = false;
                continue;
            }
            engine::world::snapshot_elements(frame.nodes, screen.root, std::nullopt, 0, 1);
            read_inline_styles(frame.nodes);
            // Without a root there is no `styles[0]` to read below.
            if (frame.nodes.empty()) continue;
            frame.screen_id = screen_gui_id(entry.name, entry.owner);
            ScreenCaches& kept = screen_caches(gui).of(frame.screen_id);
            kept.styles.style_frame(frame, screen.sheet, media, insets);
            screen.covers = frame.styles[0].background.a >= 200;
            lay_out_frame(gui, frame, viewport, kept.layout);
            const uint64_t drawn = drawn_this_frame(world, entry.owner);
            const std::string past_limit = past_drawing_limit();
            failure = paint_for_mod(
                world, entry.owner,
                [&] {
                    result = paint_layers(gui, frame, viewport, ui::gui::Order::Middle);
                    if (screen.inspect) screen.layout_issues = inspect::check_layout(gui, frame, viewport);
                    else screen.layout_issues.clear();
                },
                int64_t(kScreenDrawingPerFrame) - int64_t(drawn), past_limit);
            if (!failure) {
                // What it drew is held again in the frame's mesh copy before it reaches the GPU.
                world.screen_drawing.push_back({entry.owner, entry.name, result.draw_bytes});
                // The allowance limits the toolkit's growth, while `draw_bytes` counts what the
                // lists hold, so the total is checked again: 50 MiB earlier plus 20 now is past
                // 64.
                if (drawn + result.draw_bytes > kScreenDrawingPerFrame) failure = past_limit;
                engine::world::under_mod_budget(world, entry.owner, [&] {
                    if (!failure && !rune::memory::fits(2 * result.draw_bytes)) failure = rune::memory::limit_message();
                });
            }
            // Typed texts are stored only when the drawing was accepted, and a refused text fails
            // the screen too.
            if (!failure) failure = take_edits(world, frame, result, entry.owner);
        } catch (const std::bad_alloc&) {
            failure = "its elements don't fit in memory";
        }
        if (failure) {
            world.mod_failures.emplace_back(entry.owner, fmt::format("error in screen {}: {}", entry.name, *failure));
            continue;
        }
        write_back(frame, result, viewport, entry.owner, events);
    }
    // Callbacks are queued in screen order, and within a screen submissions come before clicks.
    for (engine::world::QueuedCallback& event : events) world.callback_queue.push_back(std::move(event));
}

void blame_dropped_frame(engine::world::World& world) {
    // Single screens are compared, not totals by mod: one screen of 30 MiB is blamed before a mod
    // with two of 20. The result is `end()` only when the list is empty.
    const auto heaviest = std::ranges::max_element(world.screen_drawing, {}, &engine::world::World::ScreenDrawing::bytes);
    if (heaviest == world.screen_drawing.end()) {
        sys::log_problem("gui", "a frame's drawing did not fit in memory, so it was not drawn");
        return;
    }
    world.mod_failures.emplace_back(
        heaviest->owner, fmt::format("error in screen {}: its drawing doesn't fit in memory", heaviest->screen));
}

}  // namespace ui::components
