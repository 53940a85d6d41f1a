/*
 * Collects vertex, index and animation values in one byte buffer and describes them in a glTF JSON
 * document, which is then written as a self-contained text file, a text file with its buffer
 * beside it, or a GLB. Each batch of values yields an accessor index, and meshes, skins and
 * animations refer to their data by that index, so the values go in first. Writing works on a copy
 * of the document, so a builder can be extended and written again. The box and rig writers show
 * the whole sequence.
 */
#include "gltf_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "temp_folder.h"

namespace render_test {

void write_box(const std::filesystem::path& folder, const std::string& name, float side) {
    GltfBuilder b;
    const float h = side / 2;
    // The four corners at -z come first, then the four at +z in the same order, so corner i + 4
    // lies straight across from corner i.
    const int pos = b.floats({-h, -h, -h, h, -h, -h, h, h, -h, -h, h, -h, -h, -h, h, h, -h, h, h, h, h, -h, h, h}, "VEC3");
    // Two triangles a face, wound counter-clockwise seen from outside, which glTF takes as the
    // front. Swapping two indices of a triangle turns it inward.
    const int idx = b.u16({0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                           3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5},
                          "SCALAR");
    b.mesh({{"primitives", {{{"attributes", {{"POSITION", pos}}}, {"indices", idx}}}}});
    b.node({{"name", "box"}, {"mesh", 0}});
    b.write_glb(folder, name);
}

void write_rig(const std::filesystem::path& folder, const std::string& name,
               const std::vector<std::pair<std::string, float>>& clips) {
    GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    // Four joint slots a vertex, of which the weights use only the first: vertex 0 follows joint
    // 0, vertices 1 and 2 follow joint 1. These numbers are places in the skin's joint list, not
    // node indices.
    const int joints = b.u8({0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    const int weights = b.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    const int idx = b.u16({0, 1, 2}, "SCALAR");
    b.mesh({{"primitives",
             {{{"attributes", {{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}}, {"indices", idx}}}}});
    // The order of these three calls fixes the node indices 0, 1 and 2, which the children, the
    // skin's joints and the animation target below repeat as plain numbers.
    b.node({{"name", "body"}, {"mesh", 0}, {"skin", 0}, {"children", {1}}});
    b.node({{"name", "Hips"}, {"children", {2}}});
    b.node({{"name", "Spine"}});
    b.json["skins"] = {{{"joints", {1, 2}}}};
    // Two quaternions in x, y, z, w order: no turn, then a quarter turn about Y (0.7071 is the
    // sine and cosine of 45 degrees). All clips share this accessor and differ only in their
    // times.
    const int turns = b.floats({0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f}, "VEC4");
    b.json["animations"] = nlohmann::json::array();
    for (const auto& [clip, seconds] : clips) {
        const int times = b.floats({0, seconds}, "SCALAR");
        b.json["animations"].push_back(
            {{"name", clip},
             {"samplers", {{{"input", times}, {"output", turns}}}},
             {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}}}}});
    }
    b.write_glb(folder, name);
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, with zeros for those past the end, and cuts them
        // into four 6-bit indices. The single byte 77 gives 19, 16 and two pads: "TQ==".
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

// A fresh folder on each call, removed by the next call or at exit.
std::filesystem::path test_folder() {
    static std::optional<TempFolder> folder;
    // Destroys the folder held so far before making the next, so a test should keep the returned
    // path instead of calling again.
    folder.emplace();
    return folder->path();
}

GltfBuilder::GltfBuilder() {
    json = {{"asset", {{"version", "2.0"}}}, {"accessors", nlohmann::json::array()},
            {"bufferViews", nlohmann::json::array()}, {"nodes", nlohmann::json::array()},
            {"meshes", nlohmann::json::array()}};
}

// Pads the buffer to a multiple of four first, to keep each view aligned for its component type:
// after three 16-bit indices (6 bytes) the next view starts at 8.
int GltfBuilder::add(const void* data, size_t bytes, int component_type, size_t count, const char* type,
                     bool normalized) {
    while (buffer_.size() % 4) buffer_.push_back(0);
    const size_t offset = buffer_.size();
    buffer_.resize(offset + bytes);
    std::memcpy(buffer_.data() + offset, data, bytes);
    json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}});
    // Each accessor gets its own view, the one just pushed, so this must follow that push.
    nlohmann::json accessor = {{"bufferView", json["bufferViews"].size() - 1},
                               {"componentType", component_type},
                               {"count", count},
                               {"type", type}};
    if (normalized) accessor["normalized"] = true;
    json["accessors"].push_back(accessor);
    return int(json["accessors"].size() - 1);
}

// Components per element. The callers divide by the result, so the type must be one of these five
// names.
size_t width(const char* type) {
    const std::string t = type;
    return t == "SCALAR" ? 1 : t == "VEC2" ? 2 : t == "VEC3" ? 3 : t == "VEC4" ? 4 : t == "MAT4" ? 16 : 0;
}

// The count is in elements, not floats: 24 floats as "VEC3" make 8.
int GltfBuilder::floats(const std::vector<float>& v, const char* type) {
    return add(v.data(), v.size() * 4, 5126, v.size() / width(type), type, false);
}
int GltfBuilder::u16(const std::vector<uint16_t>& v, const char* type) {
    return add(v.data(), v.size() * 2, 5123, v.size() / width(type), type, false);
}
int GltfBuilder::u8(const std::vector<uint8_t>& v, const char* type, bool normalized) {
    return add(v.data(), v.size(), 5121, v.size() / width(type), type, normalized);
}

int GltfBuilder::node(nlohmann::json node) {
    json["nodes"].push_back(std::move(node));
    return int(json["nodes"].size() - 1);
}
int GltfBuilder::mesh(nlohmann::json mesh) {
    json["meshes"].push_back(std::move(mesh));
    return int(json["meshes"].size() - 1);
}

// A "buffers" entry the caller has put into the document is kept as it is. Otherwise one is made
// from the present buffer size, with at least 4 bytes declared even when no values were added.
nlohmann::json GltfBuilder::finished(bool embed) const {
    nlohmann::json out = json;
    if (!out.contains("buffers")) {
        nlohmann::json buffer = {{"byteLength", std::max<size_t>(buffer_.size(), 4)}};
        if (embed) buffer["uri"] = "data:application/octet-stream;base64," + base64(buffer_.empty()
                                                                                      ? std::vector<uint8_t>(4, 0)
                                                                                      : buffer_);
        out["buffers"] = nlohmann::json::array({buffer});
    }
    return out;
}

std::filesystem::path GltfBuilder::write_gltf(const std::filesystem::path& dir, const std::string& name) const {
    const auto path = dir / name;
    std::ofstream(path) << finished(true).dump();
    return path;
}

std::filesystem::path GltfBuilder::write_gltf_beside(const std::filesystem::path& dir, const std::string& name,
                                                   const std::filesystem::path& buffer_path,
                                                   const std::string& uri) const {
    std::filesystem::create_directories((dir / buffer_path).parent_path());
    std::ofstream(dir / buffer_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(buffer_.data()), std::streamsize(buffer_.size()));
    nlohmann::json out = finished(false);
    // The uri is stored as given and not compared with the path written above, so the two may be
    // spelled differently.
    out["buffers"][0]["uri"] = uri;
    const auto path = dir / name;
    std::ofstream(path) << out.dump();
    return path;
}

std::filesystem::path GltfBuilder::write_glb(const std::filesystem::path& dir, const std::string& name) const {
    // Both chunks must end on a 4-byte boundary: the JSON is padded with spaces, which a parser
    // skips, and the binary data with zeros.
    std::string text = finished(false).dump();
    while (text.size() % 4) text += ' ';
    std::vector<uint8_t> bin = buffer_.empty() ? std::vector<uint8_t>(4, 0) : buffer_;
    while (bin.size() % 4) bin.push_back(0);
    std::string out;
    // Copies the host's byte order, while GLB is little-endian, so this relies on a little-endian
    // machine.
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    out += "glTF";
    u32(2);
    // The total counts the 12-byte header and an 8-byte head per chunk, with padded sizes: 100
    // bytes of JSON and 8 of data give 136.
    u32(uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    u32(uint32_t(text.size()));
    // In little-endian order these bytes spell "JSON", and the later chunk type spells "BIN" and a
    // zero byte.
    u32(0x4E4F534A);
    out += text;
    u32(uint32_t(bin.size()));
    u32(0x004E4942);
    out.append(reinterpret_cast<const char*>(bin.data()), bin.size());
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

}  // namespace render_test
