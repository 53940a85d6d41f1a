/*
 * Writes small glTF and GLB files to a test folder, loads them with Model::load_gltf, and checks
 * either the model that comes back or the error text. Cases start from triangle_model or an empty
 * GltfBuilder, add nodes, then patch the builder's public json before writing, so broken input
 * needs no separate fixture files. Node, accessor and image numbers in the JSON are positions, so
 * the order of builder calls fixes what each literal index means. The later cases put links,
 * pipes, oversized files and deeply nested JSON on disk, and png16 supplies images whose headers
 * and sizes are known exactly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stb_image_write.h>

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "engine/core/model.h"
#include "gltf_builder.h"
#include "rune/memory.h"

namespace render {
namespace {

using render_test::GltfBuilder;
using nlohmann::json;

// One triangle with positions, normals, texture coordinates and indices.
GltfBuilder triangle_model() {
    GltfBuilder b;
    // The order of these four calls fixes the accessor numbers: positions 0, normals 1, texture
    // coordinates 2, indices 3. BrokenAccessorsDoNotCrash patches accessors by those numbers, so a
    // call added in front would make it damage the wrong one.
    const int pos = b.floats({0, 0, 0, 2, 0, 0, 0, 3, -1}, "VEC3");
    const int nrm = b.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    const int uv = b.floats({0, 0, 1, 0, 0, 1}, "VEC2");
    const int idx = b.u16({0, 1, 2}, "SCALAR");
    // nlohmann::json reads a braced list as an object when each element is a pair that starts with
    // a string, and as an array otherwise. The extra brace level around the primitive is therefore
    // what makes "primitives" an array holding one object.
    b.mesh({{"primitives", {{{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}, {"TEXCOORD_0", uv}}},
                             {"indices", idx}}}}});
    return b;
}

TEST(ModelGltf, PrimitivesBoundsAndDefaults) {
    GltfBuilder b = triangle_model();
    // The first node added is node 0, and its child 1 is the node added on the next line.
    b.node({{"name", "root"}, {"children", {1}}});
    b.node({{"name", "tri"}, {"mesh", 0}, {"translation", {1, 2, 3}}});
    // The same content goes through both containers, JSON text and binary GLB, and must give the
    // same model.
    for (bool binary : {false, true}) {
        const auto dir = render_test::test_folder();
        auto model = engine::core::Model::load_gltf(binary ? b.write_glb(dir, "m.glb") : b.write_gltf(dir, "m.gltf"));
        // ASSERT stops the test here, because the lines below dereference the result; the loader's
        // message is printed on failure.
        ASSERT_TRUE(model) << model.error();
        ASSERT_EQ(model->nodes.size(), 2u);
        EXPECT_EQ(model->nodes[1].parent, 0u);
        EXPECT_EQ(model->nodes[1].transform.translation, glm::vec3(1, 2, 3));
        ASSERT_EQ(model->primitives.size(), 1u);
        const engine::core::ModelPrimitive& p = model->primitives[0];
        EXPECT_EQ(p.node, 1u);
        EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ(p.vertices[1].uv, glm::vec2(1, 0));
        EXPECT_EQ(p.vertices[2].normal, glm::vec3(0, 0, 1));
        // The file has no joint or weight attributes, so the vertex gets full weight on its first
        // joint, and likewise white where no colour is given.
        EXPECT_EQ(p.vertices[0].weights, glm::vec4(1, 0, 0, 0));
        EXPECT_EQ(p.vertices[0].color, glm::vec4(1));
        // The primitive names no material; metallic and roughness are then both 1, as glTF
        // defines, and the loader marks it double-sided.
        EXPECT_EQ(p.metallic, 1.0f);
        EXPECT_EQ(p.roughness, 1.0f);
        EXPECT_TRUE(p.double_sided);
        EXPECT_FALSE(p.skinned);
        // Both come from the vertices as stored. They span 2 in x, 3 in y and 1 in z, so the size
        // is 3 and the top is y = 3; with the node's translation of 2 in y the top would have been
        // 5.
        EXPECT_EQ(model->size, 3.0f);
        EXPECT_EQ(model->top, 3.0f);
    }
}

TEST(ModelGltf, TraversalOrderParentsFirst) {
    GltfBuilder b;
    b.node({{"children", {1, 2}}});
    b.node(json::object());
    b.node(json::object());
    b.node(json::object());
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    // This is the order of a depth-first walk over a stack. Roots 0 and 3 are stacked and 3 comes
    // off first; then 0 comes off and stacks 1 and 2, which leave as 2, 1. What matters to the
    // pose code is that a parent stands before its children.
    EXPECT_EQ(model->order, (std::vector<uint32_t>{3, 0, 2, 1}));
}

TEST(ModelGltf, CyclesAndRepeatedChildrenAreVisitedOnce) {
    GltfBuilder b;
    b.node({{"children", {1, 1, 99, -4}}});  // a child twice, and indices naming no node
    b.node({{"children", {2}}});
    b.node({{"children", {3}}});
    b.node({{"children", {2}}});  // 2 and 3 form a cycle
    b.node({{"children", {4}}});  // its own child
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    // Node 2 is listed by 1 and by 3, and its parent is 3, whose parent is 2 again. Neither hangs
    // from a root, so the walk ends after 0 and 1. Node 4 is its own parent and is left out for
    // the same reason.
    EXPECT_EQ(model->order, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(model->nodes[2].parent, 3u);  // the later parent wins
    // Every pose operation stays finite over the unreachable nodes.
    const auto matrices = model->rest_node_matrices();
    // A node missing from the order has no matrix computed and keeps the identity it started with.
    EXPECT_EQ(matrices[2], glm::mat4(1.0f));
}

TEST(ModelGltf, SkinJointsAndOutOfRangeIndices) {
    GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3");
    // Four joint indices per vertex: vertex 1 asks for joint 9 and vertex 2 for joints 1 and 200,
    // all but the 1 past the end of the skin.
    const int joints = b.u8({0, 1, 0, 0, 9, 0, 0, 0, 1, 200, 0, 0, 0, 0, 0, 0}, "VEC4");
    const int idx = b.u16({0, 1, 2, 0, 2, 7, 1, 3, 2, 3}, "SCALAR");  // one bad triangle, one trailing index
    const std::vector<float> ibm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    // 32 floats read as MAT4 make two matrices, one fewer than the three joints of the skin that
    // uses them. They are column-major, so the -1 in the second one is a translation along x.
    const int inverse = b.floats(ibm, "MAT4");
    b.mesh({{"primitives", {{{"attributes", {{"POSITION", pos}, {"JOINTS_0", joints}}}, {"indices", idx}}}}});
    b.node({{"mesh", 0}, {"skin", 1}, {"children", {1, 2}}});
    b.node({{"name", "a"}, {"translation", {1, 0, 0}}});
    b.node({{"name", "b"}});
    // Skin 0 is the one the model keeps. Skin 1 exists only so that the mesh node can name a skin
    // other than the first.
    b.json["skins"] = {{{"joints", {1, 2, 0}}, {"inverseBindMatrices", inverse}}, {{"joints", {0}}}};
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    ASSERT_TRUE(model->skin);
    EXPECT_EQ(model->skin->joints, (std::vector<uint32_t>{1, 2, 0}));
    // The joint list keeps its three entries although only two matrices exist; the smaller count
    // decides how many joint matrices come out below.
    EXPECT_EQ(model->skin->inverse_bind.size(), 2u);
    const engine::core::ModelPrimitive& p = model->primitives.at(0);
    EXPECT_TRUE(p.skinned);  // the node names the second skin, which is not kept
    // The ten indices split into 0 1 2, then 0 2 7, then 1 3 2, and a lone 3. There are four
    // vertices, so the triangle naming 7 is dropped whole, which keeps the rest aligned in threes,
    // and the lone 3 cannot form a triangle.
    EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
    // Two joint matrices exist, so joint indices stop at 1.
    EXPECT_EQ(p.vertices[1].joints, glm::vec4(1, 0, 0, 0));
    // 200 is held to the last usable joint, 1, just as the 9 of vertex 1 was.
    EXPECT_EQ(p.vertices[2].joints, glm::vec4(1, 1, 0, 0));
    const auto joint_matrices = model->joint_matrices(model->rest_node_matrices());
    ASSERT_EQ(joint_matrices.size(), 2u);
    // Joint 0 is node "a", moved by 1 along x, and its inverse bind matrix is the identity, so
    // column 3 holds the node's own position.
    EXPECT_EQ(joint_matrices[0][3], glm::vec4(1, 0, 0, 1));
}

TEST(ModelGltf, SkinJointNamingNoNodeEndsTheList) {
    GltfBuilder b;
    b.node(json::object());
    b.node(json::object());
    // There are two nodes, so 42 names none. The list is cut there, and the valid 0 after it goes
    // too: vertices refer to joints by position, and closing the gap would move 0 into the place
    // of 42.
    b.json["skins"] = {{{"joints", {1, 42, 0}}}};
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->skin->joints, std::vector<uint32_t>{1});
    // The skin gives no inverse bind matrices, yet one is supplied for the joint that was kept.
    EXPECT_EQ(model->skin->inverse_bind.size(), 1u);
}

TEST(ModelGltf, MorphTargetsNamesAndWeights) {
    GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    // Only vertex 1 moves, by 0.5 in y. Targets are stored as sparse deltas, so this one should
    // yield a single entry.
    const int moved = b.floats({0, 0, 0, 0, 0.5f, 0, 0, 0, 0}, "VEC3");
    // Vertex 1 moves by a millionth, too little to be kept as a delta.
    const int still = b.floats({0, 0, 0, 0.000001f, 0, 0, 0, 0, 0}, "VEC3");
    b.mesh({{"primitives", {{{"attributes", {{"POSITION", pos}}},
                             {"mode", 0},  // points, still read as a triangle list
                             {"targets", {{{"POSITION", moved}}, {{"POSITION", still}}}}}}},
            {"weights", {0.5}},
            {"extras", {{"targetNames", {"smile", 3}}}}});
    b.node({{"mesh", 0}});
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    const engine::core::ModelPrimitive& p = model->primitives.at(0);
    // The primitive has no index accessor, so its vertices are numbered in order.
    EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(p.morph_targets.size(), 2u);
    EXPECT_EQ(p.morph_targets[0].name, "smile");
    EXPECT_EQ(p.morph_targets[1].name, "target1");
    ASSERT_EQ(p.morph_targets[0].deltas.size(), 1u);
    EXPECT_EQ(p.morph_targets[0].deltas[0].vertex, 1u);
    EXPECT_EQ(p.morph_targets[0].deltas[0].position, glm::vec3(0, 0.5f, 0));
    // The target stays in the list without deltas, so that weights and names still match targets
    // by position.
    EXPECT_TRUE(p.morph_targets[1].deltas.empty());
    EXPECT_EQ(p.weights, (std::vector<float>{0.5f, 0.0f}));
    // The model has no clips, so clip 0 does not exist and the weights are those of the mesh. The
    // result is looked up by node number.
    const auto weights = model->node_morph_weights(0, 0.0f, std::nullopt, 1.0f);
    EXPECT_EQ(weights.at(0), (std::vector<float>{0.5f, 0.0f}));
}

TEST(ModelGltf, ModelWithoutMeshHasUnitSize) {
    GltfBuilder b;
    b.node(json::object());
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    EXPECT_TRUE(model->primitives.empty());
    // With nothing to measure, size and top fall back to 1 rather than 0.
    EXPECT_EQ(model->size, 1.0f);
    EXPECT_EQ(model->top, 1.0f);
}

TEST(ModelGltf, ExternalUrisMustStayInsideTheFolder) {
    // Among these are a step to the parent, an absolute path, a drive letter, a scheme, the folder
    // itself and a backslash. The last two hide a parent step and a leading slash behind percent
    // escapes, so the check has to hold for the decoded form as well.
    const char* rejected[] = {"../x.bin", "/x.bin", "C:x.bin", "file:///x.bin", "", ".", "a\\x.bin",
                              "%2E%2E/x.bin", "%2Fx.bin"};
    for (bool binary : {false, true}) {
        for (const char* uri : rejected) {
            GltfBuilder b = triangle_model();
            b.node({{"mesh", 0}});
            // This replaces the buffer list, so the URI is the only way to the data. The error
            // expected is the one about the URI, not one about a missing file.
            b.json["buffers"] = {{{"byteLength", 4}, {"uri", uri}}};
            const auto dir = render_test::test_folder();
            const auto path = binary ? b.write_glb(dir, "m.glb") : b.write_gltf(dir, "m.gltf");
            auto model = engine::core::Model::load_gltf(path);
            ASSERT_FALSE(model) << uri;
            // The message quotes the URI as the file spells it, with percent escapes left in
            // place.
            EXPECT_EQ(model.error(),
                      std::string("glTF external URI ") + uri + " must be a relative path inside the model folder");
        }
    }
    // Images are checked too.
    GltfBuilder b;
    b.json["images"] = {{{"uri", "../secret.png"}}};
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_FALSE(model);
    EXPECT_NE(model.error().find("../secret.png"), std::string::npos);
}

TEST(ModelGltf, BufferBesideTheFileLoads) {
    GltfBuilder b = triangle_model();
    b.node({{"mesh", 0}});
    // The two paths differ only by a "." step and name the same file. Such a step inside a path is
    // accepted, while "." alone was refused above.
    auto model = engine::core::Model::load_gltf(b.write_gltf_beside(render_test::test_folder(), "m.gltf", "sub/x.bin", "sub/./x.bin"));
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->primitives.at(0).vertices.size(), 3u);
}

TEST(ModelGltf, LoadErrorsNameTheFile) {
    const auto dir = render_test::test_folder();
    auto missing = engine::core::Model::load_gltf(dir / "none.gltf");
    ASSERT_FALSE(missing);
    // The first word of the message tells the stage that failed: "reading" for getting the bytes,
    // "parsing" for the JSON text, "loading" for what the JSON refers to. Only the start is
    // compared, as the rest may come from the system or a library.
    EXPECT_TRUE(missing.error().starts_with("reading " + (dir / "none.gltf").string() + ": ")) << missing.error();

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load begins.
    std::ofstream(dir / "bad.gltf") << "{\"asset\":";
    auto bad = engine::core::Model::load_gltf(dir / "bad.gltf");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("parsing " + (dir / "bad.gltf").string() + ": ")) << bad.error();

    std::ofstream(dir / "bad.glb") << "not a container";
    auto container = engine::core::Model::load_gltf(dir / "bad.glb");
    ASSERT_FALSE(container);
    // A .glb is unpacked while it is being read, so a bad container counts as a reading error and
    // not as a parsing one.
    EXPECT_TRUE(container.error().starts_with("reading ")) << container.error();

    GltfBuilder b = triangle_model();
    // The URI itself is acceptable here; the load fails only when the file it names is opened.
    b.json["buffers"] = {{{"byteLength", 44}, {"uri", "absent.bin"}}};
    auto absent = engine::core::Model::load_gltf(b.write_gltf(dir, "absent.gltf"));
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().starts_with("loading " + (dir / "absent.gltf").string() + ": ")) << absent.error();
}

TEST(ModelGltf, BrokenAccessorsDoNotCrash) {
    GltfBuilder b = triangle_model();
    b.node({{"mesh", 0}});
    // A million positions need 12,000,000 bytes, and the view holds 36.
    b.json["accessors"][0]["count"] = 1000000;   // positions past their buffer view
    b.json["accessors"][1]["bufferView"] = 77;  // normals in a view that does not exist
    b.json["meshes"][0]["primitives"][0]["material"] = 5;
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    EXPECT_TRUE(model->primitives.empty());  // without readable positions the primitive is skipped

    GltfBuilder c = triangle_model();
    c.node({{"mesh", 0}});
    // Positions can still be read in this one, so the primitive stays. Its index list is left
    // empty and is not replaced by 0, 1, 2 as happens for a primitive that has no index accessor
    // at all.
    c.json["accessors"][3]["byteOffset"] = 4000;  // the indices lie past their view
    auto unindexed = engine::core::Model::load_gltf(c.write_gltf(render_test::test_folder(), "n.gltf"));
    ASSERT_TRUE(unindexed) << unindexed.error();
    EXPECT_EQ(unindexed->primitives.at(0).vertices.size(), 3u);
    EXPECT_TRUE(unindexed->primitives.at(0).indices.empty());
}

// A 16-bit greyscale PNG, its image data in one stored (uncompressed) deflate block.
std::string png16(uint32_t width, uint32_t height) {
    // The CRC-32 that closes each PNG chunk, computed bit by bit with the low bit first.
    auto crc = [](std::string_view bytes) {
        uint32_t c = 0xffffffffu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores its integers, and zlib its checksum, with the high byte first, whatever the
    // host's byte order.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length counts the data alone, while the CRC covers the type and the data.
    auto chunk = [&](std::string type, const std::string& data) {
        return be32(uint32_t(data.size())) + type + data + be32(crc(type + data));
    };
    std::string raw;
    // Each row begins with filter byte 0, meaning unfiltered. A pixel is the two bytes 0x40 0x40,
    // one 16-bit sample of 0x4040.
    for (uint32_t y = 0; y < height; ++y) raw += '\0' + std::string(width * 2, '\x40');
    // Adler-32 over the uncompressed rows, which zlib expects after the deflate data.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, so height * (1 + 2 * width) must stay below 65536
    // or this length wraps. The largest image made here, 64x64, takes 8256.
    const uint16_t len = uint16_t(raw.size());
    // Two bytes of zlib header, then 1 for a final, stored block, then the length and its
    // complement, both with the low byte first.
    std::string zlib = std::string{'\x78', '\x01', '\x01', char(len), char(len >> 8), char(~len), char(~len >> 8)};
    zlib += raw + be32(b << 16 | a);
    // After the size come bit depth 16 and colour type 0, greyscale; the zeros that follow select
    // the standard compression and filtering and no interlacing.
    const std::string header = be32(width) + be32(height) + std::string{16, 0, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

TEST(ModelGltf, ImagesBecomeRgba8) {
    const auto dir = render_test::test_folder();
    const uint8_t grey_alpha[] = {10, 20, 30, 40};  // two pixels of (grey, alpha)
    // The last argument is the row stride in bytes: two pixels of two channels make 4.
    ASSERT_TRUE(stbi_write_png((dir / "ga.png").c_str(), 2, 1, 2, grey_alpha, 4));
    const uint8_t grey[] = {99};
    ASSERT_TRUE(stbi_write_png((dir / "g.png").c_str(), 1, 1, 1, grey, 1));
    std::ofstream(dir / "deep.png", std::ios::binary) << png16(3, 2);
    GltfBuilder b;
    b.json["images"] = {{{"uri", "ga.png"}}, {{"uri", "g.png"}}, {{"uri", "deep.png"}}};
    // The masked material uses texture 0, which draws image 1. That image still comes out with
    // alpha 255.
    b.json["textures"] = {{{"source", 1}}};
    b.json["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
                            {"alphaMode", "MASK"}}};
    auto model = engine::core::Model::load_gltf(b.write_gltf(dir, "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    ASSERT_EQ(model->images.size(), 3u);
    // Two channels are taken as red and green, so the source's alpha of 20 lands in green, blue is
    // 0 and alpha is 255. A single channel, as in the next image, is copied to all three colours
    // instead.
    EXPECT_EQ(model->images[0].pixels, (std::vector<uint8_t>{10, 20, 0, 255, 30, 40, 0, 255}));
    EXPECT_EQ(model->images[1].pixels, (std::vector<uint8_t>{99, 99, 99, 255}));
    EXPECT_EQ(model->images[2].width, 3u);
    EXPECT_EQ(model->images[2].height, 2u);
    // The 16-bit sample 0x4040 is 16448 and comes out as 255, not as its high byte 64.
    EXPECT_EQ(model->images[2].pixels, std::vector<uint8_t>(3 * 2 * 4, 255));
}

// A model is a mod's file, so what it reaches is held to what asset paths may reach, and
// nothing it names can block the frame or take the memory.
TEST(ModelGltf, ExternalFilesAreRegularFilesInsideTheRootWithinTheLimits) {
    const auto dir = render_test::test_folder();
    const auto mods = dir / "mods";
    std::filesystem::create_directories(dir / "outside");
    GltfBuilder b = triangle_model();
    b.node({{"mesh", 0}});
    const auto model_path = b.write_gltf_beside(mods, "m.gltf", "x.bin", "x.bin");
    // The control case: the untouched model loads under this root, so the failures below come from
    // what is then done to its files.
    ASSERT_TRUE(engine::core::Model::load_gltf(model_path, mods));
    const std::string loading = "loading " + model_path.string() + ": ";

    // The model goes on naming x.bin, a plain path inside the folder, but the file behind it now
    // lies outside. A check on the text of the URI cannot see that; the link has to be resolved
    // first.
    std::filesystem::rename(mods / "x.bin", dir / "outside/x.bin");
    std::filesystem::create_symlink(dir / "outside/x.bin", mods / "x.bin");
    EXPECT_EQ(engine::core::Model::load_gltf(model_path, mods).error(), loading + "asset path x.bin escapes the mods directory");
    EXPECT_TRUE(engine::core::Model::load_gltf(model_path, dir)) << "the same link inside a wider root";

    std::filesystem::remove(mods / "x.bin");
    // The link has to be removed first, since mkfifo fails on a name that exists. Nobody writes to
    // this pipe, so a plain blocking open for reading would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((mods / "x.bin").c_str(), 0600), 0);
    EXPECT_EQ(engine::core::Model::load_gltf(model_path, mods).error(), loading + "reading x.bin: not a regular file");
    // The model file itself is held to the same rule. It fails in the reading stage, so the
    // message gives its full path and not a name relative to the model.
    ASSERT_EQ(::mkfifo((mods / "pipe.glb").c_str(), 0600), 0);
    EXPECT_EQ(engine::core::Model::load_gltf(mods / "pipe.glb", mods).error(),
              "reading " + (mods / "pipe.glb").string() + ": not a regular file");

    // An image file is held to the same rules as a buffer.
    GltfBuilder textured = triangle_model();
    textured.node({{"mesh", 0}});
    textured.json["images"] = {{{"uri", "i.png"}}};
    const auto textured_path = textured.write_gltf_beside(mods, "t.gltf", "t.bin", "t.bin");
    // A valid image, so that the load with the wider root can succeed through the same link.
    std::ofstream(dir / "outside/i.png", std::ios::binary) << png16(1, 1);
    std::filesystem::create_symlink(dir / "outside/i.png", mods / "i.png");
    EXPECT_EQ(engine::core::Model::load_gltf(textured_path, mods).error(),
              "loading " + textured_path.string() + ": asset path i.png escapes the mods directory");
    EXPECT_TRUE(engine::core::Model::load_gltf(textured_path, dir)) << "the same link inside a wider root";
    std::filesystem::remove(mods / "i.png");
    ASSERT_EQ(::mkfifo((mods / "i.png").c_str(), 0600), 0);
    EXPECT_EQ(engine::core::Model::load_gltf(textured_path, mods).error(),
              "loading " + textured_path.string() + ": reading i.png: not a regular file");

    // A sparse file: refused by its size, before a byte of it is read.
    std::ofstream(mods / "huge.glb").put('g');
    // Growing the one-byte file leaves a hole that takes almost no disk space. At one byte over
    // kMaxFileBytes this is the smallest size that is refused.
    std::filesystem::resize_file(mods / "huge.glb", engine::core::Model::kMaxFileBytes + 1);
    EXPECT_EQ(engine::core::Model::load_gltf(mods / "huge.glb", mods).error(),
              "reading " + (mods / "huge.glb").string() + ": larger than the 268435456 byte limit");
}

// `depth` arrays, one inside the next, written over a placeholder string of the same length so
// that a GLB's chunk lengths stay right.
std::filesystem::path with_nested_arrays(const std::filesystem::path& file, size_t depth) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Counting its quotes, the placeholder is as long as the brackets that replace it: for depth
    // 3, "xxxx" and [[[]]] both take 6 characters. The depth must be at least 1, or the unsigned
    // subtraction wraps.
    const std::string placeholder = '"' + std::string(2 * depth - 2, 'x') + '"';
    const size_t at = text.find(placeholder);
    // ASSERT cannot be used in a function that returns a value. If the placeholder is missing, the
    // replace below throws, so the file is not rewritten.
    EXPECT_NE(at, std::string::npos);
    text.replace(at, placeholder.size(), std::string(depth, '[') + std::string(depth, ']'));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file;
}

TEST(ModelGltf, JsonNestedPastTheDepthLimitIsRefusedBeforeItIsParsed) {
    const size_t limit = engine::core::Model::kMaxJsonDepth;
    struct Case {
        const char* name;
        bool in_node;  // else in the file's own extras
        size_t arrays;
        bool loads;
    };
    // 15,000 levels took the loader past the end of the main thread's stack.
    // The file's object holds its extras one level down; a node's, three (the file, its nodes, the node).
    for (const Case& c : {Case{"at_limit.gltf", false, limit - 1, true}, Case{"past_limit.gltf", false, limit, false},
                          Case{"node.gltf", true, 15000, false}, Case{"node.glb", true, 15000, false},
                          Case{"file.glb", false, 15000, false}}) {
        SCOPED_TRACE(c.name);
        GltfBuilder b = triangle_model();
        const std::string placeholder(2 * c.arrays - 2, 'x');
        // The placeholder is written as an ordinary string and turned into brackets only once the
        // file is on disk.
        b.node(c.in_node ? json{{"mesh", 0}, {"extras", placeholder}} : json{{"mesh", 0}});
        if (!c.in_node) b.json["extras"] = placeholder;
        const auto dir = render_test::test_folder();
        const std::string name = c.name;
        const auto written = name.ends_with(".glb") ? b.write_glb(dir, name) : b.write_gltf(dir, name);
        const auto path = with_nested_arrays(written, c.arrays);
        auto model = engine::core::Model::load_gltf(path);
        if (c.loads) {
            ASSERT_TRUE(model) << model.error();
            EXPECT_EQ(model->primitives.size(), 1u);
            continue;
        }
        // The conditional lets a model that loads by mistake show up as "loaded" in the failure
        // text, without asking it for an error it does not have.
        EXPECT_EQ(model ? "loaded" : model.error(), fmt::format("loading {}: its JSON nests {} levels deep, more than the {} a model may",
                                             path.string(), c.arrays + (c.in_node ? 3 : 1), limit));
    }
}

TEST(ModelGltf, ImagesPastTheSideLimitOrTheBudgetAreRefusedUndecoded) {
    const auto dir = render_test::test_folder();
    // Only the header is read for the size: a 1x1 image claiming 16384x16384 pixels.
    std::string huge = png16(1, 1);
    // Width and height start at bytes 16 and 20, after the 8-byte signature, the chunk length and
    // the chunk type. The bytes 0, 0, 0x40, 0 read 16384. The header's CRC is left as it was and
    // no longer matches, so the size check must come without a CRC check before it.
    for (int at : {16, 20}) huge.replace(at, 4, std::string{0, 0, 0x40, 0});
    std::ofstream(dir / "huge.png", std::ios::binary) << huge;
    std::ofstream(dir / "small.png", std::ios::binary) << png16(64, 64);
    GltfBuilder b;
    b.json["images"] = {{{"uri", "huge.png"}}};
    const auto path = b.write_gltf(dir, "huge.gltf");
    EXPECT_EQ(engine::core::Model::load_gltf(path).error(), "loading " + path.string() +
                                                  ": image 0 is 16384x16384 pixels, more than the 8192 a side that "
                                                  "textures take");
    b.json["images"] = {{{"uri", "small.png"}}};
    const auto small = b.write_gltf(dir, "small.gltf");
    {
        // Decoded, the image takes 64 * 64 * 4 = 16384 bytes, four times this budget. The block
        // ends the scope, so the next load of the same file runs without it.
        rune::memory::Scope budget(4096);
        EXPECT_EQ(engine::core::Model::load_gltf(small).error(),
                  "loading " + small.string() + ": Out of memory: script values exceeded the limit of `4096` bytes");
    }
    auto loaded = engine::core::Model::load_gltf(small);
    ASSERT_TRUE(loaded) << loaded.error();
    // The model has no mesh, so its size in bytes is just the decoded pixels.
    EXPECT_EQ(loaded->byte_size(), 64u * 64u * 4u);
}

TEST(ModelGltf, MaterialFactorsAndTextures) {
    GltfBuilder b = triangle_model();
    b.node({{"mesh", 0}});
    b.json["meshes"][0]["primitives"][0]["material"] = 0;
    b.json["images"] = {{{"uri", "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="}}};
    // Texture 0 leads to the only image; texture 1 names image 9, which does not exist.
    b.json["textures"] = {{{"source", 0}}, {{"source", 9}}};
    b.json["materials"] = {{{"pbrMetallicRoughness",
                             {{"baseColorFactor", {0.5, 0.25, 1, 1}}, {"metallicFactor", 0.2},
                              {"roughnessFactor", 0.7}, {"baseColorTexture", {{"index", 0}}},
                              {"metallicRoughnessTexture", {{"index", 1}}}}},
                            {"normalTexture", {{"index", 0}, {"scale", 0.3}}},
                            {"emissiveFactor", {1, 0, 0}},
                            {"alphaMode", "MASK"}}};
    auto model = engine::core::Model::load_gltf(b.write_gltf(render_test::test_folder(), "m.gltf"));
    ASSERT_TRUE(model) << model.error();
    const engine::core::ModelPrimitive& p = model->primitives.at(0);
    EXPECT_EQ(p.base_color_factor, glm::vec4(0.5f, 0.25f, 1, 1));
    // 0.2 and 0.3 have no exact binary form and are compared with a tolerance, while 0.5, 0.25 and
    // 1 convert exactly.
    EXPECT_FLOAT_EQ(p.metallic, 0.2f);
    EXPECT_EQ(p.base_color_texture, 0u);
    EXPECT_EQ(p.metallic_roughness_texture, std::nullopt);  // its texture names no image
    EXPECT_FLOAT_EQ(p.normal_scale, 0.3f);
    EXPECT_EQ(p.occlusion_strength, 1.0f);
    EXPECT_EQ(p.emissive_factor, glm::vec3(1, 0, 0));
    // The material gives no cutoff, so glTF's default of 0.5 applies. MASK drops texels by that
    // cutoff and is not blending.
    EXPECT_EQ(p.alpha_cutoff, 0.5f);
    EXPECT_FALSE(p.alpha_blend);
}

}  // namespace
}  // namespace render
