/*
 * Creates, finds and removes the actors and instance sets that scripts handle. `spawn` and
 * `instances` share one path, `place`, which resolves the model, takes an id, makes the object and
 * lists it under the running mod. The World's lists keep the same script value that the caller
 * gets back, so later lookups read the id or tag out of that value. Each function does its World
 * work inside a single `with_world` call.
 */
#include "engine/world/api/spawn.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "base/result.h"
#include "engine/world/actor.h"
#include "engine/world/asset_args.h"
#include "engine/world/script_access.h"
#include "engine/world/native_handles.h"
#include "engine/core/model.h"
#include "rune/context.h"
#include "rune/native.h"

namespace engine::world::api {

namespace {

// The model in a loaded slot; null for an id past the end or an emptied slot.
const core::Model* loaded_model(const World& world, uint64_t id) {
    // Ids are indexes into `models`, so the size test has to come first: with three slots, id 3
    // must be turned away before it is used as an index.
    if (id >= world.models.size() || world.models[id].free) return nullptr;
    return world.models[id].model.get();
}

template <typename T>
base::Result<rune::Value> new_object(const std::shared_ptr<const rune::NativeType>& type, T value) {
    // `make` needs the type description, and a context without the type registered gives null, so
    // this becomes a script error instead.
    if (!type) return base::fail("the script context has no native type for this object");
    return rune::Shared<T>::make(type, std::move(value)).value();
}

// model argument -> id taken -> loaded slot -> the object, listed under the running mod.
template <typename T, typename Make>
base::Result<rune::Value> place(const std::shared_ptr<const rune::NativeType>& type, const rune::Value& what,
                                std::vector<Owned> World::*list, Make make) {
    // Actors and sets draw ids from one counter, so the two kinds never share a number. The id is
    // taken before the slot is checked: if `next_id` is 7 and the model is missing, 8 is used up
    // and the next object gets 9. Gaps are harmless, as ids are only compared.
    return with_world([&](World& world) -> base::Result<rune::Value> {
        const uint64_t model_id = TRY(model_arg(world, what));
        const uint64_t id = ++world.next_id;
        const core::Model* model = loaded_model(world, model_id);
        if (!model) return base::fail(fmt::format("no model with id {}", model_id));
        rune::Value value = TRY(new_object<T>(type, make(id, model_id, *model)));
        (world.*list).push_back({world.current_mod, value});
        // The list received a copy of the value, so the entry stays in the World even when the
        // script drops its handle.
        return value;
    });
}

Instances new_instances(uint64_t id, uint64_t model_id, const core::Model& model) {
    Instances set;
    set.id = id;
    set.model = model_id;
    set.size = model.size;
    // Clip names and lengths are copied into the set, so reading them later does not need the
    // model.
    for (const core::AnimationClip& clip : model.clips) set.clips.push_back({clip.name, double(clip.duration)});
    return set;
}

template <typename T>
std::optional<uint64_t> id_of(const rune::Value& value) {
    // Empty when the value cannot be read as a T, which callers take as "no match".
    const auto held = read_object<T>(value);
    if (!held) return std::nullopt;
    return (*held)->id;
}

// Removes the entries holding a T with this id; entries that cannot be read stay.
template <typename T>
bool remove_by_id(std::vector<Owned>& list, uint64_t id) {
    const std::size_t before = list.size();
    // An empty optional never equals a number, which is why unreadable entries survive. Comparing
    // ids rather than values finds the object through any handle to it.
    std::erase_if(list, [id](const Owned& entry) { return id_of<T>(entry.value) == id; });
    return list.size() < before;
}

}  // namespace

std::expected<rune::Value, std::string> spawn(rune::Vm& vm, const rune::Value& what) {
    return place<Actor>(vm.context().native_type<Actor>(), what, &World::actors, &Actor::make);
}

std::expected<rune::Value, std::string> instances(rune::Vm& vm, const rune::Value& what) {
    return place<Instances>(vm.context().native_type<Instances>(), what, &World::instance_sets, &new_instances);
}

bool despawn(const rune::Value& handle) {
    return with_world([&](World& world) {
        // The kind is settled first because it decides which list to search; any other value falls
        // through to false.
        if (rune::is_native<Actor>(handle)) {
            const auto id = id_of<Actor>(handle);
            if (!id) return false;
            // A camera following this actor is released before the entry goes, or it would keep
            // following something no longer in the world.
            if (world.camera_follow && world.camera_follow->actor &&
                id_of<Actor>(*world.camera_follow->actor) == id)
                world.camera_follow.reset();
            return remove_by_id<Actor>(world.actors, *id);
        }
        if (rune::is_native<Instances>(handle)) {
            const auto id = id_of<Instances>(handle);
            return id && remove_by_id<Instances>(world.instance_sets, *id);
        }
        return false;
    });
}

std::vector<rune::Value> actors() {
    return with_world([](const World& world) {
        // The result is a separate list, so a script can despawn actors while looping over it.
        std::vector<rune::Value> out;
        out.reserve(world.actors.size());
        for (const Owned& entry : world.actors) out.push_back(entry.value);
        return out;
    });
}

std::optional<rune::Value> find(std::string_view tag) {
    return with_world([&](const World& world) -> std::optional<rune::Value> {
        // Entries are appended and removal keeps their order, so with duplicate tags the earliest
        // spawned actor wins. Unreadable entries are skipped.
        for (const Owned& entry : world.actors)
            if (const auto actor = read_object<Actor>(entry.value); actor && (*actor)->tag == tag) return entry.value;
        return std::nullopt;
    });
}

void follow(const rune::Value& actor) {
    // There is one follow target for the whole World: a new call replaces the old one, whichever
    // mod set it, and records the running mod beside the actor.
    with_world([&](World& world) { world.camera_follow = CameraFollow{world.current_mod, actor}; });
}

std::expected<int64_t, std::string> texture(const rune::Value& what) {
    return with_world([&](World& world) { return texture_arg(world, what); });
}

std::expected<int64_t, std::string> shader(std::string_view vert, std::string_view frag) {
    return with_world([&](World& world) { return add_shader(world, vert, frag); });
}

}  // namespace engine::world::api
