#pragma once
// Line-based rewrite of one stage from the system's GLSL dialect into GLSL 450 for explicit
// bindings: plain uniforms gathered into one std140 block, each sampler2D split into a texture
// and a sampler, and a location on every interface variable. The line map follows every
// rewritten line back to the author's line, so later errors can name it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "render/shader.h"

namespace render::shader {

struct TopLevelLine {
    size_t number;     // 0-based
    std::string text;  // with comments removed
};

struct InterfaceDecl {
    std::string qualifiers;  // words before the direction, joined by single blanks
    std::string direction;   // "in" or "out"
    std::string type;
    std::string name;
    std::string array_suffix;  // from the first "[" on
    std::optional<uint32_t> location;
};

struct RewrittenStage {
    std::string text;
    std::vector<uint32_t> line_map;  // per rewritten line, the 1-based source line
    std::vector<std::string> samplers;
};

// Lines at brace depth 0, comments removed.
std::vector<TopLevelLine> top_level_lines(std::string_view source);

std::optional<InterfaceDecl> parse_interface_decl(std::string_view line);

base::Result<RewrittenStage> rewrite_stage(std::string_view source, Stage stage, const VaryingLocations& varyings);

// The source split at every "\n" (a source ending in "\n" has an empty last line).
std::vector<std::string_view> source_lines(std::string_view source);

// Texture and sampler set, uniform block set.
uint32_t sampler_set(Stage stage);
uint32_t uniform_set(Stage stage);

}  // namespace render::shader
