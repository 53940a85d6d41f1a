// glTF and GLB loading through tinygltf; the only file that includes it.
#define GLM_ENABLE_EXPERIMENTAL
#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <nlohmann/json.hpp>
#include <stb_image.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "base/files.h"
#include "base/json_depth.h"
#include "base/paths.h"
#include "base/text.h"
#include "engine/core/model.h"
#include "rune/memory.h"

namespace engine::core {
namespace {

using Document = tinygltf::Model;

// Accessors with no buffer view are all zeros; a count past this is not a real model.
constexpr size_t kMaxComponents = size_t{1} << 28;

std::string show(const std::filesystem::path& path) { return base::path_to_utf8(path); }

// The bytes are combined low byte first by shifting, so the result does not depend on the host's
// byte order. The cast to uint8_t keeps a byte above 127 from being sign-extended into the higher
// ones. The bytes 10 01 00 00 in hex give 0x110, or 272. The position is not checked here: the
// caller makes sure that four bytes follow `at`.
uint32_t read_u32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

bool is_glb(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == "glTF"; }

base::Result<std::string_view> glb_json_chunk(std::string_view bytes) {
    if (!is_glb(bytes)) return base::fail("the file is not a glTF binary container");
    // Twenty bytes hold the 12-byte container header and the first chunk's own header, with its
    // length at 12 and its type at 16. This test has to come before both reads and before
    // `bytes.size() - 20`, which would wrap around for a shorter file.
    if (bytes.size() < 20) return base::fail("the glTF binary container is truncated");
    const uint32_t length = read_u32(bytes, 12);
    if (read_u32(bytes, 16) != 0x4E4F534A) return base::fail("the glTF binary container's first chunk isn't JSON");
    // In a 100-byte file the chunk may claim at most 80 bytes. The returned view points into
    // `bytes`, so the file's contents must outlive it.
    if (length > bytes.size() - 20) return base::fail("the glTF binary container's JSON chunk is truncated");
    return bytes.substr(20, length);
}

// "a%20b" becomes "a b", since 2 * 16 + 0 is 32, the space. A percent sign without two hex digits
// after it is copied as it stands. The text is decoded in one pass, so "%2541" gives "%41" and
// goes no further.
std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The file's JSON: all of a .gltf, the first chunk of anything else.
base::Result<std::string_view> json_text_of(const std::filesystem::path& path, std::string_view bytes) {
    if (base::to_lower_ascii(base::path_to_utf8(path.extension())) == ".gltf") return bytes;
    auto chunk = glb_json_chunk(bytes);
    if (!chunk) return base::fail(fmt::format("reading {}: {}", show(path), chunk.error()));
    return *chunk;
}

// Buffers and images may only name files inside the model's folder.
base::Status check_external_uris(std::string_view json_text, const std::filesystem::path& path) {
    // This parse is separate from tinygltf's own, so that the URIs are judged before the loader
    // opens any external file.
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::exception& e) {
        return base::fail(fmt::format("parsing {}: {}", show(path), e.what()));
    }
    // JSON that is not an object names no buffers or images, so it passes here and is left to
    // tinygltf. Entries of an unexpected type are skipped below for the same reason.
    if (!json.is_object()) return {};
    for (const char* key : {"buffers", "images"}) {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_array()) continue;
        for (const auto& element : *found) {
            if (!element.is_object()) continue;
            const auto uri = element.find("uri");
            if (uri == element.end() || !uri->is_string()) continue;
            const std::string& text = uri->get_ref<const std::string&>();
            // A data URI carries its bytes in the JSON itself and names no file.
            if (text.starts_with("data:")) continue;
            // The decoded form is judged, so "%2e%2e/a.bin" counts as "../a.bin". This looks at
            // the text alone; where a file really lies once links are followed is settled later,
            // in read_external.
            if (!base::safe_relative_path(percent_decode(text)))
                return base::fail(
                    fmt::format("glTF external URI {} must be a relative path inside the model folder", text));
        }
    }
    return {};
}

// Zero marks a type this loader does not know, and read_accessor takes it as unreadable.
// component_size uses zero in the same way.
size_t component_count(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

size_t component_size(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// Buffer data has no guaranteed alignment, so the value is copied out with memcpy instead of read
// through a cast pointer. The argument of `load` only selects the type. A type not listed is read
// as a float, so callers must first rule out types whose component_size is zero.
double component_value(const uint8_t* at, int type, bool normalize) {
    auto load = [&]<typename T>(T) {
        T v;
        std::memcpy(&v, at, sizeof v);
        return v;
    };
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const double v = load(int8_t{});
        // Signed types reach one step further below zero than above it: -128 / 127 is about
        // -1.008, which the clamp brings back to -1.
        return normalize ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
        const double v = load(uint8_t{});
        return normalize ? v / 255.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        const double v = load(int16_t{});
        return normalize ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        const double v = load(uint16_t{});
        return normalize ? v / 65535.0 : v;
    }
    // `normalize` has no effect on 32-bit integers. A double holds each of their values exactly,
    // so vertex indices survive the trip through read_accessor.
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return load(uint32_t{});
    default: return load(float{});
    }
}

// The bytes of `count` elements of `element_size` bytes, `stride` apart, starting `offset`
// into a buffer view; nothing when any of them lies outside the view or its buffer.
const uint8_t* view_bytes(const Document& doc, int view_index, size_t offset, size_t count, size_t stride,
                          size_t element_size, size_t& stride_out) {
    if (view_index < 0 || size_t(view_index) >= doc.bufferViews.size()) return nullptr;
    const tinygltf::BufferView& view = doc.bufferViews[view_index];
    if (view.buffer < 0 || size_t(view.buffer) >= doc.buffers.size()) return nullptr;
    const auto& data = doc.buffers[view.buffer].data;
    // The length is compared with what remains after the offset, not added to it, so very large
    // values from the file cannot wrap around and pass.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) return nullptr;
    // A stride of zero means tightly packed elements. The step really used goes back to the
    // caller, who needs it to walk the elements.
    stride_out = stride ? stride : element_size;
    // An empty range has to leave here, because `count - 1` below would wrap around.
    if (count == 0) return data.data();
    if (offset > view.byteLength) return nullptr;
    const size_t room = view.byteLength - offset;
    // The division comes first: it keeps (count - 1) * stride_out within `room`, so the product in
    // the second test cannot overflow. The last element needs its own bytes but not a whole
    // stride: three 12-byte elements 16 apart take 2 * 16 + 12 = 44 bytes.
    if ((count - 1) > (room / stride_out) || (count - 1) * stride_out + element_size > room) return nullptr;
    return data.data() + view.byteOffset + offset;
}

// Every component of an accessor as a double, sparse values applied; nothing when the accessor
// cannot be read. Integer components are normalised when `normalize` asks or the accessor says so.
std::optional<std::vector<double>> read_accessor(const Document& doc, int index, size_t& components,
                                                 bool normalize = false) {
    // Optional references are -1 when absent, so they fail here and callers can pass them on
    // without a test of their own.
    if (index < 0 || size_t(index) >= doc.accessors.size()) return std::nullopt;
    const tinygltf::Accessor& a = doc.accessors[index];
    components = component_count(a.type);
    const size_t size = component_size(a.componentType);
    // An accessor without a buffer view has no bytes to limit its count, so this bound is what
    // limits the allocation below. Dividing avoids an overflow in count * components: a VEC3
    // accessor may have up to 89,478,485 elements.
    if (components == 0 || size == 0 || a.count > kMaxComponents / components) return std::nullopt;
    const bool norm = (normalize || a.normalized) && a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
    // The zeros are the values of an accessor without a buffer view, and the base that sparse
    // entries overwrite.
    std::vector<double> out(a.count * components, 0.0);
    if (a.bufferView >= 0) {
        if (size_t(a.bufferView) >= doc.bufferViews.size()) return std::nullopt;
        const size_t stride = doc.bufferViews[a.bufferView].byteStride;
        size_t step = 0;
        const uint8_t* base = view_bytes(doc, a.bufferView, a.byteOffset, a.count, stride, size * components, step);
        if (!base) return std::nullopt;
        for (size_t e = 0; e < a.count; ++e)
            for (size_t c = 0; c < components; ++c)
                out[e * components + c] = component_value(base + e * step + c * size, a.componentType, norm);
    }
    if (a.sparse.isSparse && a.sparse.count > 0) {
        const size_t count = size_t(a.sparse.count);
        const size_t index_size = component_size(a.sparse.indices.componentType);
        size_t index_step = 0, value_step = 0;
        const uint8_t* indices = view_bytes(doc, a.sparse.indices.bufferView, a.sparse.indices.byteOffset, count,
                                            0, index_size ? index_size : 1, index_step);
        const uint8_t* values = view_bytes(doc, a.sparse.values.bufferView, a.sparse.values.byteOffset, count, 0,
                                           size * components, value_step);
        if (!indices || !values || index_size == 0) return std::nullopt;
        for (size_t k = 0; k < count; ++k) {
            const double target = component_value(indices + k * index_step, a.sparse.indices.componentType, false);
            // The range test is written in the negative so that a NaN, possible if the indices are
            // stored as floats, is skipped too. An index past the end drops that one entry and
            // leaves the rest of the accessor usable.
            if (!(target >= 0 && target < double(a.count))) continue;
            for (size_t c = 0; c < components; ++c)
                out[size_t(target) * components + c] =
                    component_value(values + k * value_step + c * size, a.componentType, norm);
        }
    }
    return out;
}

// Takes the leading components of each element and ignores the others: a VEC4 accessor read as
// vec2 yields x and y, while a VEC2 accessor read as vec3 yields nothing.
template <typename Vec>
std::optional<std::vector<Vec>> read_vectors(const Document& doc, int index, bool normalize = false) {
    size_t components = 0;
    auto flat = read_accessor(doc, index, components, normalize);
    constexpr size_t n = Vec::length();
    if (!flat || components < n) return std::nullopt;
    std::vector<Vec> out(flat->size() / components);
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t c = 0; c < n; ++c) out[i][c] = float((*flat)[i * components + c]);
    return out;
}

// Returns all components in one flat list with no element boundaries, which suits key times and
// morph weights; read_clips works out the grouping of the weights itself.
std::optional<std::vector<float>> read_floats(const Document& doc, int index, bool normalize = false) {
    size_t components = 0;
    auto flat = read_accessor(doc, index, components, normalize);
    if (!flat) return std::nullopt;
    return std::vector<float>(flat->begin(), flat->end());
}

// The -1 for a missing attribute is refused by read_accessor, so a missing attribute and an
// unreadable one look the same to the caller.
int attribute(const tinygltf::Primitive& p, const char* name) {
    const auto found = p.attributes.find(name);
    return found == p.attributes.end() ? -1 : found->second;
}

// A full matrix takes precedence: when one is present, the separate translation, rotation and
// scale are not looked at. Without one, each part that is absent keeps its identity value.
NodeTransform node_transform(const tinygltf::Node& node) {
    NodeTransform t;
    if (node.matrix.size() == 16) {
        glm::mat4 m;
        // glTF and glm both store matrices column by column, so the sixteen numbers are copied
        // straight across.
        for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = float(node.matrix[i]);
        glm::vec3 skew;
        glm::vec4 perspective;
        glm::quat rotation;
        // The decomposition fails for a singular matrix, for example, and may have written some of
        // its outputs by then, so the whole transform goes back to identity. Skew and perspective
        // are dropped because NodeTransform has no place for them.
        if (glm::decompose(m, t.scale, rotation, t.translation, skew, perspective)) t.rotation = rotation;
        else t = NodeTransform{};
        return t;
    }
    if (node.translation.size() == 3)
        t.translation = glm::vec3(node.translation[0], node.translation[1], node.translation[2]);
    // The file gives x, y, z, w, while this glm constructor takes w first.
    if (node.rotation.size() == 4)
        t.rotation = glm::quat(float(node.rotation[3]), float(node.rotation[0]), float(node.rotation[1]),
                               float(node.rotation[2]));
    if (node.scale.size() == 3) t.scale = glm::vec3(node.scale[0], node.scale[1], node.scale[2]);
    return t;
}

// Roots in ascending order, then depth first; each node is reached only through the parent
// it was given, and only once, so a cycle or a child listed twice cannot loop.
std::vector<uint32_t> traversal_order(const std::vector<ModelNode>& nodes,
                                      const std::vector<std::vector<uint32_t>>& children) {
    std::vector<uint32_t> order, stack;
    std::vector<bool> visited(nodes.size(), false);
    // The stack gives back the last entry first: with roots 0 and 3, node 3 and everything below
    // it come out before node 0. Nodes in a cycle with no root above them are not reached and stay
    // out of the order.
    for (uint32_t n = 0; n < nodes.size(); ++n)
        if (!nodes[n].parent) stack.push_back(n);
    while (!stack.empty()) {
        const uint32_t n = stack.back();
        stack.pop_back();
        // A child listed twice by its parent can be on the stack twice, since it is marked only
        // when taken off.
        if (visited[n]) continue;
        visited[n] = true;
        order.push_back(n);
        // Children are pushed after their parent has been output, which puts parents first, as
        // computing node matrices in one pass needs. A node listed by two parents is followed only
        // from the one stored in `parent`.
        for (uint32_t child : children[n])
            if (nodes[child].parent == n && !visited[child]) stack.push_back(child);
    }
    return order;
}

// A texture points to an image through its source. The result is an index into the document's
// images, and it also fits Model::images, because build_model adds one entry per document image in
// the same order.
std::optional<uint32_t> texture_image(const Document& doc, int texture) {
    if (texture < 0 || size_t(texture) >= doc.textures.size()) return std::nullopt;
    const int source = doc.textures[texture].source;
    if (source < 0 || size_t(source) >= doc.images.size()) return std::nullopt;
    return uint32_t(source);
}

std::vector<std::string> target_names(const tinygltf::Mesh& mesh) {
    std::vector<std::string> names;
    if (mesh.extras_json_string.empty()) return names;
    // With exceptions turned off, text that does not parse gives a discarded value. That is not an
    // object, so the mesh simply has no target names.
    const auto extras = nlohmann::json::parse(mesh.extras_json_string, nullptr, false);
    if (!extras.is_object()) return names;
    const auto found = extras.find("targetNames");
    if (found == extras.end() || !found->is_array()) return names;
    // An entry that is not a string still takes its place under a made-up name; skipping it would
    // shift the later names onto the wrong targets.
    for (size_t i = 0; i < found->size(); ++i)
        names.push_back((*found)[i].is_string() ? (*found)[i].get<std::string>() : fmt::format("target{}", i));
    return names;
}

void read_material(const Document& doc, int index, ModelPrimitive& p) {
    if (index < 0 || size_t(index) >= doc.materials.size()) return;  // the glTF default material
    const tinygltf::Material& m = doc.materials[index];
    const auto& pbr = m.pbrMetallicRoughness;
    if (pbr.baseColorFactor.size() == 4)
        p.base_color_factor = glm::vec4(pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2],
                                        pbr.baseColorFactor[3]);
    p.metallic = float(pbr.metallicFactor);
    p.roughness = float(pbr.roughnessFactor);
    p.base_color_texture = texture_image(doc, pbr.baseColorTexture.index);
    p.metallic_roughness_texture = texture_image(doc, pbr.metallicRoughnessTexture.index);
    p.normal_texture = texture_image(doc, m.normalTexture.index);
    p.occlusion_texture = texture_image(doc, m.occlusionTexture.index);
    p.emissive_texture = texture_image(doc, m.emissiveTexture.index);
    // The scale and the strength belong to their textures, so without the texture the neutral
    // value 1 is used.
    p.normal_scale = m.normalTexture.index >= 0 ? float(m.normalTexture.scale) : 1.0f;
    p.occlusion_strength = m.occlusionTexture.index >= 0 ? float(m.occlusionTexture.strength) : 1.0f;
    if (m.emissiveFactor.size() == 3)
        p.emissive_factor = glm::vec3(m.emissiveFactor[0], m.emissiveFactor[1], m.emissiveFactor[2]);
    // Outside MASK mode the cutoff is stored as 0 even if the file gives one, so a cutoff above
    // zero implies a masked material.
    p.alpha_cutoff = m.alphaMode == "MASK" ? float(m.alphaCutoff) : 0.0f;
    p.alpha_blend = m.alphaMode == "BLEND";
}

// Starting from an inverted, infinite box makes the first point set both corners. Until then the
// corners are unusable, which is what `any` is there to tell.
struct Bounds {
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};
    bool any = false;
    void add(glm::vec3 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
        any = true;
    }
};

// The triangles whose three indices all name a vertex; a trailing incomplete group is dropped.
std::vector<uint32_t> valid_triangles(const std::vector<uint32_t>& indices, size_t vertex_count) {
    std::vector<uint32_t> out;
    out.reserve(indices.size());
    // `i + 2 < size` is used instead of `size - 2`, which would wrap around for lists shorter than
    // two. With seven indices, two triangles are looked at and the seventh index is dropped.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        if (indices[i] < vertex_count && indices[i + 1] < vertex_count && indices[i + 2] < vertex_count)
            out.insert(out.end(), indices.begin() + i, indices.begin() + i + 3);
    return out;
}

std::optional<ModelPrimitive> read_primitive(const Document& doc, const tinygltf::Mesh& mesh,
                                             const tinygltf::Primitive& prim, const std::vector<std::string>& names,
                                             uint32_t joint_count, Bounds& bounds) {
    const auto positions = read_vectors<glm::vec3>(doc, attribute(prim, "POSITION"));
    // Without readable positions there is nothing to draw, so the primitive is skipped. The
    // attributes read below are optional: a missing one leaves the Vertex defaults in place.
    if (!positions) return std::nullopt;
    ModelPrimitive p;
    p.vertices.resize(positions->size());
    for (size_t i = 0; i < positions->size(); ++i) {
        // The bounds take positions as they are in the mesh, before any node transform, so
        // Model::size and Model::top are in mesh space as well.
        p.vertices[i].position = (*positions)[i];
        bounds.add((*positions)[i]);
    }
    // A value list may be shorter or longer than the vertex list. Only the common part is copied,
    // so vertices past the end of a short list keep their defaults.
    auto apply = [&](auto values, auto set) {
        if (!values) return;
        for (size_t i = 0; i < std::min(values->size(), p.vertices.size()); ++i) set(p.vertices[i], (*values)[i]);
    };
    apply(read_vectors<glm::vec3>(doc, attribute(prim, "NORMAL")), [](Vertex& v, glm::vec3 n) { v.normal = n; });
    apply(read_vectors<glm::vec2>(doc, attribute(prim, "TEXCOORD_0"), true), [](Vertex& v, glm::vec2 t) { v.uv = t; });
    // Joint indices past the skin's matrices would read outside the joint texture's row.
    const float last_joint = float(joint_count ? joint_count - 1 : 0);
    // With no joints, `last_joint` is 0 and all indices are clamped to joint 0.
    apply(read_vectors<glm::vec4>(doc, attribute(prim, "JOINTS_0")),
          [&](Vertex& v, glm::vec4 j) { v.joints = glm::clamp(j, glm::vec4(0.0f), glm::vec4(last_joint)); });
    apply(read_vectors<glm::vec4>(doc, attribute(prim, "WEIGHTS_0"), true), [](Vertex& v, glm::vec4 w) { v.weights = w; });
    const int color = attribute(prim, "COLOR_0");
    // Three-component colours need their own path because read_vectors refuses to fill a vec4 from
    // them; they get an alpha of 1. A primitive without colours takes the other path, where the
    // index -1 reads as nothing and vertices stay white.
    if (color >= 0 && size_t(color) < doc.accessors.size() && doc.accessors[color].type == TINYGLTF_TYPE_VEC3)
        apply(read_vectors<glm::vec3>(doc, color, true), [](Vertex& v, glm::vec3 c) { v.color = glm::vec4(c, 1.0f); });
    else
        apply(read_vectors<glm::vec4>(doc, color, true), [](Vertex& v, glm::vec4 c) { v.color = c; });

    std::vector<uint32_t> indices;
    if (prim.indices >= 0) {
        // Unreadable indices draw nothing rather than the vertices in file order.
        size_t components = 0;
        // A value that does not fit uint32_t becomes UINT32_MAX, which lies above any vertex count
        // read_accessor lets through. valid_triangles then drops its whole triangle, and the
        // grouping of the other indices by three stays intact.
        if (auto read = read_accessor(doc, prim.indices, components))
            for (double v : *read) indices.push_back(v >= 0 && v < 4294967296.0 ? uint32_t(v) : UINT32_MAX);
    } else {
        indices.resize(p.vertices.size());
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint32_t(i);
    }
    p.indices = valid_triangles(indices, p.vertices.size());

    // A target is added even when it has no readable deltas, so that its position still matches
    // its name and its weight.
    for (size_t t = 0; t < prim.targets.size(); ++t) {
        MorphTarget target{t < names.size() ? names[t] : fmt::format("target{}", t), {}};
        auto find = [&](const char* key) {
            const auto found = prim.targets[t].find(key);
            return found == prim.targets[t].end() ? std::optional<std::vector<glm::vec3>>()
                                                  : read_vectors<glm::vec3>(doc, found->second);
        };
        const auto dp = find("POSITION").value_or(std::vector<glm::vec3>{});
        const auto dn = find("NORMAL").value_or(std::vector<glm::vec3>{});
        // Positions and normals may have different lengths. The longer list decides how far to go,
        // capped at the vertex count, and the shorter one is filled up with zeros in the loop.
        const size_t count = std::min(std::max(dp.size(), dn.size()), p.vertices.size());
        for (size_t k = 0; k < count; ++k) {
            const glm::vec3 a = k < dp.size() ? dp[k] : glm::vec3(0.0f);
            const glm::vec3 b = k < dn.size() ? dn[k] : glm::vec3(0.0f);
            // The test is on squared lengths, so 1e-10 stands for a move of 1e-5. A move of 0.001
            // squares to 1e-6 and is kept, one of 0.000001 squares to 1e-12 and is not. A vertex
            // is stored when either its position or its normal changes.
            if (glm::dot(a, a) > 1e-10f || glm::dot(b, b) > 1e-10f) target.deltas.push_back({uint32_t(k), a, b});
        }
        p.morph_targets.push_back(std::move(target));
    }
    p.weights.assign(mesh.weights.begin(), mesh.weights.end());
    // Each target needs a default weight, so a short or missing list in the mesh is filled up with
    // zeros.
    if (p.weights.size() < p.morph_targets.size()) p.weights.resize(p.morph_targets.size(), 0.0f);
    read_material(doc, prim.material, p);
    return p;
}

// Every image gives a result, even one that could not be used, because the materials refer to
// images by position in the list.
ModelImage convert_image(const tinygltf::Image& image) {
    ModelImage out;
    out.width = uint32_t(std::max(0, image.width));
    out.height = uint32_t(std::max(0, image.height));
    const size_t pixels = size_t(out.width) * out.height;
    const int channels = image.component;
    const bool eight_bit = image.bits == 8 && image.pixel_type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    // An undecoded image has no pixel bytes and therefore fails the size test. It becomes opaque
    // white at its stated size; if its size is unset or negative, both the size and the pixel list
    // end up empty.
    if (!eight_bit || channels < 1 || channels > 4 || image.image.size() < pixels * size_t(channels)) {
        out.pixels.assign(pixels * 4, 255);
        return out;
    }
    out.pixels.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* in = image.image.data() + i * channels;
        uint8_t* px = out.pixels.data() + i * 4;
        switch (channels) {
        case 1: px[0] = px[1] = px[2] = in[0]; px[3] = 255; break;
        case 2: px[0] = in[0]; px[1] = in[1]; px[2] = 0; px[3] = 255; break;
        case 3: px[0] = in[0]; px[1] = in[1]; px[2] = in[2]; px[3] = 255; break;
        default: std::copy(in, in + 4, px); break;
        }
    }
    return out;
}

// Only the key values between the in- and out-tangents of a cubic spline are kept.
template <typename T>
std::vector<T> spline_values(std::vector<T> values, bool cubic) {
    // A cubic spline stores an in-tangent, a value and an out-tangent for each key. Of six entries
    // for two keys, numbers 1 and 4 are kept, which leaves one value per key time, as sampling
    // expects.
    if (!cubic) return values;
    std::vector<T> kept;
    for (size_t i = 1; i < values.size(); i += 3) kept.push_back(values[i]);
    return kept;
}

std::vector<AnimationClip> read_clips(const Document& doc) {
    std::vector<AnimationClip> clips;
    for (size_t i = 0; i < doc.animations.size(); ++i) {
        const tinygltf::Animation& anim = doc.animations[i];
        AnimationClip clip;
        // tinygltf leaves a missing name empty, so a present empty name reads as none.
        clip.name = anim.name.empty() ? fmt::format("clip{}", i) : anim.name;
        for (const tinygltf::AnimationChannel& ch : anim.channels) {
            if (ch.sampler < 0 || size_t(ch.sampler) >= anim.samplers.size()) continue;
            const tinygltf::AnimationSampler& sampler = anim.samplers[ch.sampler];
            auto times = read_floats(doc, sampler.input);
            if (!times) continue;
            // The duration is taken before the target is checked, so a channel whose node or
            // values turn out to be unusable still counts towards the clip's length.
            if (!times->empty() && !std::isnan(times->back())) clip.duration = std::max(clip.duration, times->back());
            if (ch.target_node < 0 || size_t(ch.target_node) >= doc.nodes.size()) continue;
            const bool cubic = sampler.interpolation == "CUBICSPLINE";
            ClipChannel out{std::move(*times), TranslationKeys{}, uint32_t(ch.target_node),
                            sampler.interpolation == "STEP"};
            if (ch.target_path == "translation" || ch.target_path == "scale") {
                auto values = read_vectors<glm::vec3>(doc, sampler.output);
                if (!values) continue;
                auto kept = spline_values(std::move(*values), cubic);
                if (ch.target_path == "translation") out.values = TranslationKeys{std::move(kept)};
                else out.values = ScaleKeys{std::move(kept)};
            } else if (ch.target_path == "rotation") {
                // Rotations may be stored as normalised integers, so integer components are scaled
                // to the range -1 to 1; floats pass unchanged.
                auto values = read_vectors<glm::vec4>(doc, sampler.output, true);
                if (!values) continue;
                std::vector<glm::quat> quats;
                for (const glm::vec4& v : spline_values(std::move(*values), cubic))
                    quats.emplace_back(v.w, v.x, v.y, v.z);
                out.values = RotationKeys{std::move(quats)};
            } else if (ch.target_path == "weights") {
                auto values = read_floats(doc, sampler.output, true);
                if (!values) continue;
                const size_t n = out.times.size(), m = values->size(), k = cubic ? 3 * n : n;
                // At least one weight per key is required, which also rules out the division by
                // zero below. `k` counts the groups in the list: one per key, or three per key for
                // a cubic spline.
                if (n == 0 || m == 0 || m < k) continue;
                // Eight values for four linear keys make two weights per key. Values left over by
                // the division are not used by sample_clip_weights.
                WeightKeys keys{{}, uint32_t(m / k)};
                if (cubic) {
                    for (size_t key = 0; key < n; ++key) {
                        // Each cubic key holds three groups of `per_key` numbers, the middle one
                        // being its weights. With two weights per key, key 0 starts at 1 * 2 = 2
                        // and key 1 at 4 * 2 = 8. This is why spline_values, which steps over
                        // single entries, is not used here.
                        const size_t start = (3 * key + 1) * keys.per_key;
                        keys.weights.insert(keys.weights.end(), values->begin() + start,
                                            values->begin() + start + keys.per_key);
                    }
                } else {
                    keys.weights = std::move(*values);
                }
                out.values = std::move(keys);
            } else {
                continue;
            }
            clip.channels.push_back(std::move(out));
        }
        clips.push_back(std::move(clip));
    }
    return clips;
}

// Nodes keep their numbers from the document, so the node references in the skin, the clips and
// the primitives can be copied without translation. The skin has to be read before the meshes,
// because its joint count limits the joint indices of the vertices.
base::Result<Model> build_model(const Document& doc) {
    Model model;
    const size_t node_count = doc.nodes.size();
    std::vector<std::vector<uint32_t>> children(node_count);
    for (const tinygltf::Node& node : doc.nodes) model.nodes.push_back({std::nullopt, node_transform(node), node.name});
    for (uint32_t n = 0; n < node_count; ++n)
        for (int child : doc.nodes[n].children) {
            if (child < 0 || size_t(child) >= node_count) continue;  // names no node: dropped
            // When several nodes list the same child, the last one wins. If nodes 0 and 1 both
            // list node 2, its parent is 1, and traversal_order ignores the entry it still has
            // under node 0.
            model.nodes[child].parent = n;
            children[n].push_back(uint32_t(child));
        }
    model.order = traversal_order(model.nodes, children);

    uint32_t joint_count = 0;
    if (!doc.skins.empty()) {
        // The Model has room for a single skin, and the document's first one fills it.
        const tinygltf::Skin& skin = doc.skins[0];
        ModelSkin out;
        // A joint that names no node ends the list, so the later joints keep their indices.
        for (int joint : skin.joints) {
            if (joint < 0 || size_t(joint) >= node_count) break;
            out.joints.push_back(uint32_t(joint));
        }
        size_t components = 0;
        auto matrices = skin.inverseBindMatrices >= 0 ? read_accessor(doc, skin.inverseBindMatrices, components)
                                                      : std::nullopt;
        // Matrices that are missing, unreadable or not 4x4 are replaced by identities, one per
        // joint, so the skin can still be posed.
        if (matrices && components == 16) {
            for (size_t i = 0; i + 16 <= matrices->size(); i += 16) {
                glm::mat4 m;
                for (int k = 0; k < 16; ++k) glm::value_ptr(m)[k] = float((*matrices)[i + k]);
                out.inverse_bind.push_back(m);
            }
        } else {
            out.inverse_bind.assign(out.joints.size(), glm::mat4(1.0f));
        }
        // A joint needs both its node and its inverse bind matrix, so the shorter list decides.
        // With 30 joints and 28 matrices, vertices may refer to joints 0 to 27.
        joint_count = uint32_t(std::min(out.joints.size(), out.inverse_bind.size()));
        model.skin = std::move(out);
    }

    Bounds bounds;
    for (uint32_t n = 0; n < node_count; ++n) {
        const tinygltf::Node& node = doc.nodes[n];
        if (node.mesh < 0 || size_t(node.mesh) >= doc.meshes.size()) continue;
        const tinygltf::Mesh& mesh = doc.meshes[node.mesh];
        const auto names = target_names(mesh);
        const bool skinned = node.skin >= 0 && size_t(node.skin) < doc.skins.size();
        // A mesh used by two nodes is read twice, which gives each node its own primitives.
        for (const tinygltf::Primitive& prim : mesh.primitives) {
            auto p = read_primitive(doc, mesh, prim, names, joint_count, bounds);
            if (!p) continue;
            p->node = n;
            p->skinned = skinned;
            model.primitives.push_back(std::move(*p));
        }
    }
    model.clips = read_clips(doc);
    for (const tinygltf::Image& image : doc.images) model.images.push_back(convert_image(image));
    // With no positions at all, size and top keep their default of 1 instead of taking infinite
    // values. For corners (-1, 0, -2) and (1, 3, 2) the extents are 2, 3 and 4, so size is 4 and
    // top is 3.
    if (bounds.any) {
        const glm::vec3 extent = bounds.max - bounds.min;
        model.size = std::max({extent.x, extent.y, extent.z});
        model.top = bounds.max.y;
    }
    return model;
}

// What tinygltf reads beyond the file itself goes through here: external buffers and images
// only as regular files inside the root after links, within the size limit, and images only
// when their pixels fit. The first refusal is kept, since tinygltf words its own errors.
struct Reading {
    std::filesystem::path folder;     // the model's folder, to name external files by
    std::filesystem::path real_root;  // where external files must really lie
    std::string refusal;

    // Returns false so that a callback can record its reason and report failure in one statement.
    // A later refusal appends the first reason to `err`, not its own.
    bool refuse(std::string text, std::string* err) {
        if (refusal.empty()) refusal = std::move(text);
        if (err) *err += refusal;
        return false;
    }
};

bool external_exists(const std::string& path, void*) {
    // A stat, not an open: an open of a FIFO would wait for a writer.
    std::error_code error;
    return std::filesystem::exists(base::path_from_utf8(path), error);
}

// tinygltf asks for paths to be expanded before use; returning them unchanged keeps characters
// such as ~ literal.
std::string external_path(const std::string& path, void*) { return path; }

bool read_external(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    Reading& reading = *static_cast<Reading*>(user);
    const std::filesystem::path file = base::path_from_utf8(path);
    // The path relative to the model's folder is for messages only; no decision rests on it. It is
    // empty when no relative path can be formed, and then the full one is shown.
    const std::filesystem::path relative = file.lexically_normal().lexically_relative(reading.folder);
    const std::string name = show(relative.empty() ? file : relative);
    std::error_code error;
    // canonical follows links, so a link inside the folder that points elsewhere is judged by its
    // target. A path it cannot resolve is refused with the same message as one outside the root.
    const std::filesystem::path real = std::filesystem::canonical(file, error);
    if (error || !base::path_within(reading.real_root, real))
        return reading.refuse(fmt::format("asset path {} escapes the mods directory", name), err);
    // The resolved path is the one opened, so the file read is the one that was just checked.
    const auto bytes = base::read_file(real, Model::kMaxFileBytes);
    if (!bytes) return reading.refuse(fmt::format("reading {}: {}", name, bytes.error()), err);
    out->assign(bytes->begin(), bytes->end());
    return true;
}

// Images are decoded here, with their own channels, and only after their header's size is
// checked. Images of other than 8 bits a channel are left undecoded: they are drawn white.
bool load_image(tinygltf::Image* image, int index, std::string* err, std::string*, int, int,
                const unsigned char* bytes, int size, void* user) {
    Reading& reading = *static_cast<Reading*>(user);
    int w = 0, h = 0, channels = 0;
    // This reads the header without decoding the pixels, so the size limits below apply before any
    // memory is spent on them.
    if (!stbi_info_from_memory(bytes, size, &w, &h, &channels))
        return reading.refuse(fmt::format("image {}: {}", index, stbi_failure_reason()), err);
    if (w > Model::kMaxImageSide || h > Model::kMaxImageSide)
        return reading.refuse(fmt::format("image {} is {}x{} pixels, more than the {} a side that textures take", index,
                                          w, h, Model::kMaxImageSide),
                              err);
    // Decoded, then widened to RGBA: more than twice the pixels for a moment.
    if (!rune::memory::fits(uint64_t(w) * uint64_t(h) * 8)) return reading.refuse(rune::memory::limit_message(), err);
    // These are set before the test for 16 bits because convert_image needs them to make a white
    // image of the right size for one left undecoded.
    image->width = w;
    image->height = h;
    image->component = channels;
    if (stbi_is_16_bit_from_memory(bytes, size)) {
        image->bits = 16;
        image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        return true;
    }
    // Asking for 0 channels keeps the image's own count, which convert_image widens to RGBA later.
    // The unique_ptr frees the buffer even if the copy below throws.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(bytes, size, &w, &h, &channels, 0),
                                                     &stbi_image_free);
    if (!pixels) return reading.refuse(fmt::format("image {}: {}", index, stbi_failure_reason()), err);
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image.assign(pixels.get(), pixels.get() + size_t(w) * size_t(h) * size_t(channels));
    return true;
}

}  // namespace

// Images count at their widened size of four bytes a pixel, so a 1024 x 1024 image adds 4 MiB.
// List sizes are summed, not capacities, and nodes, clips and the skin are left out.
std::size_t Model::byte_size() const {
    std::size_t bytes = 0;
    for (const ModelPrimitive& p : primitives) {
        bytes += p.vertices.size() * sizeof(Vertex) + p.indices.size() * sizeof(uint32_t);
        for (const MorphTarget& target : p.morph_targets) bytes += target.deltas.size() * sizeof(MorphDelta);
    }
    for (const ModelImage& image : images) bytes += image.pixels.size();
    return bytes;
}

base::Result<Model> Model::load_gltf(const std::filesystem::path& path, const std::filesystem::path& root) {
    const auto bytes = base::read_file(path, kMaxFileBytes);
    if (!bytes) return base::fail(fmt::format("reading {}: {}", show(path), bytes.error()));
    const std::string_view json_text = TRY(json_text_of(path, *bytes));
    // tinygltf converts `extras` and `extensions` recursively: a deep enough file would end the
    // thread's stack, so the nesting is measured before anything parses it.
    if (const std::size_t depth = base::json_nesting_depth(json_text); depth > kMaxJsonDepth)
        return base::fail(fmt::format("loading {}: its JSON nests {} levels deep, more than the {} a model may",
                                      show(path), depth, kMaxJsonDepth));
    TRY_VOID(check_external_uris(json_text, path));

    // A bare file name has no parent, and canonical would fail on an empty path, so the current
    // directory is named instead.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code error;
    Reading reading{folder.lexically_normal(), std::filesystem::canonical(root.empty() ? folder : root, error), {}};
    // The error comes from the canonical call in the initialiser above. It has to be checked
    // before loading, since without a real root read_external has nothing to compare with.
    if (error) return base::fail(fmt::format("reading {}: {}", show(path), error.message()));
    Document doc;
    std::string err, warn;
    bool ok = false;
    // An exception from tinygltf or from a callback leaves `ok` false, so it ends as an ordinary
    // failure below.
    try {
        tinygltf::TinyGLTF loader;
        // Both callbacks receive `reading` by pointer, so it must stay in place until loading
        // ends. The null entry is the file writer, which loading does not use.
        loader.SetFsCallbacks({external_exists, external_path, read_external, nullptr, &reading});
        loader.SetImageLoader(load_image, &reading);
        // Without this the `extras` text is not stored, and target_names would find no morph
        // target names.
        loader.SetStoreOriginalJSONForExtrasAndExtensions(true);
        const std::string base_dir = base::path_to_utf8(path.parent_path());
        const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
        // The content decides here, while json_text_of went by the extension. They cannot part
        // ways: a container named .gltf has already failed to parse as JSON, and plain JSON under
        // another extension has failed the container test. The casts to unsigned hold because
        // read_file was limited to 256 MiB.
        ok = is_glb(*bytes) ? loader.LoadBinaryFromMemory(&doc, &err, &warn, data, unsigned(bytes->size()), base_dir)
                            : loader.LoadASCIIFromString(&doc, &err, &warn, bytes->data(), unsigned(bytes->size()),
                                                         base_dir);
    } catch (const std::exception& e) {
        err = e.what();
    }
    // tinygltf only warns about an image file it could not read and loads the model without it,
    // so a refused image file fails the model here, as a refused buffer does.
    if (!reading.refusal.empty()) return base::fail(fmt::format("loading {}: {}", show(path), reading.refusal));
    if (!ok) return base::fail(fmt::format("loading {}: {}", show(path), base::trim_ascii(err)));
    return build_model(doc);
}

}  // namespace engine::core
