/*
 * Builds the `pointer` script module and holds the conversions between game-view points and the
 * World's space. The enabling and locking handlers record the running mod as owner in the World's
 * key state, and the releasing ones act only for that owner. The lists of taps and events are
 * copied out under a borrow. The ray handlers build on `screen_ray` and `project` on
 * `project_point`; both read the camera and the screen size of the moment, so their results hold
 * only while those stay the same.
 */
#include "engine/world/api/pointer_module.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "engine/world/api/native_fn.h"
#include "engine/world/script_access.h"

namespace engine::world::api {
namespace {

using Triple = std::tuple<double, double, double>;

Triple triple(glm::dvec3 v) { return {v.x, v.y, v.z}; }

// The latest caller becomes owner, even when another mod held the pointer. Without `with_events`
// the drag flag is left as it is, so a plain enable after `enable_drag` does not switch events
// off.
void enable(bool with_events) {
    with_world([&](World& world) {
        world.keys.pointer_owner = world.current_mod;
        if (with_events) world.keys.drag_events = true;
    });
}

// Only the owner lets go: another mod's call changes nothing.
void disable() {
    with_world([](World& world) {
        if (world.keys.pointer_owner != world.current_mod) return;
        world.keys.pointer_owner.reset();
        // The flag and the pointer's state are cleared together with the owner, so the next mod to
        // enable starts without drag events.
        world.keys.drag_events = false;
        world.reset_pointer();
    });
}

// Lock ownership is separate from pointer ownership: a mod can hold either without the other, and
// the last one to lock holds it.
void lock() {
    with_world([](World& world) { world.keys.lock_owner = world.current_mod; });
}

void unlock() {
    with_world([](World& world) {
        if (world.keys.lock_owner == world.current_mod) world.keys.lock_owner.reset();
    });
}

// Returns a copy, since the World's own list may not be used once the borrow ends.
std::vector<std::pair<double, double>> taps() {
    return with_world([](const World& world) {
        std::vector<std::pair<double, double>> out;
        out.reserve(world.keys.taps.size());
        for (const glm::dvec2& tap : world.keys.taps) out.emplace_back(tap.x, tap.y);
        return out;
    });
}

std::vector<std::tuple<std::string, double, double>> events() {
    return with_world([](const World& world) {
        std::vector<std::tuple<std::string, double, double>> out;
        out.reserve(world.keys.pointer_events.size());
        for (const PointerEventRecord& event : world.keys.pointer_events) out.emplace_back(event.name, event.x, event.y);
        return out;
    });
}

std::optional<std::pair<Triple, Triple>> ray(double x, double y) {
    const auto found = with_world([&](const World& world) { return screen_ray(world, x, y); });
    if (!found) return std::nullopt;
    return std::pair(triple(found->first), triple(found->second));
}

// Where the ray under the point meets the level plane at `height`, in front of the near plane.
std::optional<Triple> world_point(double x, double y, double height) {
    const auto found = with_world([&](const World& world) { return screen_ray(world, x, y); });
    if (!found) return std::nullopt;
    const auto [origin, direction] = *found;
    // A nearly level ray would divide by almost zero and meet the plane extremely far off or
    // never, so it counts as a miss.
    if (std::abs(direction.y) < 1e-5) return std::nullopt;
    // Distance along the ray: from a height of 10 with direction.y at -0.5, the plane at 0 gives
    // (0 - 10) / -0.5 = 20.
    const double t = (height - origin.y) / direction.y;
    // A negative t lies behind the ray's start and is refused, as are NaN and infinity; 0 is kept,
    // for a start exactly on the plane.
    if (!(t == 0 || (std::isfinite(t) && t > 0))) return std::nullopt;
    const glm::dvec3 point = origin + t * direction;
    // A finite t can still overflow when multiplied out, so the point is checked as well.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return std::nullopt;
    return triple(point);
}

std::optional<std::pair<double, double>> project(double x, double y, double z) {
    const auto at = with_world([&](const World& world) { return project_point(world, {x, y, z}); });
    if (!at) return std::nullopt;
    return std::pair(at->x, at->y);
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Unprojects the point at depth 0 and 1 through the inverse view-projection, in 32-bit floats.
std::optional<std::pair<glm::dvec3, glm::dvec3>> screen_ray(const World& world, double x, double y) {
    const double w = world.screen_size.x, h = world.screen_size.y;
    // The edges belong to the view, so x equal to the width passes. Sizes under 1 are refused
    // before they are divided by. A NaN coordinate gets past these comparisons and is caught by
    // the finite check at the end.
    if (x > w || y > h || x < 0 || y < 0 || w < 1 || h < 1) return std::nullopt;
    const glm::vec3 target = world.camera.target_point(world);
    const glm::mat4 inverse = glm::inverse(world.camera.view_projection(target, float(w / h)));
    // Maps points to -1..1 and flips y, which runs downward on screen: in an 800 by 600 view,
    // (200, 150) becomes (-0.5, 0.5).
    const float nx = float(x) / float(w) * 2.0f - 1.0f;
    const float ny = 1.0f - float(y) / float(h) * 2.0f;
    const glm::vec4 near_h = inverse * glm::vec4(nx, ny, 0.0f, 1.0f);
    const glm::vec4 far_h = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
    const glm::vec3 near_point = glm::vec3(near_h) / near_h.w;
    const glm::vec3 far_point = glm::vec3(far_h) / far_h.w;
    const glm::vec3 span = far_point - near_point;
    // If both points coincide this is infinite, and if the length overflows it is 0; either way
    // the direction becomes zero, which the next check refuses.
    const float inverse_length = 1.0f / std::sqrt(glm::dot(span, span));
    const glm::vec3 direction =
        std::isfinite(inverse_length) && inverse_length > 0 ? span * inverse_length : glm::vec3(0);
    // The squared length is about 1 for a normalised direction and 0 for the fallback, so 0.5
    // tells them apart despite rounding.
    if (!finite(near_point) || glm::dot(direction, direction) < 0.5f) return std::nullopt;
    return std::pair(glm::dvec3(near_point), glm::dvec3(direction));
}

std::optional<glm::dvec2> project_point(const World& world, glm::dvec3 point) {
    // The height is raised to at least 1, so an empty view does not divide by zero.
    const float aspect = float(world.screen_size.x / std::max(world.screen_size.y, 1.0));
    const glm::mat4 view_projection = world.camera.view_projection(world.camera.target_point(world), aspect);
    const glm::vec4 clip = view_projection * glm::vec4(float(point.x), float(point.y), float(point.z), 1.0f);
    // Written as a negation so that NaN is refused too, along with points behind the camera or
    // almost at it.
    if (!(clip.w > 0.0001f)) return std::nullopt;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const glm::vec2 size(world.screen_size);
    // Undoes the mapping of `screen_ray`: (-0.5, 0.5) in an 800 by 600 view gives (200, 150).
    // Nothing is clamped, so a point in front of the camera but off screen gets coordinates
    // outside the view.
    return glm::dvec2((ndc.x * 0.5f + 0.5f) * size.x, (0.5f - ndc.y * 0.5f) * size.y);
}

base::Result<rune::Module> register_pointer_module() {
    const NativeFn functions[] = {
        native("enable", {},
               {" Takes the mouse and touches for the running mod, so that clicks and taps arrive in",
                " `pointer::taps()`. Returns ()."},
               [] { enable(false); }),
        native("disable", {}, {" Gives the mouse back to the camera (only the mod that took it can). Returns ()."},
               disable),
        native("lock", {}, {" Lets a click in the game view capture the mouse (for mouse-look). Returns ()."}, lock),
        native("unlock", {}, {" Undoes `pointer::lock` for the running mod. Returns ()."}, unlock),
        native("taps", {},
               {" The taps and clicks of this frame in game-view points, a list of `(x, y)` floats; empty",
                " unless the mod called `pointer::enable`."},
               taps),
        native("enable_drag", {},
               {" As `pointer::enable`, and also reports every press, move and release in",
                " `pointer::events()`. Returns ()."},
               [] { enable(true); }),
        native("events", {},
               {" The pointer events of this frame after `pointer::enable_drag`: a list of",
                " `(name, x, y)` with name \"down\", \"move\", \"up\" or \"cancel\"."},
               events),
        native("ray", {"x", "y"},
               {" The camera ray through the game-view point (floats `x`, `y`): `Some((origin, dir))`, each",
                " `(x, y, z)`, or `None` outside the view. Feed it to `raycast`."},
               ray),
        native("world", {"x", "y", "height"},
               {" Where the ray through the game-view point (floats) meets the level plane at `height`:",
                " `Some((x, y, z))`, or `None` when it never does."},
               world_point),
        native("project", {"x", "y", "z"},
               {" The game-view point `Some((x, y))` of the world point (floats), or `None` behind the camera."},
               project),
    };
    rune::Module module("pointer");
    // Ends with the error if a function cannot be added, so a module is returned only once they
    // all are.
    TRY_VOID(add_functions(module, functions));
    return module;
}

}  // namespace engine::world::api
