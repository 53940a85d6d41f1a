/*
 * Checks how script values become draw arguments and how the script's `draw` functions queue them
 * as shapes in a World's draw list. The DrawArgs tests hand values straight to the converters,
 * while most DrawModule tests go through run(), which compiles a one-function script, calls it
 * with a new World and returns the error text together with the queued shapes. That pairing lets a
 * test check both the message and that a refused call queued nothing. The budget test keeps a
 * single World across calls instead, because it follows the memory charged to one mod as shapes
 * are queued and the list is cleared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/world/api/draw_module.h"
#include "engine/world/api/object_types.h"
#include "engine/world/draw_args.h"
#include "engine/world/native_handles.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"
#include "rune/objects.h"
#include "rune/vm.h"
#include "script_host.h"
#include "scripting/context.h"

using namespace engine::world;
using rune::Value;

namespace {

constexpr const char* kPositionError = "a position is (x, y) in pixels, an actor, or (x, y, z) in the world";
constexpr const char* kColourError =
    "a colour is a name like \"red\", \"#ff8800\", or (r, g, b) / (r, g, b, a) from 0 to 1";

// The text is expected as the parser reports it, already trimmed and in lower case, so callers
// pass "mauve" for a script's "  Mauve  ".
std::string unknown_colour(std::string_view text) {
    return "no colour called " + std::string(text) +
           ": try white, black, gray, grey, red, green, blue, yellow, orange, purple, pink, cyan, brown, "
           "\"#ff8800\" or (1.0, 0.5, 0.0)";
}

Value tuple(std::initializer_list<Value> items) { return rune::make_tuple(items); }
// f() and i() keep floats and integers apart, since the tests depend on which kind of number a
// script value holds.
Value f(double x) { return Value::f64(x); }
Value i(int64_t x) { return Value::i64(x); }


// The one expression `body` in a function of its own, called with a fresh World.
struct Outcome {
    std::string error;  // the full error text, empty on success
    std::vector<DrawShape> shapes;
};
Outcome run(const std::string& body, std::vector<Value> args = {}) {
    // The body is pasted into a function that takes `actor`, so a script can name the actor
    // whether or not the test supplies one.
    ScriptHost script("pub fn go(actor) { " + body + " }");
    World world;
    // `go` takes exactly one parameter, so a call without arguments gets a default Value in its
    // place; otherwise the argument count would be refused before the body ran.
    if (args.empty()) args.push_back(Value());
    auto result = script.call(world, "go", std::move(args));
    // The list is moved out even after an error, which lets tests see the shapes queued before the
    // failing call.
    return {result ? "" : result.error(), std::move(world.draw_list)};
}

// Only the fields that place a drawing over an actor are set; the rest keep their defaults.
Value actor_at(double x, double y, double z, double scale, double top) {
    Actor actor;
    actor.x = x, actor.y = y, actor.z = z, actor.scale = scale, actor.top = top;
    return scripting::host_object(std::move(actor));
}

// The unused z is 0 here, so that a whole DrawPosition can be compared with ==.
DrawPosition screen(float x, float y) { return {DrawPosition::Kind::Screen, x, y, 0}; }
DrawPosition world_point(float x, float y, float z) { return {DrawPosition::Kind::World, x, y, z}; }

}  // namespace

TEST(DrawArgs, Numbers) {
    EXPECT_EQ(draw_number(f(2.5)), 2.5f);
    EXPECT_EQ(draw_number(i(-3)), -3.0f);
    // 2^63 - 1 is the largest unsigned value accepted, the same as the top of a signed 64-bit
    // integer; as a float it rounds to about 9.223372e18. One more is refused on the next line.
    EXPECT_EQ(draw_number(Value::u64((uint64_t{1} << 63) - 1)), 9.223372e18f);
    EXPECT_FALSE(draw_number(Value::u64(uint64_t{1} << 63)));
    // Nothing is coerced: a boolean, a character, numeric text, the default value and a
    // one-element tuple are each refused.
    for (const Value& v : {Value::boolean(true), Value::character(U'x'), rune::make_string("1"), Value(), tuple({i(1)})})
        EXPECT_FALSE(draw_number(v));

    // A default Value counts as an empty list rather than an error, while a bare number is refused
    // below. One bad element refuses the whole list.
    EXPECT_EQ(draw_numbers(Value()), std::vector<float>{});
    EXPECT_EQ(draw_numbers(rune::make_vec({i(1), f(2)})), (std::vector<float>{1, 2}));
    EXPECT_FALSE(draw_numbers(tuple({i(1), rune::make_string("2")})));
    EXPECT_FALSE(draw_numbers(i(1)));
}

TEST(DrawArgs, Positions) {
    struct Case {
        Value value;
        std::optional<DrawPosition> expected;
    };
    // Two numbers give a screen position and three a world position, from a tuple or a vector
    // alike. The actor has y 2, scale 2 and top 1.5, so its scaled top is at 2 + 2 * 1.5 = 5, and
    // the expected point lies just above that at 5.1, with x and z unchanged. The vector of a
    // million numbers must end in the same short message as the other wrong lengths.
    const Case cases[] = {
        {tuple({i(100), i(50)}), screen(100, 50)},
        {rune::make_vec({i(100), i(50)}), screen(100, 50)},
        {tuple({i(1), f(2.5), i(-3)}), world_point(1, 2.5f, -3)},
        {actor_at(1, 2, 3, 2, 1.5), world_point(1, 5.1f, 3)},
        {tuple({i(1), i(2), i(3), i(4)}), std::nullopt},
        {tuple({i(1)}), std::nullopt},
        {i(7), std::nullopt},
        {rune::make_string("(1, 2)"), std::nullopt},
        {Value(), std::nullopt},
        {tuple({i(1), rune::make_string("2")}), std::nullopt},
        {rune::make_vec(std::vector<Value>(1'000'000, i(1))), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto position = parse_draw_position(c.value);
        // An absent expectation marks a case that must be refused, and those share one message
        // whatever was wrong with the value.
        if (c.expected) {
            ASSERT_TRUE(position) << position.error();
            EXPECT_EQ(*position, *c.expected);
        } else {
            ASSERT_FALSE(position);
            EXPECT_EQ(position.error(), kPositionError);
        }
    }
    // An actor a script holds for writing is not read.
    const Value busy = actor_at(0, 0, 0, 1, 1);
    // Setting the exclusive flag by hand stands for a script in the middle of writing to the
    // actor. The flag is cleared again after the check, before the value goes out of scope.
    busy.heap()->access |= rune::Heap::kExclusive;
    EXPECT_FALSE(parse_draw_position(busy));
    busy.heap()->access = 0;
}

TEST(DrawArgs, Colours) {
    struct Case {
        Value value;
        DrawColour expected;
        std::string error;
    };
    const DrawColour red{0.9f, 0.2f, 0.2f, 1};
    // Names are trimmed, including the wide space U+3000, and matched without regard to case. Hex
    // text needs "#" and six or eight digits, read in pairs: "#FF8800" gives 255, 136 and 0 over
    // 255, and a fourth pair is the alpha. Number lists take three or four items, with alpha 1
    // when it is left out, and are not clamped, so 2 and -1 come through. Unknown text is quoted
    // in lower case in its message; other wrong values get the general one.
    const Case cases[] = {
        {rune::make_string("red"), red, ""},
        {rune::make_string("  RED \u3000"), red, ""},
        {rune::make_string("gray"), {0.5f, 0.5f, 0.5f, 1}, ""},
        {rune::make_string("grey"), {0.5f, 0.5f, 0.5f, 1}, ""},
        {rune::make_string("brown"), {0.55f, 0.35f, 0.2f, 1}, ""},
        {rune::make_string("#FF8800"), {1, 136.0f / 255, 0, 1}, ""},
        {rune::make_string("#ff880080"), {1, 136.0f / 255, 0, 128.0f / 255}, ""},
        {rune::make_string("#+12345"), {1.0f / 255, 0x23 / 255.0f, 0x45 / 255.0f, 1}, ""},
        {rune::make_string("#f80"), {}, unknown_colour("#f80")},
        {rune::make_string("ff8800"), {}, unknown_colour("ff8800")},
        {rune::make_string("#ff88zz"), {}, unknown_colour("#ff88zz")},
        {rune::make_string("#-12345"), {}, unknown_colour("#-12345")},
        {rune::make_string("#ff 880"), {}, unknown_colour("#ff 880")},
        {rune::make_string("  Mauve  "), {}, unknown_colour("mauve")},
        {rune::make_string(" \t"), {}, unknown_colour("")},
        {rune::make_string("\u0130"), {}, unknown_colour("i\u0307")},
        {tuple({i(1), i(0), i(0)}), {1, 0, 0, 1}, ""},
        {tuple({f(2.0), f(-1.0), f(0.5)}), {2, -1, 0.5f, 1}, ""},
        {rune::make_vec({f(0.1), f(0.2), f(0.3), f(0.4)}), {0.1f, 0.2f, 0.3f, 0.4f}, ""},
        {tuple({i(1), i(0)}), {}, kColourError},
        {tuple({i(1), i(0), i(0), i(1), i(1)}), {}, kColourError},
        {tuple({i(1), rune::make_string("0"), i(0)}), {}, kColourError},
        {i(1), {}, kColourError},
        {Value::boolean(true), {}, kColourError},
        {Value(), {}, kColourError},
    };
    for (const Case& c : cases) {
        const auto colour = parse_colour(c.value);
        // An empty error text marks a case that must parse; the expected colour of a failing case
        // is left blank and is not looked at.
        if (c.error.empty()) {
            ASSERT_TRUE(colour) << colour.error();
            EXPECT_EQ(*colour, c.expected) << colour->r << " " << colour->g << " " << colour->b << " " << colour->a;
        } else {
            ASSERT_FALSE(colour);
            EXPECT_EQ(colour.error(), c.error);
        }
    }
}

TEST(DrawModule, EachFunctionQueuesItsShape) {
    // The same actor as in the position cases, so it should resolve to (1, 5.1, 3) wherever a
    // position is accepted.
    const Value actor = actor_at(1, 2, 3, 2, 1.5);
    Outcome out = run(R"(
        draw::text((5, 6), "a\nb", "white");
        draw::rect((10, 20), 30, 40.5, (1, 0, 0));
        draw::circle((1.0, 2.0, 3.0), -4, "#00ff00");
        draw::line((0, 0), actor, 2, "blue");
        draw::polygon([(0, 0), (1, 2, 3), actor], (0.1, 0.2, 0.3, 0.4));
        draw::label((7, 8), "hi", "black", 0.5, 12.0);
        draw::center_label((7, 8), "hi", "black", 0.0, 1.0e-3);
    )",
                      {actor});
    ASSERT_EQ(out.error, "");
    // The size must be asserted before the indexing below. Shapes are queued in call order, so
    // shape n belongs to the nth line of the script.
    ASSERT_EQ(out.shapes.size(), 7u);
    const DrawPosition over_actor = world_point(1, 5.1f, 3);

    // std::get throws if the variant holds another kind of shape, so each of these lines also
    // checks the type that was queued.
    const auto& text = std::get<DrawShape::Text>(out.shapes[0].shape);
    EXPECT_EQ(text.text, "a\nb");
    EXPECT_EQ(text.at, screen(5, 6));
    EXPECT_EQ(text.colour, (DrawColour{1, 1, 1, 1}));
    const auto& rect = std::get<DrawShape::Rect>(out.shapes[1].shape);
    EXPECT_EQ(rect.at, screen(10, 20));
    EXPECT_EQ(rect.width, 30);
    EXPECT_EQ(rect.height, 40.5f);
    const auto& circle = std::get<DrawShape::Circle>(out.shapes[2].shape);
    EXPECT_EQ(circle.at, world_point(1, 2, 3));
    EXPECT_EQ(circle.radius, -4) << "no range is enforced";
    const auto& line = std::get<DrawShape::Line>(out.shapes[3].shape);
    // The actor is resolved to a plain point when the call is made, so the queued line holds
    // coordinates and not the actor.
    EXPECT_EQ(line.to, over_actor);
    EXPECT_EQ(line.width, 2);
    const auto& polygon = std::get<DrawShape::Polygon>(out.shapes[4].shape);
    EXPECT_EQ(polygon.points, (std::vector<DrawPosition>{screen(0, 0), world_point(1, 2, 3), over_actor}));
    EXPECT_EQ(polygon.colour, (DrawColour{0.1f, 0.2f, 0.3f, 0.4f}));
    const auto& label = std::get<DrawShape::Label>(out.shapes[5].shape);
    EXPECT_EQ(label.text, "hi");
    EXPECT_EQ(label.angle, 0.5f);
    EXPECT_EQ(label.size, 12);
    EXPECT_FALSE(label.centred);
    // label and center_label queue the same shape type and differ in this flag. The size of 1.0e-3
    // shows that a very small positive font size is accepted.
    EXPECT_TRUE(std::get<DrawShape::Label>(out.shapes[6].shape).centred);
}

TEST(DrawModule, RefusalsCarryTheirMessagesAndQueueNothing) {
    const std::string label_error = "label angle must be finite and font size must be positive";
    struct Case {
        std::string call;
        std::string error;  // exact, or a part of an engine error after "~"
    };
    // Calls with two faults pin the order of the checks. A rect reports its position before its
    // size. A polygon reports too few points before a bad colour. A label checks angle and size
    // first, then position, then colour. Label angle and size must be floats, so the integers 0
    // and 12 are refused during conversion, while a rect accepts either kind of number for its
    // sides.
    const Case cases[] = {
        {R"(draw::rect((0, 0), "1", 2, "red"))", "rect width and height are numbers (pixels)"},
        {R"(draw::rect((0, 0), 1, (), "red"))", "rect width and height are numbers (pixels)"},
        {R"(draw::rect("here", "1", 2, "red"))", kPositionError},
        {R"(draw::rect((0, 0), 1, 2, "reddish"))", unknown_colour("reddish")},
        {R"(draw::circle((0, 0), true, "red"))", "circle radius is a number (pixels)"},
        {R"(draw::circle((0, 0), 1, #{r: 1}))", kColourError},
        {R"(draw::line((0, 0), (1, 2, 3, 4), 1, "red"))", kPositionError},
        {R"(draw::line((0, 0), (1, 1), "wide", "red"))", "line width is a number (pixels)"},
        {R"(draw::polygon([(0, 0), (1, 1)], "red"))", "a convex polygon needs at least three points"},
        {R"(draw::polygon([(0, 0), "x", (1, 1)], "red"))", kPositionError},
        {R"(draw::polygon([], 7))", "a convex polygon needs at least three points"},
        {R"(draw::polygon([(0, 0), (1, 1), (1, 0)], 7))", kColourError},
        {R"(draw::polygon(((0, 0), (1, 1), (1, 0)), "red"))", "~Vec"},
        {R"(draw::text((0, 0), 5, "red"))", "~String"},
        {R"(draw::text((0, 0), "t", "#12"))", unknown_colour("#12")},
        {R"(draw::label((0, 0), "t", "red", 0, 12.0))", "~f64"},
        {R"(draw::label((0, 0), "t", "red", 0.0, 12))", "~f64"},
        {R"(draw::label((0, 0), "t", "red", 0.0, 0.0))", label_error},
        {R"(draw::label((0, 0), "t", "red", 0.0, -1.0))", label_error},
        {R"(draw::center_label((0, 0), "t", "red", std::f64::INFINITY, 1.0))", label_error},
        {R"(draw::label((0, 0), "t", "red", std::f64::NAN, 1.0))", label_error},
        {R"(draw::label("nowhere", "t", "nothing", 0.0, 0.0))", label_error},
        {R"(draw::label("nowhere", "t", "nothing", 0.0, 1.0))", kPositionError},
        {R"(draw::label((0, 0), "t", "nothing", 0.0, 1.0))", unknown_colour("nothing")},
        {R"(draw::label((0, 0), 1, "red", 0.0, 0.0))", "~String"},
        {R"(draw::rect((0, 0), 1, "red"))", "~Wrong number of arguments"},
    };
    for (const Case& c : cases) {
        const Outcome out = run(c.call + ";");
        // The "~" is only a marker and is cut off before the search. Engine errors are matched in
        // part, so their remaining wording can change without breaking the test.
        if (c.error.starts_with('~')) EXPECT_NE(out.error.find(c.error.substr(1)), std::string::npos) << c.call << ": " << out.error;
        else EXPECT_EQ(out.error, c.error) << c.call;
        EXPECT_TRUE(out.shapes.empty()) << c.call;
    }
}

TEST(DrawModule, ShapesBeforeAFailureStayAndEveryCallQueuesOnce) {
    const Outcome out = run(R"(
        for n in 0..3 { draw::circle((n, n), 1, "red"); }
        draw::rect((0, 0), 1, 1, "no such colour");
    )");
    EXPECT_NE(out.error, "");
    // The loop runs for n = 0, 1 and 2, and the failing rect neither adds a shape nor takes back
    // the three circles.
    EXPECT_EQ(out.shapes.size(), 3u);
}

TEST(DrawModule, HugeAndNonFiniteArgumentsAreStoredOrRefusedWithoutFault) {
    // The polygon gets 100,000 points and the text grows to 100,000 * 10 = 1,000,000 bytes. The
    // rect then mixes values that are not finite with a height of 1.0e300, far past what a float
    // can hold.
    const Outcome big = run(R"(
        let points = [];
        for n in 0..100000 { points.push((n, n % 7)); }
        draw::polygon(points, "red");
        let long = String::new();
        for n in 0..100000 { long.push_str("0123456789"); }
        draw::text((0, 0), long, "red");
        draw::rect((std::f64::NAN, std::f64::INFINITY), std::f64::NAN, 1.0e300, (std::f64::NAN, 0, 0));
    )");
    ASSERT_EQ(big.error, "");
    ASSERT_EQ(big.shapes.size(), 3u);
    EXPECT_EQ(std::get<DrawShape::Polygon>(big.shapes[0].shape).points.size(), 100000u);
    const auto& rect = std::get<DrawShape::Rect>(big.shapes[2].shape);
    // Positions and sizes are stored as given: NaN stays NaN and infinity stays infinite, and
    // 1.0e300 becomes infinity once narrowed to float. Code that reads the draw list must cope
    // with such values.
    EXPECT_TRUE(std::isnan(rect.at.x) && std::isinf(rect.at.y) && std::isinf(rect.height));
}

// A queued shape counts in the budget of the mod that drew it, with a bound of what painting it
// adds to the frame's draw list and the copy of that: past the budget the one call fails with
// the budget's message and queues nothing, the shapes before it stay, and clearing the list at
// the next frame gives them all back.
TEST(DrawModule, QueuedShapesCountInTheirModsBudgetUntilTheListIsCleared) {
    // One rectangle comes to 80 + 24 = 104 bytes, the same amount that each byte of the text "abc"
    // is charged below.
    EXPECT_EQ(engine::world::api::painted_bytes({DrawShape::Rect{}}), 4u * 20 + 6 * 4);
    // A radius of 40 gives 48 steps, or 1,920 + 1,728 = 3,648 bytes. The step count is capped, so
    // even a radius of 1e30 stops at 514.
    EXPECT_EQ(engine::world::api::painted_bytes({DrawShape::Circle{{}, 40, {}}}), 2u * 48 * 20 + 9 * 48 * 4);
    EXPECT_EQ(engine::world::api::painted_bytes({DrawShape::Circle{{}, 1e30f, {}}}), 2u * 514 * 20 + 9 * 514 * 4);
    EXPECT_EQ(engine::world::api::painted_bytes({DrawShape::Text{"abc", {}, {}}}), 3u * 104);
    // The full charge is the shape itself, its 3 bytes of text and the painted size twice, once
    // for the frame's draw list and once for its copy: 2 * 312 = 624.
    EXPECT_EQ(engine::world::api::shape_bytes({DrawShape::Text{"abc", {}, {}}}), sizeof(DrawShape) + 3 + 2 * 3 * 104);

    ScriptHost script(R"(
        pub fn circles(n) { for i in 0..n { draw::circle((i, 0), 40, "red"); } }
        pub fn text(n) {
            let long = String::new();
            for i in 0..n { long.push_str("0123456789"); }
            draw::rect((0, 0), 1, 1, "red");
            draw::text((0, 0), long, "red");
        }
    )");
    World world;
    world.mod_memory_budget = 1'000'000;
    world.current_mod = 4;
    const auto call = [&](std::string_view name, int64_t n) {
        // Calls run under the budget of mod 4, which is also the current mod, so the queued shapes
        // are charged to the same account that memory_kept[4] reports.
        return under_mod_budget(world, 4, [&] { return script.call(world, name, {Value::i64(n)}); });
    };
    // A run that draws nothing comes first, so the resting figure includes whatever the script
    // call itself leaves behind.
    ASSERT_TRUE(call("circles", 0));
    const int64_t at_rest = world.memory_kept[4];
    const std::string past = "Out of memory: script values exceeded the limit of `1000000` bytes";

    const auto many = call("circles", 100'000);
    ASSERT_FALSE(many);
    EXPECT_NE(many.error().find(past), std::string::npos) << many.error();
    // Each circle costs 2 * 3,648 = 7,296 bytes plus the shape itself, so about 135 fit in
    // 1,000,000 bytes; the bounds leave room for other memory in use.
    const std::size_t fitted = world.draw_list.size();
    EXPECT_GT(fitted, 100u);
    EXPECT_LT(fitted, 140u);  // about 7.4 kB each
    EXPECT_GT(world.memory_kept[4], at_rest + 900'000);
    clear_draw_list(world);
    EXPECT_TRUE(world.draw_list.empty());
    // The slack of 1,000 bytes is less than the cost of one circle, so a single shape left charged
    // would fail here.
    EXPECT_LE(world.memory_kept[4], at_rest + 1'000);

    // A text of 50 kB is 5 MB of glyphs to paint: refused though the string itself fits.
    const auto wall = call("text", 5'000);
    ASSERT_FALSE(wall);
    EXPECT_NE(wall.error().find(past), std::string::npos) << wall.error();
    // The rect was queued just before the text in the same call, and it stays although the text is
    // refused.
    ASSERT_EQ(world.draw_list.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<DrawShape::Rect>(world.draw_list[0].shape));
    clear_draw_list(world);
    // Ten rounds make 100 bytes of text, charged about 2 * 100 * 104 = 20,800 bytes, so the same
    // function now succeeds and queues both shapes.
    ASSERT_TRUE(call("text", 10));
    EXPECT_EQ(world.draw_list.size(), 2u);
}
