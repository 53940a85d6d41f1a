// The Instances type: its fields and setters, then its fifteen methods in registration order.
// Every method works on the set alone; none borrows the World.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/world/api/object_types.h"
#include "engine/world/api/root_module.h"
#include "engine/world/api/uniform_methods.h"
#include "engine/world/instances.h"

namespace engine::world::api {

namespace {

namespace set_ops = instance_set;
using Position = std::tuple<double, double, double>;
using Placed = std::expected<void, rune::VmError>;

// Collects the rows in a vector because uniform_methods supplies some of them in the middle, and
// the order of pushing is the order of registration. The bodies are thin: they convert script
// arguments and leave most of the work to the instance_set functions.
std::vector<NativeFn> instances_methods() {
    std::vector<NativeFn> rows;
    rows.push_back(native("add", {"self", "pos", "yaw", "scale"}, {" `set.add((x, y, z), yaw, scale)`"},
                          [](Instances& self, const rune::Value& pos, double yaw, double scale) -> Placed {
                              // The 1 is the argument's place counted with self as 0; move_to
                              // passes 2 because i comes before pos there. A position that cannot
                              // be read returns its error before the set is touched.
                              const auto p = float_triple_argument(pos, 1);
                              if (!p) return std::unexpected(p.error());
                              set_ops::add(self, (*p)[0], (*p)[1], (*p)[2], yaw, scale);
                              return {};
                          }));
    rows.push_back(native("tint", {"self", "r", "g", "b"},
                          {" Color multiplier applied to instances added after this call."},
                          [](Instances& self, double r, double g, double b) {
                              // Changes the set's current colour and no instance. add passes no
                              // colour of its own, so a script sets the tint first and then adds
                              // the instances that should have it.
                              self.tint = {float(r), float(g), float(b)};
                          }));
    rows.push_back(native("clear", {"self"}, {" Removes every instance. Returns ()."},
                          [](Instances& self) { set_ops::clear(self); }));
    rows.push_back(native("len", {"self"}, {" How many instances the set holds (an integer)."},
                          [](const Instances& self) { return int64_t(set_ops::count(self)); }));
    rows.push_back(native("position", {"self", "i"}, {" Position of instance `i` as `(x, y, z)`."},
                          [](const Instances& self, int64_t i) -> std::optional<Position> {
                              // When instance_set has no position for i, the script receives None
                              // instead of an error.
                              const auto p = set_ops::position(self, i);
                              if (!p) return std::nullopt;
                              return Position{p->x, p->y, p->z};
                          }));
    // With five instances, removing 1 puts the former number 4 at 1. A loop counting up would step
    // on to 2 and miss it; counting down, the moved instance has been visited already.
    rows.push_back(native("remove", {"self", "i"},
                          {" Removes instance `i`; the last instance takes its index (iterate backwards when removing)."},
                          [](Instances& self, int64_t i) { set_ops::remove(self, i); }));
    // Height plays no part, since no y is passed: instances above one another at the same x and z
    // are removed together.
    rows.push_back(native("remove_within", {"self", "x", "z", "radius"},
                          {" Removes every instance within `radius` of (x, z) on the ground plane; returns how many."},
                          [](Instances& self, double x, double z, double radius) {
                              return set_ops::remove_within(self, x, z, radius);
                          }));
    // These rows belong between remove_within and move_to, so moving this loop would change the
    // registration order. The reference is not const because the rows are moved out.
    for (NativeFn& row : uniform_methods<Instances>("set")) rows.push_back(std::move(row));
    rows.push_back(native("move_to", {"self", "i", "pos", "yaw"}, {" Moves instance `i`."},
                          [](Instances& self, int64_t i, const rune::Value& pos, double yaw) -> Placed {
                              // Read before move_to runs, so a bad position leaves the instance
                              // where it was.
                              const auto p = float_triple_argument(pos, 2);
                              if (!p) return std::unexpected(p.error());
                              set_ops::move_to(self, i, (*p)[0], (*p)[1], (*p)[2], yaw);
                              return {};
                          }));
    rows.push_back(native(
        "play", {"self", "i", "name"},
        {" Plays a clip on instance `i` (rigged models only). Each instance animates independently."},
        [](Instances& self, int64_t i, std::string_view name) { return set_ops::play(self, i, name); }));
    rows.push_back(native("play_all", {"self", "name"}, {" Plays a clip on every instance."},
                          [](Instances& self, std::string_view name) { return set_ops::play_all(self, name); }));
    rows.push_back(native("set_speed", {"self", "i", "speed"}, {" Playback speed of instance `i`'s animation."},
                          [](Instances& self, int64_t i, double speed) { set_ops::set_speed(self, i, speed); }));
    rows.push_back(native("set_time", {"self", "i", "time"},
                          {" Jumps instance `i`'s animation to `time` seconds (useful to desync a herd)."},
                          [](Instances& self, int64_t i, double time) { set_ops::set_time(self, i, time); }));
    rows.push_back(native("clips", {"self"}, {" The names of the model's animation clips: a list of strings."},
                          [](const Instances& self) {
                              // The names are copied, so the script's list does not depend on the
                              // set afterwards; a set without clips gives an empty list.
                              std::vector<std::string> names;
                              names.reserve(self.clips.size());
                              for (const Instances::Clip& clip : self.clips) names.push_back(clip.name);
                              return names;
                          }));
    return rows;
}

}  // namespace

base::Status register_instances_type(rune::Module& root) {
    // Fields go first because root_type_info finds the type by name, so it has to be on root by
    // then; a failure here leaves the methods unregistered.
    TRY_VOID(register_instances_fields(root));
    return add_methods(root, root_type_info("Instances"), instances_methods());
}

}  // namespace engine::world::api
