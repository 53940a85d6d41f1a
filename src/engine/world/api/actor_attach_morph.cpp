// The Actor methods that only the renderer carries out: riding on another actor's bone, and
// morph target weights pinned by name over what the clips give.
#include <string>
#include <vector>

#include "engine/world/actor.h"
#include "engine/world/api/object_types.h"
#include "rune/bind.h"
#include "rune/native.h"

namespace engine::world {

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

void register_actor_attach_methods(rune::TypeBuilder<Actor>& type) {
    type.method("attach", attach)
        .args({"self", "parent", "bone"})
        .docs({" Attaches this actor to a named bone on `parent` (e.g. `\"RightHand\"`, `\"Head\"`).",
               " This actor's `x/y/z/yaw/scale` then act as local offsets relative to that bone."});
    type.method("detach", [](Actor& self) { self.attach.reset(); })
        .args({"self"})
        .docs({" Detaches this actor from its parent bone back into world space."});
}

void register_actor_morph_methods(rune::TypeBuilder<Actor>& type) {
    type.method("morph", [](Actor& self, std::string name, double weight) {
            self.morph_overrides.insert_or_assign(std::move(name), float(weight));
        })
        .args({"self", "name", "weight"})
        .docs({" Sets a morph target (blendshape) weight by name, overriding animated weights for that target."});
    type.method("morphs", [](const Actor& self) { return self.morph_names; })
        .args({"self"})
        .docs({" Lists all morph target (blendshape) names on this actor's model."});
    type.method("get_morph", [](const Actor& self, std::string_view name) {
            const auto it = self.morph_overrides.find(std::string(name));
            return it == self.morph_overrides.end() ? 0.0 : double(it->second);
        })
        .args({"self", "name"})
        .docs({" Reads the current script-set morph target weight (0.0 if unset)."});
    type.method("clear_morphs", [](Actor& self) { self.morph_overrides.clear(); })
        .args({"self"})
        .docs({" Clears all script morph target overrides, returning full control to animation clips."});
}

}  // namespace engine::world
