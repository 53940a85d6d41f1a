#pragma once
// What the `Instances` methods do to one set, without the World. An index outside the set is
// ignored: setters do nothing, queries answer none or false. `version` rises once for each
// call that writes `data` and for nothing else.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/world/objects.h"

namespace engine::world::instance_set {

inline std::size_t count(const Instances& set) { return set.anim.size(); }
inline bool valid(const Instances& set, int64_t i) { return i >= 0 && uint64_t(i) < count(set); }

// Appends (x, y, z, yaw, scale, tint) and the animation (first clip, time 0, speed 1).
void add(Instances& set, double x, double y, double z, double yaw, double scale);
// Empties both lists, keeping their storage; also an empty set takes a new version.
void clear(Instances& set);
std::optional<glm::vec3> position(const Instances& set, int64_t i);
// Swap removal: the last instance takes index i in both lists.
void remove(Instances& set, int64_t i);
// Every instance whose ground distance from (x, z) is at most |radius|, tested in 32-bit
// floats (a NaN anywhere keeps the instance); returns how many went.
int64_t remove_within(Instances& set, double x, double z, double radius);
void move_to(Instances& set, int64_t i, double x, double y, double z, double yaw);
// The clip named exactly `name`; an instance already on it runs on from its time.
bool play(Instances& set, int64_t i, std::string_view name);
bool play_all(Instances& set, std::string_view name);
void set_speed(Instances& set, int64_t i, double speed);
void set_time(Instances& set, int64_t i, double time);

}  // namespace engine::world::instance_set
