/*
 * Turns drawing calls from scripts into shapes that wait to be painted. A drawing function
 * converts its script values one by one, stops at the first that cannot be read, and hands a
 * complete DrawShape to queue_shape through queued. queue_shape prices the shape with shape_bytes,
 * which builds on painted_bytes, and reserves that many bytes before the shape enters the World's
 * draw list. The list and the per-mod charges in the World are the shared state, so a shape and
 * its charge have to be added together. register_draw_module binds the functions to their script
 * names.
 */
#include "engine/world/api/draw_module.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/api/native_fn.h"
#include "engine/world/draw_args.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"
#include "rune/memory.h"

namespace engine::world::api {
namespace {

using rune::Value;
using Outcome = std::expected<void, rune::VmError>;

// A refused argument ends the script call with the message as it is.
std::unexpected<rune::VmError> refuse(std::string message) {
    return std::unexpected(rune::VmError{rune::ErrorKind::Other, std::move(message), {}, {}});
}
// Bridges two error types: the parsers fail with a plain string while the drawing functions return
// a VmError, so TRY can pass a failure on once it has been through here. A good value is moved
// out.
template <typename T>
std::expected<T, rune::VmError> refused(base::Result<T> read) {
    if (!read) return refuse(std::move(read.error()));
    return std::move(*read);
}

// A queued shape that its mod's budget refuses ends the call with the budget's message.
Outcome queued(DrawShape shape) {
    base::Status status = queue_shape(std::move(shape));
    if (!status) return refuse(std::move(status.error()));
    return {};
}

Outcome text(const Value& at, std::string text, const Value& colour) {
    const DrawPosition position = TRY(refused(parse_draw_position(at)));
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    return queued({DrawShape::Text{std::move(text), position, paint}});
}

Outcome rect(const Value& at, const Value& width, const Value& height, const Value& colour) {
    const DrawPosition position = TRY(refused(parse_draw_position(at)));
    const auto w = draw_number(width), h = draw_number(height);
    if (!w || !h) return refuse("rect width and height are numbers (pixels)");
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    return queued({DrawShape::Rect{position, *w, *h, paint}});
}

Outcome circle(const Value& at, const Value& radius, const Value& colour) {
    const DrawPosition position = TRY(refused(parse_draw_position(at)));
    const auto r = draw_number(radius);
    if (!r) return refuse("circle radius is a number (pixels)");
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    return queued({DrawShape::Circle{position, *r, paint}});
}

Outcome line(const Value& from, const Value& to, const Value& width, const Value& colour) {
    const DrawPosition start = TRY(refused(parse_draw_position(from)));
    const DrawPosition end = TRY(refused(parse_draw_position(to)));
    const auto w = draw_number(width);
    if (!w) return refuse("line width is a number (pixels)");
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    return queued({DrawShape::Line{start, end, *w, paint}});
}

Outcome polygon(const std::vector<Value>& points, const Value& colour) {
    std::vector<DrawPosition> positions;
    positions.reserve(points.size());
    for (const Value& point : points) {
        const DrawPosition position = TRY(refused(parse_draw_position(point)));
        positions.push_back(position);
    }
    // The count is tested after the conversion, so a two-point list holding an unreadable point
    // fails with that point's error, not with this one.
    if (positions.size() < 3) return refuse("a convex polygon needs at least three points");
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    return queued({DrawShape::Polygon{std::move(positions), paint}});
}

// The engine has already refused a text that is no string and an angle or size that is no
// float; what is left to check is their range.
Outcome label(bool centred, const Value& at, std::string text, const Value& colour, double angle, double size) {
    // Infinity and NaN are floats too, so they get this far. A size of 0 is refused, while a
    // negative angle passes. The test precedes the parsing, so a call with both a bad size and a
    // bad position reports the size.
    if (!std::isfinite(angle) || !std::isfinite(size) || !(size > 0))
        return refuse("label angle must be finite and font size must be positive");
    const DrawPosition position = TRY(refused(parse_draw_position(at)));
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    return queued({DrawShape::Label{std::move(text), position, paint, static_cast<float>(angle),
                                  static_cast<float>(size), centred}});
}

}  // namespace

// A shape holds one alternative, so the matching branch decides and the rectangle is what remains
// at the end. A new kind of shape without a branch of its own would be priced as a rectangle.
uint64_t painted_bytes(const DrawShape& shape) {
    // The toolkit's vertex (position, texture point, colour) and index; shapes are anti-aliased,
    // with a fringe of half-transparent vertices.
    constexpr uint64_t kVertex = 20, kIndex = 4;
    constexpr uint64_t kGlyph = 4 * kVertex + 6 * kIndex;  // every byte of a text may be a quad
    // A convex fill of n points: 2n vertices and 3(n - 2) + 6n indices.
    const auto convex = [](uint64_t n) { return 2 * n * kVertex + 9 * n * kIndex; };
    if (const auto* c = std::get_if<DrawShape::Circle>(&shape.shape)) {
        // Small circles take the toolkit's 48 cached samples; larger ones as many segments as
        // keep them within 0.3 px of round, at most 512.
        const double r = std::isfinite(c->radius) ? std::clamp(double(c->radius), 0.0, 1e6) : 0.0;
        double points = 48;
        // Radius 200 gives pi / acos(0.9985), about 57.4, which rounds up to 58 and makes 60
        // points; radius 100 gives 43, so the 48 stands. The test on r keeps the division away
        // from 0 and the acos argument between 0 and 1.
        if (r > 0.3) points = std::max(points, std::ceil(3.141592653589793 / std::acos(1 - 0.3 / r)) + 2);
        return convex(uint64_t(std::min(points, 514.0)));
    }
    if (const auto* p = std::get_if<DrawShape::Polygon>(&shape.shape)) return convex(p->points.size());
    // At 104 bytes a glyph, a ten-byte text is priced at 1040. A character of several UTF-8 bytes
    // counts once per byte, which errs on the high side.
    if (const auto* t = std::get_if<DrawShape::Text>(&shape.shape)) return t->text.size() * kGlyph;
    if (const auto* l = std::get_if<DrawShape::Label>(&shape.shape)) return l->text.size() * kGlyph;
    if (std::holds_alternative<DrawShape::Line>(shape.shape)) return 8 * kVertex + 18 * kIndex;
    return 4 * kVertex + 6 * kIndex;  // a rectangle
}

// A ten-byte text counts its record, 10 bytes of characters and 2 * 1040 for painting.
uint64_t shape_bytes(const DrawShape& shape) {
    uint64_t held = sizeof(DrawShape);
    if (const auto* t = std::get_if<DrawShape::Text>(&shape.shape)) held += t->text.size();
    if (const auto* l = std::get_if<DrawShape::Label>(&shape.shape)) held += l->text.size();
    if (const auto* p = std::get_if<DrawShape::Polygon>(&shape.shape)) held += p->points.size() * sizeof(DrawPosition);
    // Painted into the frame's draw list, then copied once more for the GPU.
    return held + 2 * painted_bytes(shape);
}

base::Status queue_shape(DrawShape shape) {
    return with_world([&](World& world) -> base::Status {
        // Reserving comes first: when the budget refuses, TRY leaves the lambda with the list
        // untouched. The size also has to be taken before the next line moves the shape away.
        rune::memory::Charge charge = TRY(rune::memory::Charge::reserve(shape_bytes(shape)));
        world.draw_list.push_back(std::move(shape));
        // The charge is kept with the others of the running mod instead of ending with this call,
        // since the shape stays queued after it.
        world.draw_list_charges[world.current_mod].absorb(std::move(charge));
        return {};
    });
}

base::Result<rune::Module> register_draw_module() {
    // Every shape lasts one frame: draw it again in the next `update`.
    const NativeFn functions[] = {
        native("text", {"at", "text", "color"},
               {" Draws monospace text for this frame at `at`: a screen point `(x, y)` in points, a world",
                " point `(x, y, z)` (the text sits above it) or an actor. Colors are names like \"red\",",
                " \"#ff8800\" or `(r, g, b)` / `(r, g, b, a)` from 0.0 to 1.0. Returns ()."},
               text),
        native("rect", {"at", "width", "height", "color"},
               {" Draws a filled rectangle for this frame; `at` is its top-left corner on screen (or the middle",
                " of its bottom edge for a world point or an actor). Sizes are numbers in points. Returns ()."},
               rect),
        native("circle", {"at", "radius", "color"},
               {" Draws a filled circle for this frame centred at `at`, `radius` in points. Returns ()."}, circle),
        native("line", {"from", "to", "width", "color"},
               {" Draws a straight line for this frame from `from` to `to`, `width` in points. Returns ()."}, line),
        native("polygon", {"points", "color"},
               {" Fills the convex polygon of at least three points (a list of positions) for this frame.",
                " Returns ()."},
               polygon),
        native("label", {"at", "text", "color", "angle", "size"},
               {" Draws text in the proportional font for this frame, its top-left corner at `at`, turned",
                " clockwise by the float `angle` in radians, at the float font `size` in points. Returns ()."},
               [](const Value& at, std::string text, const Value& colour, double angle, double size) {
                   // label and center_label differ in this first argument alone; scripts do not
                   // see it.
                   return label(false, at, std::move(text), colour, angle, size);
               }),
        native("center_label", {"at", "text", "color", "angle", "size"},
               {" As `draw::label`, with the text's centre at `at` and turned about it. Returns ()."},
               [](const Value& at, std::string text, const Value& colour, double angle, double size) {
                   return label(true, at, std::move(text), colour, angle, size);
               }),
    };
    rune::Module module("draw");
    TRY_VOID(add_functions(module, functions));
    return module;
}

}  // namespace engine::world::api
