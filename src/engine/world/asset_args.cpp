// Model, shader and texture arguments: each file is loaded once per mod and found again by
// its cache key; a Mesh or Texture is copied into the World only after it changed.
#include "engine/world/asset_args.h"

#include <memory>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "base/files.h"
#include "base/text.h"
#include "engine/world/mesh.h"
#include "engine/world/script_access.h"
#include "engine/world/native_handles.h"
#include "engine/world/texture.h"
#include "engine/core/model.h"
#include "rune/value_view.h"

namespace engine::world {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModelError = "expected a model name like \"fox\", a file like \"Fox.glb\", or a Mesh";
constexpr const char* kShaderError =
    "shader takes a name like \"grass\" (grass.vert / grass.frag), or an id from shader(..)";
constexpr const char* kTextureError =
    "texture takes an image name like \"bark\", a Texture, or an id from texture(..)";

// The integer a script gave as an id; an unsigned value past the signed range is none.
std::optional<int64_t> script_integer(const rune::Value& value) {
    // The tag admits the two 64-bit integer types alone; the view's kind then drops an unsigned
    // value that has no signed form.
    if (value.tag() != rune::Tag::I64 && value.tag() != rune::Tag::U64) return std::nullopt;
    const rune::ValueView view = rune::value_view(value);
    if (view.kind != rune::ValueView::Kind::Int) return std::nullopt;
    return view.integer;
}

std::optional<std::string> script_text(const rune::Value& value) {
    if (!value.is(rune::Kind::String)) return std::nullopt;
    return rune::value_view(value).text;
}

// Appends a model owned by the running mod and returns its index as the id. The budget is reserved
// before the push, so a refusal leaves `world.models` as it was; the entry then holds the charge.
base::Result<uint64_t> add_model(World& world, core::Model model) {
    rune::memory::Charge charge = TRY(rune::memory::Charge::reserve(model.byte_size()));
    world.models.push_back({world.current_mod, std::make_shared<const core::Model>(std::move(model)), false,
                            std::move(charge)});
    return world.models.size() - 1;
}

// Tells whether a remembered id still stands for a live model of the running mod. The range test
// comes first, so with 3 models the id 3 fails before anything is indexed. A freed slot, or one
// that now belongs to another mod, fails too, and the caller then makes or finds a model again.
bool owned_model(const World& world, uint64_t id) {
    return id < world.models.size() && !world.models[id].free && world.models[id].model &&
           world.models[id].owner == world.current_mod;
}

// The same test for textures, used before a Texture's remembered entry is written to or its id
// handed out.
bool owned_texture(const World& world, uint64_t id) {
    return id < world.textures.size() && !world.textures[id].free && world.textures[id].owner == world.current_mod;
}

// The UTF-8 text of a file, or none when it is missing, unreadable or not UTF-8.
std::optional<std::string> stage_text(const fs::path& path) {
    auto bytes = base::read_file(path);
    if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

std::string folder_label(const World& world) { return base::path_to_utf8(world.folders.running_mod); }

// Loads an image file once per mod. The key holds the resolved path rather than the name as
// written, so two spellings that resolve to one path share a texture. Every failure returns before
// the key is stored, so a missing or broken image is tried again on the next call.
base::Result<int64_t> image_texture(World& world, const std::string& name) {
    const fs::path path = TRY(world.resolve_asset(name, {"png", "jpg", "jpeg"}));
    const std::string shown = base::path_to_utf8(path);
    const ModKey key{world.current_mod, "texture:" + shown};
    if (const auto found = world.asset_names.find(key); found != world.asset_names.end()) return int64_t(found->second);
    const auto bytes = base::read_file(path);
    if (!bytes) return base::fail(fmt::format("loading {}: {}", shown, bytes.error()));
    auto image = decode_image(*bytes);
    if (!image) return base::fail(fmt::format("loading {}: {}", shown, image.error()));
    const uint64_t id = world.add_texture(std::move(image->pixels), image->width, image->height);
    // The charge taken while decoding moves to the entry that now owns the pixels; left in
    // `image`, it would end with this call.
    world.textures[id].charge = std::move(image->charge);
    world.asset_names.emplace(key, id);
    return int64_t(id);
}

// A Texture's pixels reach the World once per change; an unchanged one costs a lookup. The
// World's copy counts in the budget beside the Texture's own.
base::Result<int64_t> painted_texture(World& world, Texture& texture) {
    // A new entry is made on first use, and also when the remembered id no longer belongs to this
    // mod.
    if (!texture.world_texture || !owned_texture(world, *texture.world_texture)) {
        // Reserved before the pixels are copied: on refusal the Texture keeps its old
        // `world_texture` and `changed`, so a later call starts from the same state.
        rune::memory::Charge charge = TRY(rune::memory::Charge::reserve(texture.pixels.size()));
        world.textures.push_back(
            {world.current_mod, texture.pixels, texture.width, texture.height, false, 1, std::move(charge)});
        texture.world_texture = world.textures.size() - 1;
    } else if (texture.changed) {
        // The entry is rewritten in place, so the id that scripts and objects already hold stays
        // valid; the raised `version` marks the new contents.
        TextureEntry& entry = world.textures[*texture.world_texture];
        entry.pixels = texture.pixels;
        entry.width = texture.width;
        entry.height = texture.height;
        ++entry.version;
    }
    // Cleared after either branch, because a new entry already has the current pixels and needs no
    // second copy.
    texture.changed = false;
    return int64_t(*texture.world_texture);
}

}  // namespace

// Turns a name or a Mesh into a model id. Names pass through two caches: `model_names` goes from
// the text as written to an id without searching folders, and `model_paths` goes from the resolved
// path to an id. If "fox" and "fox.glb" resolve to the same path, the second spelling misses the
// first cache, hits the second, and the file is loaded once.
base::Result<uint64_t> model_arg(World& world, const rune::Value& what) {
    if (auto name = script_text(what)) {
        ModKey written{world.current_mod, std::move(*name)};
        if (const auto known = world.model_names.find(written);
            known != world.model_names.end() && owned_model(world, known->second))
            return known->second;
        const fs::path path = TRY(world.resolve_asset(written.second, {"glb", "gltf"}));
        const ModKey key{world.current_mod, base::path_to_utf8(path)};
        auto found = world.model_paths.find(key);
        if (found == world.model_paths.end()) {
            // A failed load or a refused budget returns from here with neither cache changed.
            core::Model model = TRY(core::Model::load_gltf(path, world.folders.mods));
            const uint64_t id = TRY(add_model(world, std::move(model)));
            found = world.model_paths.emplace(key, id).first;
        }
        // This must overwrite: the name may still be listed with an id that failed `owned_model`
        // above, and a plain emplace would keep that old id. `written` is moved from here, so it
        // can't be used afterwards.
        world.model_names.insert_or_assign(std::move(written), found->second);
        return found->second;
    }
    // Write access is needed because the new id is recorded in the Mesh. When it isn't granted,
    // control falls to the error at the end.
    if (const auto held = write_object<Mesh>(what)) {
        Mesh& mesh = **held;
        // The vertices are not compared, so an edited Mesh gets a new model only once `model_slot`
        // is empty or no longer owned by this mod.
        if (mesh.model_slot && owned_model(world, *mesh.model_slot)) return *mesh.model_slot;
        const uint64_t id = TRY(add_model(world, core::Model::from_mesh(mesh.vertices, mesh.indices)));
        mesh.model_slot = id;
        return id;
    }
    return base::fail(kModelError);
}

base::Result<int64_t> shader_arg(World& world, const rune::Value& what) {
    // Integers pass through as given, so a script's -1 means the same as ().
    if (const auto id = script_integer(what)) return *id;
    if (what.tag() == rune::Tag::Unit) return -1;
    const auto name = script_text(what);
    if (!name) return base::fail(kShaderError);
    // `asset_names` is shared by textures, named shaders and shader pairs; the prefixes
    // "texture:", "shader:" and "shaders:" keep equal names apart.
    const ModKey key{world.current_mod, "shader:" + *name};
    if (const auto found = world.asset_names.find(key); found != world.asset_names.end()) return int64_t(found->second);
    std::optional<std::string> stages[2];
    const char* extensions[2] = {"vert", "frag"};
    // Each stage is looked up by itself, and one that can't be found or read as UTF-8 stays empty.
    // With just grass.frag present, `stages[0]` is empty and the shader is still made; the error
    // below needs both to be empty.
    for (int i = 0; i < 2; ++i)
        if (const auto path = world.resolve_asset(*name, {extensions[i]})) stages[i] = stage_text(*path);
    if (!stages[0] && !stages[1])
        return base::fail(fmt::format(
            "no shader called {0}: no {0}.vert or {0}.frag in this mod (another mod's is \"pack/{0}\")", *name));
    world.shaders.push_back({world.current_mod, fmt::format("{} [{}]", folder_label(world), *name),
                             std::move(stages[0]), std::move(stages[1])});
    // The id is the index of the entry just pushed, so it must be taken before another shader is
    // added.
    const uint64_t id = world.shaders.size() - 1;
    world.asset_names.emplace(key, id);
    return int64_t(id);
}

base::Result<int64_t> texture_arg(World& world, const rune::Value& what) {
    if (const auto id = script_integer(what)) return *id;
    if (what.tag() == rune::Tag::Unit) return -1;
    // Decoded images and the World's copies are the host's memory, not script values.
    try {
        if (const auto name = script_text(what)) return image_texture(world, *name);
        // Write access again: `painted_texture` records the entry's id in the Texture and clears
        // `changed`.
        if (const auto held = write_object<Texture>(what)) return painted_texture(world, **held);
    } catch (const std::bad_alloc&) {
        return base::fail("texture: the image's pixels don't fit in memory");
    }
    return base::fail(kTextureError);
}

// The nested result tells three cases apart: an error, a success holding no text (an empty path),
// and a success holding the file's text.
base::Result<std::optional<std::string>> read_shader_file(const World& world, std::string_view path) {
    if (path.empty()) return std::optional<std::string>();
    const fs::path file = TRY(check_asset_path(world, path));
    auto bytes = base::read_file(file);
    if (!bytes) return base::fail(fmt::format("reading {}: {}", base::path_to_utf8(file), bytes.error()));
    if (!base::is_valid_utf8(*bytes))
        return base::fail(fmt::format("reading {}: stream did not contain valid UTF-8", base::path_to_utf8(file)));
    return std::optional<std::string>(std::move(*bytes));
}

// Makes one shader from two file paths, either of which may be empty.
base::Result<int64_t> add_shader(World& world, std::string_view vert, std::string_view frag) {
    // A pair asked for every frame must not make a new program each time; the NUL keeps
    // ("a", "b c") and ("a b", "c") apart.
    const ModKey key{world.current_mod, std::string("shaders:").append(vert).append(1, '\0').append(frag)};
    if (const auto found = world.asset_names.find(key); found != world.asset_names.end()) return int64_t(found->second);
    auto vertex = read_shader_file(world, vert);
    auto fragment = read_shader_file(world, frag);
    // Both stages must have been read before anything is stored, so a failure leaves no entry and
    // no key behind. When both fail, the vertex stage's error is the one reported.
    if (!vertex) return base::fail(std::move(vertex.error()));
    if (!fragment) return base::fail(std::move(fragment.error()));
    world.shaders.push_back({world.current_mod, fmt::format("{} [{}] [{}]", folder_label(world), vert, frag),
                             std::move(*vertex), std::move(*fragment)});
    const uint64_t id = world.shaders.size() - 1;
    world.asset_names.emplace(key, id);
    return int64_t(id);
}

}  // namespace engine::world
