// The script types of things placed in or handed to the World: Actor (its fields, with the
// shader and texture setters), Instances (its fields and setters), Mesh and Texture.
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/result.h"
#include "engine/world/actor.h"
#include "engine/world/api/object_types.h"

#include "engine/world/api/root_module.h"
#include "engine/world/asset_args.h"
#include "engine/world/mesh.h"
#include "engine/world/script_access.h"
#include "engine/world/texture.h"
#include "rune/module.h"
#include "rune/value_view.h"

namespace engine::world::api {

namespace {

using rune::FieldProtocol;
using rune::Value;

// Gives the field a getter and no setter. The getter returns a copy, so a script that changes what
// it read does not reach the object through it.
template <typename T, typename F>
void readable_field(rune::TypeBuilder<T>& type, std::string_view name, F T::*field) {
    type.getter(name, [field](const T& self) { return self.*field; });
}

// Adds a setter to the getter of `readable_field`. The new value is taken by value and moved in,
// which spares a second copy for strings and script values.
template <typename T, typename F>
void plain_field(rune::TypeBuilder<T>& type, std::string_view name, F T::*field) {
    readable_field(type, name, field);
    type.setter(name, [field](T& self, F value) { self.*field = std::move(value); });
}

// get, set, +=, -= and *=; there is no /=.
template <typename T>
void number_field(rune::TypeBuilder<T>& type, std::string_view name, double T::*field) {
    // The field pointer is typed as double, so only floating-point members can be registered this
    // way.
    plain_field(type, name, field);
    // Each compound assignment is a protocol of its own and changes the member in place: with
    // `scale` at 1.5, `*= 2.0` leaves 3.0.
    type.field_fn(FieldProtocol::AddAssign, name, [field](T& self, double d) { self.*field += d; });
    type.field_fn(FieldProtocol::SubAssign, name, [field](T& self, double d) { self.*field -= d; });
    type.field_fn(FieldProtocol::MulAssign, name, [field](T& self, double d) { self.*field *= d; });
}

// The `shader` and `texture` setters: the value goes through the argument's conversion with
// the World borrowed, and a refused value leaves the field as it was.
template <typename T>
void asset_setters(rune::TypeBuilder<T>& type) {
    // Needs a T with `shader` and `texture` members, here Actor and Instances. The getters are
    // registered separately by `readable_field`, so a script may assign a name but reads back the
    // id it was resolved to.
    type.setter("shader", [](T& self, const Value& value) -> std::expected<void, std::string> {
        self.shader = TRY(with_world([&](World& world) { return shader_arg(world, value); }));
        return {};
    });
    type.setter("texture", [](T& self, const Value& value) -> std::expected<void, std::string> {
        self.texture = TRY(with_world([&](World& world) { return texture_arg(world, value); }));
        return {};
    });
}

}  // namespace

// Checks the whole value before reading any number, and gathers the kind of each tuple item on the
// way so that a refusal can show the full tuple. `position` serves only the error text; self
// counts as 0, so the colour of `set(self, x, y, color)` is argument 3 and that of `fill(self,
// color)` is argument 1.
std::expected<std::array<double, 3>, rune::VmError> float_triple_argument(const Value& value, uint32_t position) {
    const rune::ValueView view = rune::value_view(value);
    // A pair or a tuple of four fails here already, whatever its items are.
    bool fits = view.kind == rune::ValueView::Kind::Tuple && view.items.size() == 3;
    std::vector<std::string> found;
    // The loop goes on after a mismatch, because the message lists every item; `fits` can only
    // turn false, never back to true. An integer item is refused, not converted.
    for (const Value& item : view.items) {
        found.push_back(item.type_name());
        fits = fits && item.tag() == rune::Tag::F64;
    }
    // The indexing and `as_f64` rely on `fits`, which holds only for three items that all carry
    // the F64 tag.
    if (fits) return std::array<double, 3>{view.items[0].as_f64(), view.items[1].as_f64(), view.items[2].as_f64()};
    // A tuple is shown by the kinds of its items, an empty one as "()"; any other value is shown
    // by its own type name.
    const std::string shown =
        view.kind == rune::ValueView::Kind::Tuple ? fmt::format("({})", fmt::join(found, ", ")) : value.type_name();
    rune::VmError error = rune::err::expected_type("(f64, f64, f64)", shown);
    // Goes to the front of the chain, ahead of whatever the error already holds.
    error.chain.insert(error.chain.begin(), fmt::format("Bad argument #{}", position));
    return std::unexpected(std::move(error));
}

// Returns the builder instead of a status, so the caller can go on adding to the same type. Errors
// met here are not reported by this function; the other registrations read theirs from
// `root.status()`.
rune::TypeBuilder<Actor> register_actor_fields(rune::Module& root) {
    auto type = root.type<Actor>("Actor");
    // Every name listed here gets a getter below, so a new field needs an entry in this list, a
    // meaning and an accessor.
    type.fields({"tag", "solid", "speed", "fade", "looping", "x", "y", "z", "yaw", "scale", "time", "size", "shader",
                 "texture", "walk_speed", "when_arrived"});
    type.meanings({
        {"tag", "A free label (a string, \"\" at first) that `find` and filters of `actors()` compare."},
        {"solid", "True when ray casts and `resolve_solid` meet the actor's model (false at first)."},
        {"speed", "How fast its animation clips play: 1.0 is their own pace."},
        {"fade", "Seconds of the crossfade when the clip changes (0.2 at first)."},
        {"looping", "True when the clip starts over at its end (the default), false when it stops there."},
        {"x", "Its position along X, in metres."},
        {"y", "Its position along Y (up), in metres."},
        {"z", "Its position along Z, in metres."},
        {"yaw", "Its heading about the vertical axis, in radians: 0 faces +Z."},
        {"scale", "How much larger than its model it is drawn (1.0 at first)."},
        {"time", "Seconds into the clip it plays now."},
        {"size", "The largest side of its model's bounding box, in model units (before `scale`)."},
        {"shader", "The shader id it draws with, -1 for the app's own; set a name or an id from `shader`."},
        {"texture", "The texture id it draws with, -1 for none; set a file name, a `Texture` or an id from `texture`."},
        {"walk_speed", "Metres a second of `walk_to` (1.4 at first); from 2.5 it plays a \"Run\" clip."},
        {"when_arrived", "What runs when a `walk_to` arrives, `()` for nothing."},
    });
    plain_field(type, "tag", &Actor::tag);
    plain_field(type, "solid", &Actor::solid);
    number_field(type, "speed", &Actor::speed);
    number_field(type, "fade", &Actor::fade);
    plain_field(type, "looping", &Actor::looping);
    // Only the first entry spells out std::pair: it fixes the element type of the list, and the
    // braced entries after it convert to that type.
    for (auto [name, field] : {std::pair{"x", &Actor::x}, {"y", &Actor::y}, {"z", &Actor::z}, {"yaw", &Actor::yaw},
                               {"scale", &Actor::scale}})
        number_field(type, name, field);
    // `time` and `size` get a getter alone, so scripts can read them but this function gives no
    // way to assign them.
    readable_field(type, "time", &Actor::time);
    readable_field(type, "size", &Actor::size);
    // The ids are readable here, while their setters come from `asset_setters` below, since a
    // plain setter would store an id without the conversion and its checks.
    readable_field(type, "shader", &Actor::shader);
    readable_field(type, "texture", &Actor::texture);
    number_field(type, "walk_speed", &Actor::walk_speed);
    plain_field(type, "when_arrived", &Actor::when_arrived);
    asset_setters(type);
    return type;
}

base::Status register_instances_fields(rune::Module& root) {
    auto type = root.type<Instances>("Instances");
    // Names more fields than get accessors here: `id`, `model`, `uniforms`, `data`, `anim`,
    // `clips`, `version` and `tint` are listed without a getter, a setter or a meaning in this
    // function.
    type.fields({"tag", "solid", "shader", "texture", "id", "model", "uniforms", "size", "data", "anim", "clips",
                 "version", "tint"});
    type.meanings({
        {"tag", "A free label (a string, \"\" at first), as an actor's."},
        {"solid", "True when ray casts and `resolve_solid` meet every instance (false at first)."},
        {"shader", "The shader id the set draws with, -1 for the app's own; set as an actor's."},
        {"texture", "The texture id the set draws with, -1 for none; set as an actor's."},
        {"size", "The largest side of the model's bounding box, in model units."},
    });
    // Accessors match an actor's for the same names: `tag` and `solid` are plain, `size` is
    // read-only, and the two asset ids take their setters from `asset_setters`.
    plain_field(type, "tag", &Instances::tag);
    plain_field(type, "solid", &Instances::solid);
    readable_field(type, "shader", &Instances::shader);
    readable_field(type, "texture", &Instances::texture);
    readable_field(type, "size", &Instances::size);
    asset_setters(type);
    return root.status();
}

// The mesh works like a pen: `color`, `normal` and `uv` only store the current value on the mesh,
// so a script has to call them before the `vertex` they are meant for. `triangle` and `quad` then
// refer to vertices by the indices `vertex` returned.
base::Status register_mesh(rune::Module& root) {
    auto type = root.type<Mesh>("Mesh");
    type.associated("new", [] { return Mesh{}; })
        .docs({" An empty mesh to build in script with `vertex` and `triangle`; `spawn(mesh)` shows it."});
    // Scripts give no alpha, so it is fixed at 1.0, and the doubles narrow to floats: `color(1.0,
    // 0.5, 0.0)` is stored as (1, 0.5, 0, 1).
    type.method("color", [](Mesh& self, double r, double g, double b) { self.colour = {float(r), float(g), float(b), 1.0f}; })
        .args({"self", "r", "g", "b"})
        .docs({" Color for vertices added after this call."});
    type.method("normal", [](Mesh& self, double x, double y, double z) { self.normal = {float(x), float(y), float(z)}; })
        .args({"self", "x", "y", "z"})
        .docs({" Explicit normal for vertices added after this call; `normal(0, 0, 0)` goes back to",
               " generated normals. Pointing foliage normals up lights it like the ground."});
    type.method("uv", [](Mesh& self, double u, double v) { self.uv = {float(u), float(v)}; })
        .args({"self", "u", "v"})
        .docs({" Texture coordinate for vertices added after this call. Values past 0..1 repeat."});
    type.method("vertex", [](Mesh& self, double x, double y, double z) { return self.vertex(x, y, z); })
        .args({"self", "x", "y", "z"})
        .docs({" Adds a vertex and returns its index."});
    type.method("triangle", [](Mesh& self, int64_t a, int64_t b, int64_t c) { return self.triangle(a, b, c); })
        .args({"self", "a", "b", "c"})
        .docs({" Adds a triangle through the vertices with these indices (from `vertex`)."});
    type.method("quad", [](Mesh& self, int64_t a, int64_t b, int64_t c, int64_t d) { return self.quad(a, b, c, d); })
        .args({"self", "a", "b", "c", "d"})
        .docs({" Two triangles: a-b-c and a-c-d."});
    return root.status();
}

// Registers the type and its constructor on the builder, then attaches the pixel methods as
// records through the type's name.
base::Status register_texture(rune::Module& root) {
    auto type = root.type<Texture>("Texture");
    type.associated("new",
                    [](int64_t width, int64_t height) -> base::Result<Texture> {
                        try {
                            // The memory is reserved before the pixels are allocated, so a size
                            // that is refused returns its error without allocating them.
                            rune::memory::Charge charge =
                                TRY(rune::memory::Charge::reserve(Texture::pixel_bytes(width, height)));
                            Texture texture = Texture::make(width, height);
                            // The charge moves into the texture, which from then on owns the
                            // reservation along with the pixels it accounts for.
                            texture.charge = std::move(charge);
                            return texture;
                        } catch (const std::bad_alloc&) {
                            // A reservation can succeed and the allocation still fail; the
                            // exception is turned into a script error here. Only bad_alloc is
                            // caught.
                            return base::fail("Texture::new: the texture's pixels don't fit in memory");
                        }
                    })
        .args({"width", "height"})
        .docs({" A white texture of `width` x `height` pixels (integers) to paint with `set` and `fill`,",
               " then show with `texture(t)`."});
    // Stops before the methods if the type or its constructor failed to register.
    TRY_VOID(root.status());
    const NativeFn methods[] = {
        native("set", {"self", "x", "y", "color"},
               {" Paints the pixel at integer `x`, `y` (from the top-left) with `(r, g, b)` from 0.0 to 1.0.",
                " Returns ()."},
               [](Texture& self, int64_t x, int64_t y, const Value& colour) -> std::expected<void, rune::VmError> {
                   // The handler returns a VmError, so the refusal keeps its own form, with the
                   // argument number, instead of being reduced to a message.
                   const auto rgb = TRY(float_triple_argument(colour, 3));
                   // Only the kind of the components has been checked by now; their range and the
                   // pixel position are passed on as given.
                   self.set(x, y, rgb[0], rgb[1], rgb[2]);
                   return {};
               }),
        native("fill", {"self", "color"}, {" Paints every pixel with `(r, g, b)` from 0.0 to 1.0. Returns ()."},
               [](Texture& self, const Value& colour) -> std::expected<void, rune::VmError> {
                   const auto rgb = TRY(float_triple_argument(colour, 1));
                   self.fill(rgb[0], rgb[1], rgb[2]);
                   return {};
               }),
        native("width", {"self"}, {" Its width in pixels (an integer)."},
               [](const Texture& self) { return int64_t(self.width); }),
        native("height", {"self"}, {" Its height in pixels (an integer)."},
               [](const Texture& self) { return int64_t(self.height); }),
    };
    // Must repeat the name given to `root.type`, since the methods find their type by its hash.
    return add_methods(root, root_type_info("Texture"), methods);
}

}  // namespace engine::world::api
