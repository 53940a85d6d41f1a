#pragma once
// The bodies of the root functions that put things into the World and hand out their
// handles (spawn, instances, despawn, actors, find, follow) and of `shader` and `texture`.
// Handles are the shared script objects themselves; the World keeps one reference in its
// lists, and identity goes by the objects' ids.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rune/value.h"
#include "rune/vm.h"

namespace engine::world::api {

std::expected<rune::Value, std::string> spawn(rune::Vm& vm, const rune::Value& what);
std::expected<rune::Value, std::string> instances(rune::Vm& vm, const rune::Value& what);
bool despawn(const rune::Value& handle);
std::vector<rune::Value> actors();
std::optional<rune::Value> find(std::string_view tag);
void follow(const rune::Value& actor);
std::expected<int64_t, std::string> texture(const rune::Value& what);
std::expected<int64_t, std::string> shader(std::string_view vert, std::string_view frag);

}  // namespace engine::world::api
