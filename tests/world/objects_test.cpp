// Mesh and Texture builders and the model, shader and texture arguments, from C++: what the
// World holds after each conversion, and the exact messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/file_status.h"
#include "base/files.h"
#include "engine/world/api/object_types.h"
#include "engine/world/asset_args.h"
#include "engine/world/mesh.h"
#include "engine/world/native_handles.h"
#include "engine/world/script_access.h"
#include "engine/world/texture.h"
#include "scripting/context.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace engine::world;

namespace {

// Creates missing parent folders first, so a test can name a path in a mod folder directly. Binary
// mode keeps the bytes as given, and the temporary stream closes at the end of the statement, so
// the file is complete before the next call reads it.
void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A PNG or JPEG of one colour.
std::string image_bytes(bool png, int width, int height, uint8_t red) {
    // Three bytes a pixel, all zero. The loop below sets only the first of each three, so green
    // and blue stay 0. Widening width first makes the whole product a size_t.
    std::vector<uint8_t> pixels(size_t(width) * height * 3, 0);
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = red;
    std::string out;
    // stb takes a plain function pointer, so the lambda captures nothing and gets the string
    // through context. It appends because the encoder may deliver the image in several pieces.
    const auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    // PNG keeps pixels exactly and needs the row length in bytes, width * 3. JPEG at quality 95 is
    // lossy, so the tests compare exact pixels only for PNG and just the width for JPEG.
    if (png)
        stbi_write_png_to_func(sink, &out, width, height, 3, pixels.data(), width * 3);
    else
        stbi_write_jpg_to_func(sink, &out, width, height, 3, pixels.data(), 95);
    return out;
}

// A World whose running mod is mods/<name>.
struct ModWorld {
    // Declared before world, so the folder exists when the constructor calls run_as and outlives
    // the World that points into it.
    TempFolder mods;
    World world;
    explicit ModWorld(const std::string& name = "mine") { run_as(0, name); }
    // Sets the index and the folders together, as a mod is known by both. They are independent:
    // run_as(1, "mine") gives a second mod over the same files as mod 0. A folder that already
    // exists is kept with its contents.
    void run_as(ModIndex mod, const std::string& name) {
        world.current_mod = mod;
        world.folders.mods = mods.path();
        world.folders.running_parent = mods.path();
        world.folders.running_mod = mods / name;
        fs::create_directories(mods / name);
    }
};

// Counter-clockwise seen from above: the edges (1, 0, 0) and (0, 0, -1) have the cross product (0,
// 1, 0), which is the normal the model test expects. EXPECT is needed here because ASSERT cannot
// be used in a function that returns a value.
Mesh triangle_mesh() {
    Mesh mesh;
    mesh.vertex(0, 0, 0);
    mesh.vertex(1, 0, 0);
    mesh.vertex(0, 0, -1);
    EXPECT_TRUE(mesh.triangle(0, 1, 2));
    return mesh;
}

}  // namespace

// vertex() returns the new vertex's index and copies colour, uv and normal as they are at that
// moment, so later changes leave earlier vertices alone.
TEST(MeshBuilder, VerticesTakeTheCurrentAttributesAndIndicesAreChecked) {
    Mesh mesh;
    EXPECT_EQ(mesh.vertex(0, 0, 0), 0);
    EXPECT_EQ(mesh.vertex(1, 0, 0), 1);
    mesh.colour = {1, 0, 0, 1};
    mesh.uv = {1.5f, -0.25f};
    mesh.normal = {0, 2, 0};
    EXPECT_EQ(mesh.vertex(0, 1, 0), 2);
    EXPECT_EQ(mesh.vertices[0].color, glm::vec4(1));
    EXPECT_EQ(mesh.vertices[0].normal, glm::vec3(0));
    // An unposed vertex puts its whole weight on the first of its four weights.
    EXPECT_EQ(mesh.vertices[0].weights, glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(mesh.vertices[2].color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(mesh.vertices[2].uv, glm::vec2(1.5f, -0.25f));
    EXPECT_EQ(mesh.vertices[2].normal, glm::vec3(0, 2, 0));

    // Set by hand to look like a mesh that already has a model. A refused call must keep the slot,
    // and an accepted one must clear it so that the next conversion builds a new model.
    mesh.model_slot = 4;
    EXPECT_EQ(mesh.triangle(0, 1, 3).error(), "mesh vertex index 3 out of range (mesh has 3 vertices)");
    EXPECT_EQ(mesh.triangle(-1, 0, 1).error(), "mesh vertex index -1 out of range (mesh has 3 vertices)");
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_EQ(mesh.model_slot, 4u);  // a refused call changes nothing
    mesh.vertex(1, 1, 0);
    // With two bad indices the first in argument order, 7, is named. The six indices after the
    // good quad below show that this refused one stored nothing.
    EXPECT_EQ(mesh.quad(0, 7, 9, 1).error(), "mesh vertex index 7 out of range (mesh has 4 vertices)");
    mesh.model_slot = 4;
    ASSERT_TRUE(mesh.quad(0, 1, 2, 3));
    // Corners a, b, c, d become a-b-c and a-c-d, sharing the diagonal 0-2 and keeping the winding.
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_FALSE(mesh.model_slot);
}

// Follows one Mesh through repeated model_arg calls. The Mesh remembers its slot, and that slot is
// reused only while the shape is unchanged, the slot is not released and the same mod is running.
TEST(MeshBuilder, ModelNormalsAndSharing) {
    ModWorld mod;
    World& world = mod.world;
    Mesh built = triangle_mesh();
    // Length 2 on purpose: the builder keeps it raw, while the model holds it normalised to (0, 1,
    // 0).
    built.normal = {0, 2, 0};
    built.vertex(5, 5, 5);  // in no triangle, with an explicit normal
    // A zero normal asks for a generated one. This vertex belongs to no triangle, so there is no
    // face to take it from, and the model falls back to straight up.
    built.normal = {0, 0, 0};
    built.vertex(9, 9, 9);  // in no triangle, generated
    // The mesh moves into a script value, as a script would hold it. From here on it is reached
    // through write_object, not through built.
    rune::Value mesh = scripting::host_object(std::move(built));

    const auto first = model_arg(world, mesh);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*model_arg(world, mesh), *first);  // unchanged: one model
    ASSERT_EQ(world.models.size(), 1u);
    const engine::core::ModelPrimitive& p = world.models[*first].model->primitives[0];
    EXPECT_EQ(p.vertices[0].normal, glm::vec3(0, 1, 0));  // the face normal of a counter-clockwise triangle
    EXPECT_EQ(p.vertices[3].normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(p.vertices[4].normal, glm::vec3(0, 1, 0));

    (*write_object<Mesh>(mesh))->vertex(2, 0, 0);
    // Adding a vertex made the remembered slot stale, so the sixth vertex goes into a new model
    // with id 1. Whatever already uses id 0 keeps its five vertices.
    const auto second = model_arg(world, mesh);
    EXPECT_EQ(*second, 1u);
    EXPECT_EQ(world.models[0].model->primitives[0].vertices.size(), 5u);  // the first shape stays

    world.remove_mod(0);  // a released slot gives a new model on the next use
    // The id is 2 although slots 0 and 1 were just released: the new model is appended here, not
    // put into a released slot.
    EXPECT_EQ(*model_arg(world, mesh), 2u);
    mod.run_as(1, "other");  // so does another mod's
    EXPECT_EQ(*model_arg(world, mesh), 3u);

    Mesh empty;
    // A mesh without vertices is accepted. Its size and top are 1 rather than 0.
    const auto none = model_arg(world, scripting::host_object(std::move(empty)));
    EXPECT_EQ(world.models[*none].model->size, 1.0f);
    EXPECT_EQ(world.models[*none].model->top, 1.0f);
}

// Covers the Texture alone, without a World: clamped sides, conversion of channels to bytes, and
// which writes count as a change.
TEST(TextureBuilder, SizesChannelsAndPainting) {
    struct Size {
        int64_t w, h;
        uint32_t width, height;
    } sizes[] = {{0, -5, 1, 1}, {10000, 3, 4096, 3}, {4096, 4097, 4096, 4096}, {2, 7, 2, 7}};
    // Each side is clamped on its own to 1..4096: (0, -5) gives 1 x 1 and (10000, 3) gives 4096 x
    // 3. Pixels take four bytes and start as opaque white.
    for (const Size& s : sizes) {
        const Texture t = Texture::make(s.w, s.h);
        EXPECT_EQ(t.width, s.width);
        EXPECT_EQ(t.height, s.height);
        EXPECT_EQ(t.pixels.size(), size_t(s.width) * s.height * 4);
        EXPECT_TRUE(std::ranges::all_of(t.pixels, [](uint8_t b) { return b == 255; }));
    }
    struct Channel {
        double value;
        uint8_t byte;
    } channels[] = {{0.5, 128}, {0.2, 51}, {1.0, 255}, {2.0, 255}, {-1.0, 0}, {0.0, 0},
                    {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 255}};
    // Values are clamped to 0..1 and rounded: 0.5 * 255 = 127.5 gives 128, and 0.2 gives 51. NaN
    // has to be handled before the conversion, since turning it into an integer is undefined in
    // C++; here it becomes 0.
    for (const Channel& c : channels) EXPECT_EQ(channel_byte(c.value), c.byte) << c.value;

    Texture t = Texture::make(2, 2);
    // One step past each of the four edges. Such a write is ignored and leaves changed unset, so
    // it causes no new copy into the World.
    for (auto [x, y] : {std::pair<int64_t, int64_t>{2, 0}, {0, 2}, {-1, 0}, {0, -1}}) t.set(x, y, 0, 0, 0);
    EXPECT_FALSE(t.changed);
    EXPECT_TRUE(std::ranges::all_of(t.pixels, [](uint8_t b) { return b == 255; }));
    t.set(1, 1, 0.5, 0.2, 2.0);
    EXPECT_TRUE(t.changed);
    // Pixel (1, 1) of a 2 x 2 image starts at byte (1 * 2 + 1) * 4 = 12. The fourth byte is alpha,
    // which set() leaves at 255.
    EXPECT_EQ(std::vector<uint8_t>(t.pixels.begin() + 12, t.pixels.end()), (std::vector<uint8_t>{128, 51, 255, 255}));
    t.fill(0, 0, 1);
    for (size_t i = 0; i < t.pixels.size(); i += 4)
        EXPECT_EQ(std::vector<uint8_t>(t.pixels.begin() + i, t.pixels.begin() + i + 4),
                  (std::vector<uint8_t>{0, 0, 255, 255}));
}

// texture_arg copies the pixels into a World slot and the Texture remembers that slot. Unlike an
// edited Mesh, a repainted Texture keeps its id: the slot is overwritten and its version goes up.
TEST(TextureArgument, APaintedTextureIsCopiedOncePerChangeAndPerMod) {
    ModWorld mod;
    World& world = mod.world;
    rune::Value painted = scripting::host_object(Texture::make(3, 2));
    const auto id = texture_arg(world, painted);
    ASSERT_TRUE(id);
    EXPECT_EQ(*texture_arg(world, painted), *id);
    ASSERT_EQ(world.textures.size(), 1u);
    EXPECT_EQ(world.textures[0].version, 1u);
    EXPECT_EQ(world.textures[0].width, 3u);

    (*write_object<Texture>(painted))->set(0, 0, 0, 0, 0);
    EXPECT_EQ(world.textures[0].pixels[0], 255);  // not shown until passed again
    // Passing the texture again is what copies the new pixel. The same call raises the version to
    // 2 and clears changed, so a further call without painting would have nothing to copy.
    EXPECT_EQ(*texture_arg(world, painted), *id);
    EXPECT_EQ(world.textures[0].version, 2u);
    EXPECT_EQ(world.textures[0].pixels[0], 0);
    EXPECT_FALSE((*read_object<Texture>(painted))->changed);

    mod.run_as(1, "other");
    // The slot belongs to mod 0, so mod 1 gets a copy of its own. The Texture remembers one slot
    // at a time, which is why going back to mod 0 below gives a third copy, id 2, instead of id 0.
    EXPECT_EQ(*texture_arg(world, painted), 1);
    mod.run_as(0, "mine");
    EXPECT_EQ(*texture_arg(world, painted), 2);  // it now names the other mod's copy
}

TEST(TextureArgument, ValuesFilesAndMessages) {
    ModWorld mod;
    World& world = mod.world;
    // No value means no texture and gives -1. Integers, signed or unsigned, come back as they are:
    // the World holds no textures at this point, yet 7 and 9 are accepted.
    EXPECT_EQ(*texture_arg(world, rune::Value()), -1);
    EXPECT_EQ(*texture_arg(world, rune::Value::i64(7)), 7);
    EXPECT_EQ(*texture_arg(world, rune::Value::u64(9)), 9);
    const std::string wrong = "texture takes an image name like \"bark\", a Texture, or an id from texture(..)";
    EXPECT_EQ(texture_arg(world, rune::Value::f64(1.5)).error(), wrong);
    // 2^63 is one more than an int64_t can hold, so it is refused like a wrong type instead of
    // wrapping to a negative id.
    EXPECT_EQ(texture_arg(world, rune::Value::u64(uint64_t(1) << 63)).error(), wrong);
    EXPECT_EQ(texture_arg(world, scripting::host_object(Mesh{})).error(), wrong);

    // The two files share a stem but differ in size, so the width tells which one a bare name
    // picked.
    write_bytes(mod.mods / "mine/hit.png", image_bytes(true, 2, 1, 200));
    write_bytes(mod.mods / "mine/hit.jpeg", image_bytes(false, 4, 4, 10));
    const auto hit = texture_arg(world, rune::make_string("hit"));
    ASSERT_TRUE(hit) << hit.error();
    EXPECT_EQ(world.textures[*hit].width, 2u);  // the PNG, not the JPEG
    // Three-channel files are widened to four on loading, with alpha 255: two pixels make eight
    // bytes.
    EXPECT_EQ(world.textures[*hit].pixels, (std::vector<uint8_t>{200, 0, 0, 255, 200, 0, 0, 255}));
    EXPECT_EQ(*texture_arg(world, rune::make_string("hit")), *hit);
    EXPECT_EQ(world.textures.size(), 1u);
    const auto jpeg = texture_arg(world, rune::make_string("hit.jpeg"));
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(world.textures[*jpeg].width, 4u);
    mod.run_as(1, "mine");
    // Same name and same folder, but loaded files are kept per mod index. Ids 0 and 1 are taken by
    // the PNG and the JPEG.
    EXPECT_EQ(*texture_arg(world, rune::make_string("hit")), 2);  // another mod loads its own

    const std::string folder = base::path_to_utf8(mod.mods / "mine");
    write_bytes(mod.mods / "mine/text.png", "not an image at all");
    EXPECT_EQ(texture_arg(world, rune::make_string("text")).error(),
              "loading " + folder + "/text.png: not a PNG or JPEG image");
    // Sides claimed by the header. Past 2^30 bytes of pixels the decoder itself refuses the
    // header, with no more than "unknown image type": the size is still what is named.
    struct Claim {
        bool png;
        uint16_t width, height;
    };
    // At four bytes a pixel, 10000 x 10000 is 400 million bytes, below 2^30, while 30000 x 30000
    // is 3.6 billion, above it, so both ways of refusing are met. The narrow cases break the limit
    // on one side only.
    for (const Claim claim : {Claim{true, 10000, 10000}, Claim{true, 30000, 30000}, Claim{true, 20, 60000},
                              Claim{false, 30000, 30000}, Claim{false, 9000, 8}}) {
        std::string huge = image_bytes(claim.png, 1, 1, 0);
        // A PNG has 8 signature bytes, then a 4-byte length and a 4-byte type, so width starts at
        // 16 and height at 20. Their low halves are at 18 and 22. In a JPEG the height follows the
        // FF C0 marker, its 2-byte length and one precision byte, at +5, with the width at +7.
        const size_t width_at = claim.png ? 18 : huge.find("\xff\xc0") + 7, height_at = claim.png ? 22 : width_at - 2;
        ASSERT_LT(width_at, huge.size());
        // Both formats store the high byte first: 10000 is 0x2710, written as 0x27 and 0x10. The
        // upper half of a PNG side is already zero from the 1 x 1 image.
        for (const auto [at, side] : {std::pair{width_at, claim.width}, std::pair{height_at, claim.height}})
            huge[at] = char(side >> 8), huge[at + 1] = char(side & 0xff);
        const std::string name = claim.png ? "huge.png" : "huge.jpg";
        write_bytes(mod.mods / "mine" / name, huge);
        EXPECT_EQ(texture_arg(world, rune::make_string(name)).error(),
                  fmt::format("loading {}/{}: the image is {}x{} pixels, more than the 8192 a side that textures take",
                              folder, name, claim.width, claim.height));
    }
    // The signature and header chunk take 33 bytes, so a cut at 40 leaves a whole header and
    // breaks off inside the next chunk's own header. Only the prefix is compared, as the rest is
    // the decoder's wording.
    write_bytes(mod.mods / "mine/cut.png", image_bytes(true, 8, 8, 0).substr(0, 40));
    EXPECT_TRUE(texture_arg(world, rune::make_string("cut")).error().starts_with("loading " + folder + "/cut.png: "));
    // A header that reads and pixel data that does not: the decoder's own reason is empty.
    const std::string damaged("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x04\x08\x00\x00\x00\x00\x6e\x46\xda\xdb\x00\x00\x00\x18\x49\x44\x41\x54\x78\x5e\x63\x64\x50\x55\x65\xcc\x57\x55\x65\xb8\xc7\xac\xc1\xe8\xab\xaa\x0a\x00\x13\x01\x00\x00\x00\xdd\x02\xa7\xf7\x72\xe4\xbd\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 85);
    write_bytes(mod.mods / "mine/damaged.png", damaged);
    EXPECT_EQ(texture_arg(world, rune::make_string("damaged")).error(), "loading " + folder + "/damaged.png: unreadable image");
    fs::create_directories(mod.mods / "mine/dir.png");
    EXPECT_EQ(texture_arg(world, rune::make_string("dir.png")).error(),
              "loading " + folder + "/dir.png: Is a directory");
    // The first 36 characters end just after "in this mod; ". What follows is not pinned down
    // here.
    EXPECT_EQ(texture_arg(world, rune::make_string("bark")).error().substr(0, 36), "no bark.png/.jpg/.jpeg in this mod; ");
    EXPECT_EQ(world.textures.size(), 3u);  // failures add nothing
}

TEST(ShaderArgument, IdsNamesAndFiles) {
    ModWorld mod;
    World& world = mod.world;
    const std::string folder = base::path_to_utf8(mod.mods / "mine");
    const std::string wrong = "shader takes a name like \"grass\" (grass.vert / grass.frag), or an id from shader(..)";
    // No value and an explicit -1 mean the same. As with textures, an integer id is passed on
    // without being looked up.
    EXPECT_EQ(*shader_arg(world, rune::Value()), -1);
    EXPECT_EQ(*shader_arg(world, rune::Value::i64(-1)), -1);
    EXPECT_EQ(*shader_arg(world, rune::Value::i64(42)), 42);
    EXPECT_EQ(shader_arg(world, rune::Value::f64(1.5)).error(), wrong);
    EXPECT_EQ(shader_arg(world, rune::Value::u64(uint64_t(1) << 63)).error(), wrong);
    EXPECT_EQ(shader_arg(world, rune::make_string("rock")).error(),
              "no shader called rock: no rock.vert or rock.frag in this mod (another mod's is \"pack/rock\")");

    // One of the two files is enough for a name. The stage without a file stays unset rather than
    // becoming an empty string.
    write_bytes(mod.mods / "mine/grass.frag", "void main() {}\n");
    const auto grass = shader_arg(world, rune::make_string("grass"));
    ASSERT_TRUE(grass) << grass.error();
    EXPECT_EQ(*shader_arg(world, rune::make_string("grass")), *grass);
    ASSERT_EQ(world.shaders.size(), 1u);
    EXPECT_FALSE(world.shaders[0].vertex);
    EXPECT_EQ(world.shaders[0].fragment, "void main() {}\n");
    EXPECT_EQ(world.shaders[0].source, folder + " [grass]");

    // Two empty names are valid and add an entry with neither stage set, at id 1 after grass.
    const auto defaults = add_shader(world, "", "");
    EXPECT_EQ(*defaults, 1);
    EXPECT_FALSE(world.shaders[1].vertex || world.shaders[1].fragment);
    // A pair asked for every frame is one program, like a name.
    for (int frame = 0; frame < 2000; ++frame) ASSERT_EQ(*add_shader(world, "", ""), 1);
    write_bytes(mod.mods / "mine/wave.vert", "void main() {}\n");
    // wave.vert exists and wave.frag does not: one missing file fails the whole pair, and the size
    // check below shows that no half-made entry stays behind.
    EXPECT_EQ(add_shader(world, "wave.vert", "wave.frag").error(),
              "reading " + folder + "/wave.frag: No such file or directory");
    EXPECT_EQ(add_shader(world, "../x.vert", "").error(),
              "asset path ../x.vert must be a relative path inside mods/ (no '..' or absolute paths)");
    EXPECT_EQ(world.shaders.size(), 2u);
    const auto pair = add_shader(world, "wave.vert", "grass.frag");
    EXPECT_EQ(world.shaders[*pair].source, folder + " [wave.vert] [grass.frag]");
    EXPECT_EQ(*add_shader(world, "wave.vert", "grass.frag"), *pair);
    // Both the file and the stage it is used for identify a program, so wave.vert alone as vertex
    // and wave.vert alone as fragment are two further entries.
    EXPECT_EQ(*add_shader(world, "wave.vert", ""), *pair + 1);
    EXPECT_EQ(*add_shader(world, "", "wave.vert"), *pair + 2);
}

TEST(ModelArgument, FilesAreLoadedOncePerModAndFailuresAreExact) {
    ModWorld mod;
    World& world = mod.world;
    const std::string folder = base::path_to_utf8(mod.mods / "mine");
    // Unlike textures and shaders, models are not accepted as integer ids.
    EXPECT_EQ(model_arg(world, rune::Value::i64(1)).error(),
              "expected a model name like \"fox\", a file like \"Fox.glb\", or a Mesh");
    write_bytes(mod.mods / "mine/bad.glb", "glTF?");
    const std::string bad = model_arg(world, rune::make_string("bad")).error();
    EXPECT_NE(bad.find(folder + "/bad.glb: "), std::string::npos) << bad;  // the loader's chain
    fs::create_directories(mod.mods / "mine/dir.glb");
    EXPECT_EQ(model_arg(world, rune::make_string("dir.glb")).error(), "reading " + folder + "/dir.glb: Is a directory");
    EXPECT_TRUE(world.models.empty());
    // A failed load leaves no path behind either, so it is not remembered as a loaded model.
    EXPECT_TRUE(world.model_paths.empty());

    rune::Value mesh = scripting::host_object(triangle_mesh());
    // held keeps exclusive access until the test ends, so model_arg cannot read the Mesh. The
    // message is the same as for a value of the wrong type.
    auto held = write_object<Mesh>(mesh);  // a Mesh in use elsewhere is refused
    EXPECT_EQ(model_arg(world, mesh).error(), "expected a model name like \"fox\", a file like \"Fox.glb\", or a Mesh");
}

TEST(Files, ReadFileGivesTheSystemsReason) {
    TempFolder dir;
    EXPECT_EQ(base::read_file(dir / "missing").error(), "No such file or directory");
    EXPECT_EQ(base::read_file(dir.path()).error(), "Is a directory");
    dir.write("x", "bytes");
    EXPECT_EQ(*base::read_file(dir / "x"), "bytes");
    // Only regular files, and never a wait for a FIFO's writer.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(base::read_file(dir / "fifo").error(), "not a regular file");
    EXPECT_EQ(base::read_file("/dev/null").error(), "not a regular file");
    fs::create_symlink(dir / "x", dir / "link");
    EXPECT_EQ(*base::read_file(dir / "link"), "bytes");
    // The limit is inclusive: five bytes pass with a limit of 5 and fail with 4.
    EXPECT_EQ(*base::read_file(dir / "x", 5), "bytes");
    EXPECT_EQ(base::read_file(dir / "x", 4).error(), "larger than the 4 byte limit");
}

TEST(Files, ReadFileNotFollowedRefusesALinkInPlaceOfTheFile) {
    TempFolder dir;
    dir.write("real/x", "bytes");
    fs::create_symlink(dir / "real/x", dir / "real/link");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    EXPECT_EQ(*base::read_file_not_followed(dir / "real/x"), "bytes");
    // This is the system's text for a link refused at open, not a sign of an actual loop. The
    // dangling link below gives the same text, as its missing target is never reached.
    EXPECT_EQ(base::read_file_not_followed(dir / "real/link").error(), "Too many levels of symbolic links");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(base::read_file_not_followed(dir / "dangling").error(), "Too many levels of symbolic links");
    // A linked folder above the file is not the file itself.
    EXPECT_EQ(*base::read_file_not_followed(dir / "linked/x"), "bytes");
    EXPECT_EQ(base::read_file_not_followed(dir / "real").error(), "Is a directory");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(base::read_file_not_followed(dir / "fifo").error(), "not a regular file");
    EXPECT_EQ(base::read_file_not_followed(dir / "real/x", 4).error(), "larger than the 4 byte limit");
}

// The status comes from the file that was opened, so a caller can keep it beside the bytes;
// it is filled in for a file refused as no regular one or as too large, and zero without one.
TEST(Files, ReadFileWithStatusGivesTheOpenedFilesStatus) {
    TempFolder dir;
    dir.write("x", "bytes");
    struct stat status {};
    struct stat expected {};
    ASSERT_EQ(::stat((dir / "x").c_str(), &expected), 0);
    EXPECT_EQ(*base::read_file_with_status((dir / "x").c_str(), status), "bytes");
    EXPECT_EQ(status.st_ino, expected.st_ino);
    EXPECT_EQ(status.st_size, 5);
    EXPECT_EQ(base::read_file_with_status((dir / "x").c_str(), status, 4).error(), "larger than the 4 byte limit");
    EXPECT_TRUE(S_ISREG(status.st_mode));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(base::read_file_with_status((dir / "fifo").c_str(), status).error(), "not a regular file");
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // status still holds the FIFO's data from the call before, so the zeros below show that a
    // failed open clears it.
    EXPECT_EQ(base::read_file_with_status((dir / "missing").c_str(), status).error(), "No such file or directory");
    EXPECT_EQ(status.st_mode, 0u);
    EXPECT_EQ(status.st_ino, 0u);
}
