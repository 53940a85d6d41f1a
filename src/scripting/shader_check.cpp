#include "scripting/shader_check.h"

#include <fmt/format.h>

#include <charconv>

#include "render/builtin_shaders.h"
#include "render/shader.h"

namespace scripting {
namespace {

int64_t line_in(std::string_view error) {
    const size_t at = error.find("line ");
    if (at == std::string_view::npos) return 0;
    const std::string_view rest = error.substr(at + 5);
    int64_t line = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), line);
    return line;
}

}  // namespace

base::Result<std::optional<CheckIssue>> check_shader(std::string_view stage, std::string_view source) {
    const bool vertex = stage == "vert" || stage == "vertex";
    if (!vertex && stage != "frag" && stage != "fragment")
        return base::fail(fmt::format("stage is \"vert\" or \"frag\", not {}", stage));
    // SPIR-V is where every back end starts, so its front end and validation decide for all.
    const auto compiled = vertex ? render::shader::compile_program(source, render::builtin_shaders::pbr_fragment(),
                                                                   render::ShaderBackend::Spirv)
                                 : render::shader::compile_program(render::builtin_shaders::default_vertex(), source,
                                                                   render::ShaderBackend::Spirv);
    if (compiled) return std::nullopt;
    return CheckIssue{line_in(compiled.error()), compiled.error()};
}

}  // namespace scripting
