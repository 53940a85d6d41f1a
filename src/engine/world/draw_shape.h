#pragma once
// One shape of the frame's draw list, with the points and colours shapes are made of. A shape
// only describes; the overlay painter turns the list into pixels over the game view.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace engine::world {

// A point of the game view in GUI pixels (from its top-left corner, y down) or of the world.
struct DrawPosition {
    enum class Kind : uint32_t { Screen = 0, World = 1 };
    Kind kind = Kind::Screen;
    float x = 0, y = 0, z = 0;

    bool operator==(const DrawPosition&) const = default;
};

// Unmultiplied RGBA, nominally 0..1; never clamped here, the painter does that.
struct DrawColour {
    float r = 0, g = 0, b = 0, a = 1;

    bool operator==(const DrawColour&) const = default;
};

struct DrawShape {
    struct Rect {
        DrawPosition at;
        float width = 0, height = 0;
        DrawColour colour;
    };
    struct Circle {
        DrawPosition at;
        float radius = 0;
        DrawColour colour;
    };
    struct Line {
        DrawPosition from, to;
        float width = 0;
        DrawColour colour;
    };
    struct Text {
        std::string text;
        DrawPosition at;
        DrawColour colour;
    };
    struct Polygon {
        std::vector<DrawPosition> points;  // three or more
        DrawColour colour;
    };
    struct Label {
        std::string text;
        DrawPosition at;
        DrawColour colour;
        float angle = 0;  // radians, clockwise on screen
        float size = 0;   // font size in pixels
        bool centred = false;
    };

    std::variant<Rect, Circle, Line, Text, Polygon, Label> shape;
};

}  // namespace engine::world
