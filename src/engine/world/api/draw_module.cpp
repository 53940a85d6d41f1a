#include "engine/world/api/draw_module.h"

#include <cmath>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/draw_args.h"
#include "engine/world/script_access.h"

namespace engine::world {
namespace {

using rune::Value;
using Outcome = std::expected<void, rune::VmError>;

// A refused argument ends the script call with the message as it is.
std::unexpected<rune::VmError> refuse(std::string message) {
    return std::unexpected(rune::VmError{rune::ErrorKind::Other, std::move(message), {}, {}});
}
template <typename T>
std::expected<T, rune::VmError> refused(base::Result<T> read) {
    if (!read) return refuse(std::move(read.error()));
    return std::move(*read);
}

Outcome text(const Value& at, std::string text, const Value& colour) {
    const DrawPosition position = TRY(refused(parse_draw_position(at)));
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    queue_shape({DrawShape::Text{std::move(text), position, paint}});
    return {};
}

Outcome rect(const Value& at, const Value& width, const Value& height, const Value& colour) {
    const DrawPosition position = TRY(refused(parse_draw_position(at)));
    const auto w = draw_number(width), h = draw_number(height);
    if (!w || !h) return refuse("rect width and height are numbers (pixels)");
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    queue_shape({DrawShape::Rect{position, *w, *h, paint}});
    return {};
}

Outcome circle(const Value& at, const Value& radius, const Value& colour) {
    const DrawPosition position = TRY(refused(parse_draw_position(at)));
    const auto r = draw_number(radius);
    if (!r) return refuse("circle radius is a number (pixels)");
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    queue_shape({DrawShape::Circle{position, *r, paint}});
    return {};
}

Outcome line(const Value& from, const Value& to, const Value& width, const Value& colour) {
    const DrawPosition start = TRY(refused(parse_draw_position(from)));
    const DrawPosition end = TRY(refused(parse_draw_position(to)));
    const auto w = draw_number(width);
    if (!w) return refuse("line width is a number (pixels)");
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    queue_shape({DrawShape::Line{start, end, *w, paint}});
    return {};
}

Outcome polygon(const std::vector<Value>& points, const Value& colour) {
    std::vector<DrawPosition> positions;
    positions.reserve(points.size());
    for (const Value& point : points) {
        const DrawPosition position = TRY(refused(parse_draw_position(point)));
        positions.push_back(position);
    }
    if (positions.size() < 3) return refuse("a convex polygon needs at least three points");
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    queue_shape({DrawShape::Polygon{std::move(positions), paint}});
    return {};
}

// The engine has already refused a text that is no string and an angle or size that is no
// float; what is left to check is their range.
Outcome label(bool centred, const Value& at, std::string text, const Value& colour, double angle, double size) {
    if (!std::isfinite(angle) || !std::isfinite(size) || !(size > 0))
        return refuse("label angle must be finite and font size must be positive");
    const DrawPosition position = TRY(refused(parse_draw_position(at)));
    const DrawColour paint = TRY(refused(parse_colour(colour)));
    queue_shape({DrawShape::Label{std::move(text), position, paint, static_cast<float>(angle),
                                  static_cast<float>(size), centred}});
    return {};
}

}  // namespace

void queue_shape(DrawShape shape) {
    with_world([&](World& world) { world.draw_list.push_back(std::move(shape)); });
}

base::Result<rune::Module> register_draw_module() {
    rune::Module module("draw");
    module.function("text", text);
    module.function("rect", rect);
    module.function("circle", circle);
    module.function("line", line);
    module.function("polygon", polygon);
    module.function("label", [](const Value& at, std::string text, const Value& colour, double angle, double size) {
        return label(false, at, std::move(text), colour, angle, size);
    });
    module.function("center_label",
                    [](const Value& at, std::string text, const Value& colour, double angle, double size) {
                        return label(true, at, std::move(text), colour, angle, size);
                    });
    TRY_VOID(module.status());
    return module;
}

}  // namespace engine::world
