#pragma once
// The bodies of the root functions that keep a mod's state and let mods talk to each other:
// per-mod saves of text and of plain data as JSON text, values shared in the World, queued
// events, and each mod's own random numbers.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "rune/value.h"

namespace engine::world::api {

std::expected<void, std::string> save(std::string_view key, std::string_view value);
std::optional<std::string> saved(std::string_view key);
std::expected<void, std::string> save_data(std::string_view key, const rune::Value& value);
std::optional<rune::Value> saved_data(std::string_view key);
void share(std::string_view key, const rune::Value& value);
std::optional<rune::Value> shared(std::string_view key);
std::expected<void, std::string> emit(std::string_view name, const rune::Value& data);
double random();
double range(double lo, double hi);

// Whether the engine keeps the event name for its own events.
bool is_reserved_event(std::string_view name);

}  // namespace engine::world::api
