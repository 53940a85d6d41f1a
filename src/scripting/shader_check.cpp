#include "scripting/shader_check.h"

#include <fmt/format.h>

#include <charconv>

#include "engine/world/api/input.h"
#include "render/builtin_shaders.h"
#include "render/shader.h"

namespace scripting {
namespace {

// The digits right after the first "line "; 0 when there are none or they pass 64 bits.
int64_t line_in(std::string_view error) {
    const size_t at = error.find("line ");
    if (at == std::string_view::npos) return 0;
    const std::string_view rest = error.substr(at + 5);
    // from_chars would also take a minus sign, which is no digit.
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') return 0;
    int64_t line = 0;
    if (std::from_chars(rest.data(), rest.data() + rest.size(), line).ec != std::errc()) return 0;
    return line;
}

}  // namespace

base::Result<std::optional<CheckIssue>> check_shader(std::string_view stage, std::string_view source) {
    const bool vertex = stage == "vert" || stage == "vertex";
    if (!vertex && stage != "frag" && stage != "fragment")
        return base::fail(fmt::format("stage is \"vert\" or \"frag\", not {}", engine::world::api::quoted_name(stage)));
    // SPIR-V is where every back end starts, so its front end and validation decide for all.
    const auto compiled = vertex ? render::shader::compile_program(source, render::builtin_shaders::pbr_fragment(),
                                                                   render::ShaderBackend::Spirv)
                                 : render::shader::compile_program(render::builtin_shaders::default_vertex(), source,
                                                                   render::ShaderBackend::Spirv);
    if (compiled) return std::nullopt;
    return CheckIssue{line_in(compiled.error()), compiled.error()};
}

}  // namespace scripting
