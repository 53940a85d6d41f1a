#include "engine/world/api/mod_state.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "base/result.h"
#include "engine/world/api/input.h"
#include "engine/world/cloud_saves.h"
#include "engine/world/saves.h"
#include "engine/world/script_access.h"
#include "rune/json.h"
#include "sys/log.h"

namespace engine::world::api {

namespace fs = std::filesystem;

namespace {

// The running mod's entries: its save file when there is one, else the file at the older
// location, so entries found only there move over with the first save.
SavePairs read_entries(const World& world) {
    const fs::path path = world.save_path();
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) return read_save_file(world.folders.saves, path);
    if (const auto legacy = world.legacy_save_path()) return read_save_file(world.folders.saves, *legacy);
    return {};
}

// The running mod's entries for this call, read on first use.
OpenSave& open_save(World& world) {
    const fs::path path = world.save_path();
    for (OpenSave& open : world.open_saves)
        if (open.path == path) return open;
    if (world.open_saves.empty()) world.open_saves_lock = std::unique_lock(saves_folder_mutex());
    OpenSave& open = world.open_saves.emplace_back(OpenSave{world.current_mod_name, path, read_entries(world), 0, {}});
    for (const auto& [key, value] : open.entries) open.text_bytes += save_line_bytes(key, value);
    return open;
}

// The refusal of a value JSON cannot hold, by the kind the mod wrote ("Result", "Actor", a
// struct's name), with what to save instead.
std::string cannot_save(const rune::Value& value) {
    const std::string& path = value.type_name();
    const std::size_t cut = path.rfind("::");
    const std::string kind = cut == std::string::npos ? path : path.substr(cut + 2);
    const bool vowel = !kind.empty() && std::string_view("AEIOUaeiou").find(kind[0]) != std::string_view::npos;
    const std::string_view instead = kind == "Result" ? "its value or a string"
                                                      : "numbers, strings, bools, lists or objects of them instead";
    return fmt::format("{} {} can't be saved: save {}", vowel ? "an" : "a", kind, instead);
}

}  // namespace

bool is_reserved_event(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kEngineEvents{"rooms", "mod_loaded", "experience", "cloud_error",
                                                                   "experiences_changed"};
    return std::ranges::find(kEngineEvents, name) != kEngineEvents.end() || name.starts_with("room_");
}

// entries -> key replaced at the end -> file text within the limit -> kept for the end of the
// call, when the file is written and the index marked once (World::write_open_saves).
std::expected<void, std::string> save(std::string_view key, std::string_view value) {
    return with_world([&](World& world) -> base::Status {
        OpenSave& open = open_save(world);
        std::size_t bytes = open.text_bytes + save_line_bytes(key, value);
        for (const auto& [k, v] : open.entries)
            if (k == key) bytes -= save_line_bytes(k, v);
        if (bytes > kSaveLimit) return base::fail(fmt::format("mod save exceeds the {} byte limit", kSaveLimit));
        std::erase_if(open.entries, [&](const auto& entry) { return entry.first == key; });
        open.entries.emplace_back(std::string(key), std::string(value));
        open.text_bytes = bytes;
        open.changed.emplace_back(key);
        return {};
    });
}

std::optional<std::string> saved(std::string_view key) {
    return with_world([&](World& world) -> std::optional<std::string> {
        for (const auto& [k, v] : open_save(world).entries)
            if (k == key) return v;
        return std::nullopt;
    });
}

std::expected<void, std::string> save_data(std::string_view key, const rune::Value& value) {
    rune::Value refused;
    const auto json = rune::to_json(value, &refused);
    if (!json && refused.tag() != rune::Tag::Unit) return base::fail(cannot_save(refused));
    if (!json) return base::fail(fmt::format("couldn't save data: {}", json.error()));
    return save(key, json->dump());
}

std::optional<rune::Value> saved_data(std::string_view key) {
    const auto text = saved(key);
    if (!text) return std::nullopt;
    // Anything but one JSON value, with nothing but white space after it, counts as absent.
    const rune::Json json = rune::Json::parse(*text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    auto value = rune::from_json(json);
    if (!value) {
        // Absent like any unreadable save, so the mod starts from its own state; the log says why.
        const std::string mod = with_world([](const World& world) { return world.current_mod_name; });
        sys::log_problem(fmt::format("mod {}", mod), fmt::format("saved data {}: {}", quoted_name(key), value.error()));
        return std::nullopt;
    }
    return std::move(*value);
}

void share(std::string_view key, const rune::Value& value) {
    rune::Value released;  // an earlier value is let go only after the World is given back
    with_world([&](World& world) {
        Owned& entry = world.shared[std::string(key)];
        released = std::exchange(entry.value, value);
        entry.owner = world.current_mod;
    });
}

std::optional<rune::Value> shared(std::string_view key) {
    return with_world([&](const World& world) -> std::optional<rune::Value> {
        const auto found = world.shared.find(std::string(key));
        if (found == world.shared.end()) return std::nullopt;
        return found->second.value;
    });
}

std::expected<void, std::string> emit(std::string_view name, const rune::Value& data) {
    if (is_reserved_event(name))
        return base::fail(fmt::format("event name {} is reserved for the engine", quoted_name(name)));
    with_world([&](World& world) { world.events.push_back({std::string(name), data, world.current_mod}); });
    return {};
}

double random() {
    return with_world([](World& world) { return world.next_random(); });
}

// Not ordered: with hi below lo the result lies in (hi, lo].
double range(double lo, double hi) { return (hi - lo) * random() + lo; }

}  // namespace engine::world::api
