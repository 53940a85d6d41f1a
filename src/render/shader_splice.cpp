// The surface splice: a mod's `displace` or `surface` function inside the default shaders.
#include <fmt/format.h>

#include "base/text.h"
#include "render/builtin_shaders.h"
#include "render/shader.h"

namespace render::shader {
namespace {

// Builds a complete stage by text substitution in a built-in default shader. A source with its own
// main, or without its stage's hook, passes through unchanged; otherwise its uniform lines go
// below the version line, its other lines go above main, and main is patched to call the hook. The
// constants here are anchors and replacement text, and the anchors must match the built-in shaders
// character for character: a step whose anchor is not found is skipped without an error.
constexpr std::string_view kVersion = "#version 330 core";
constexpr std::string_view kMain = "void main()";

constexpr std::string_view kVertexRecord =
    "\nstruct Vertex {\n    vec3 world_pos;\n    vec3 normal;\n    vec2 uv;\n    vec4 color;\n};\n";
constexpr std::string_view kSurfaceRecord =
    "\nstruct Surface {\n    vec3 albedo;\n    float alpha;\n    vec3 normal;\n    float metallic;\n"
    "    float roughness;\n    float ao;\n    vec3 emissive;\n    vec3 world_pos;\n    vec2 uv;\n"
    "    vec4 vertex_color;\n};\n";

constexpr std::string_view kOutputsStart = "    v_world = world.xyz;";
constexpr std::string_view kOutputsEnd = "    gl_Position = u_view_proj * world;";
// Refers to `world`, `m` and `tint`, so the default main must have them in scope at this point.
// The position is computed from the record after the call, so a change displace() makes to
// world_pos moves the vertex as well as v_world.
constexpr std::string_view kDisplaceBlock = R"(    Vertex _v;
    _v.world_pos = world.xyz;
    _v.normal = mat3(m) * a_normal;
    _v.uv = a_uv;
    _v.color = a_color * tint;
    displace(_v);
    v_world = _v.world_pos;
    v_normal = _v.normal;
    v_uv = _v.uv;
    v_color = _v.color;
    gl_Position = u_view_proj * vec4(_v.world_pos, 1.0);)";

constexpr std::string_view kViewVector = "    vec3 v = normalize(u_camera_pos - v_world);";
// Goes in ahead of the view vector, so the code after it sees the values surface() left. Results
// out of range are pulled back: a roughness of 0 becomes 0.04, a metallic of 1.5 becomes 1.0. It
// declares `emissive` itself, hence the cut of the default's emissive code.
constexpr std::string_view kSurfaceBlock = R"(    vec3 _emissive_map = srgb_to_linear(texture(u_emissive_tex, v_uv).rgb);
    vec3 _emissive = u_emissive.xyz * (u_has_emissive_tex ? _emissive_map : vec3(1.0));
    Surface _s;
    _s.albedo = base.rgb;
    _s.alpha = base.a;
    _s.normal = n;
    _s.metallic = metallic;
    _s.roughness = roughness;
    _s.ao = ao;
    _s.emissive = _emissive;
    _s.world_pos = v_world;
    _s.uv = v_uv;
    _s.vertex_color = v_color;
    surface(_s);
    base = vec4(_s.albedo, _s.alpha);
    n = normalize(_s.normal);
    metallic = clamp(_s.metallic, 0.0, 1.0);
    roughness = clamp(_s.roughness, 0.04, 1.0);
    ao = clamp(_s.ao, 0.0, 1.0);
    vec3 emissive = _s.emissive;
)";
constexpr std::string_view kEmissiveStart = "    // Emissive contribution.";
constexpr std::string_view kEmissiveEnd = "emissive_map : vec3(1.0));";
constexpr std::string_view kEmissiveDone = "    // Emissive already computed and passed through surface().";

void replace_first(std::string& text, std::string_view what, std::string_view with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
}

// Replaces the text from `start` through the end of `end` (the first `end` after `start`).
void replace_span(std::string& text, std::string_view start, std::string_view end, std::string_view with) {
    const size_t from = text.find(start);
    if (from == std::string::npos) return;
    const size_t to = text.find(end, from);
    if (to == std::string::npos) return;
    // The end anchor goes too: with `from` 10, `to` 40 and an end of 5 characters, 35 characters
    // are replaced.
    text.replace(from, to + end.size() - from, with);
}

}  // namespace

std::string assemble_surface_shader(std::string_view source, Stage stage) {
    if (source.find("void main") != std::string_view::npos) return std::string(source);
    auto lines = base::split(source, '\n');
    if (!lines.empty() && lines.back().empty() && source.ends_with('\n')) lines.pop_back();
    std::string uniforms, body;
    for (std::string_view line : lines) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A blank line gives npos, which min turns into the line's length, so substr yields an
        // empty view instead of throwing.
        const std::string_view text = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (text.starts_with("#version")) continue;
        std::string& to = text.starts_with("uniform ") ? uniforms : body;
        to += line;
        to += '\n';
    }
    const bool vertex = stage == Stage::Vertex;
    if (body.find(vertex ? "displace(" : "surface(") == std::string::npos) return std::string(source);

    std::string out = vertex ? builtin_shaders::default_vertex() : builtin_shaders::pbr_fragment();
    replace_first(out, kVersion, fmt::format("{}\n{}", kVersion, uniforms));
    // GLSL needs declarations before use: the record precedes the mod's function, which precedes
    // main.
    replace_first(out, kMain, fmt::format("{}{}\n\n{}", vertex ? kVertexRecord : kSurfaceRecord, body, kMain));
    if (vertex) {
        replace_span(out, kOutputsStart, kOutputsEnd, kDisplaceBlock);
    } else {
        const size_t at = out.find(kViewVector);
        if (at != std::string::npos) out.insert(at, kSurfaceBlock);
        replace_span(out, kEmissiveStart, kEmissiveEnd, kEmissiveDone);
    }
    return out;
}

}  // namespace render::shader
