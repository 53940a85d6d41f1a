// The Actor methods that only the renderer carries out: riding on another actor's bone, and
// morph target weights pinned by name over what the clips give.
#include <string>
#include <vector>

#include "engine/world/actor.h"
#include "engine/world/api/actor_methods.h"
#include "rune/bind.h"
#include "rune/native.h"

namespace engine::world::api {

namespace {

using rune::Value;

// attach(parent, bone): the parent is named by id, so the child keeps nothing of it alive.
// Both handles are taken unborrowed, so that the actor given as its own parent gets this
// method's own message rather than the engine's access error.
std::expected<void, rune::VmError> attach(const Value& self, const Value& parent, std::string bone) {
    const auto child = rune::Shared<Actor>::from(self);
    const auto parent_handle = rune::Shared<Actor>::from(parent);
    if (!child || !parent_handle) return std::unexpected(rune::err::panic("attach: first argument must be an Actor"));
    if (parent_handle->same(*child)) return std::unexpected(rune::err::panic("attach: an actor cannot attach to itself"));
    uint64_t parent_id = 0;
    {
        auto held = parent_handle->read();
        if (!held) return std::unexpected(std::move(held).error());
        parent_id = (*held)->id;
    }
    auto held = child->write();
    if (!held) return std::unexpected(std::move(held).error());
    if ((*held)->id == parent_id) return std::unexpected(rune::err::panic("attach: an actor cannot attach to itself"));
    (*held)->attach = Attachment{parent_id, std::move(bone)};
    return {};
}

}  // namespace

std::vector<NativeFn> actor_morph_methods() {
    return {
        native("morph", {"self", "name", "weight"},
               {" Sets a morph target (blendshape) weight by name, overriding animated weights for that target."},
               [](Actor& self, std::string name, double weight) {
                   self.morph_overrides.insert_or_assign(std::move(name), float(weight));
               }),
        native("get_morph", {"self", "name"}, {" Reads the current script-set morph target weight (0.0 if unset)."},
               [](const Actor& self, std::string_view name) {
                   const auto it = self.morph_overrides.find(std::string(name));
                   return it == self.morph_overrides.end() ? 0.0 : double(it->second);
               }),
        native("morphs", {"self"}, {" Lists all morph target (blendshape) names on this actor's model."},
               [](const Actor& self) { return self.morph_names; }),
        native("clear_morphs", {"self"},
               {" Clears all script morph target overrides, returning full control to animation clips."},
               [](Actor& self) { self.morph_overrides.clear(); }),
    };
}

std::vector<NativeFn> actor_attach_methods() {
    return {
        native("attach", {"self", "parent", "bone"},
               {" Attaches this actor to a named bone on `parent` (e.g. `\"RightHand\"`, `\"Head\"`).",
                " This actor's `x/y/z/yaw/scale` then act as local offsets relative to that bone."},
               attach),
        native("detach", {"self"}, {" Detaches this actor from its parent bone back into world space."},
               [](Actor& self) { self.attach.reset(); }),
    };
}

}  // namespace engine::world::api
