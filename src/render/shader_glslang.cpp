// The GLSL front end: glslang for parsing and SPIR-V generation, SPIRV-Tools for validation.
#include <fmt/format.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>

#include <charconv>

#include "base/text.h"
#include "render/shader_translator.h"

namespace render::shader {
namespace {

// The local static makes glslang's process-wide setup run once, on the first compile, even if
// several threads arrive together. Its destructor runs the matching shutdown at program exit.
void initialise_glslang() {
    struct Process {
        Process() { glslang::InitializeProcess(); }
        ~Process() { glslang::FinalizeProcess(); }
    };
    static Process process;
}

// One message per "ERROR: <source>:<line>: <text>" line of glslang's log, mapped to the
// author's line; the closing count of errors and the stop notice are not errors of their own.
std::string mapped_log(std::string_view log, std::span<const uint32_t> line_map) {
    std::vector<std::string> messages;
    for (std::string_view line : base::split(log, '\n')) {
        if (!line.starts_with("ERROR: ")) continue;
        // Drops the 7 characters of "ERROR: " so that the first colon found next is the one after
        // the source number.
        line.remove_prefix(7);
        uint32_t at_line = 0;
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second != std::string_view::npos) {
            const std::string_view number = line.substr(first + 1, second - first - 1);
            uint32_t parsed = 0;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
            if (error == std::errc() && end == number.data() + number.size() && first > 0) {
                at_line = parsed;
                line.remove_prefix(second + 1);
            }
        }
        const std::string_view text = base::trim_ascii(line);
        if (at_line == 0 && text.ends_with("compilation errors.  No code generated.")) continue;
        // Follows the first fatal error; it says nothing about the author's code.
        if (text == "'' : compilation terminated") continue;
        messages.push_back(map_error_line(at_line, text, line_map));
    }
    // A log without a usable ERROR line is reported whole, so the failure still carries what
    // glslang said.
    if (messages.empty()) messages.push_back(map_error_line(0, base::trim_ascii(log), line_map));
    std::string out;
    for (size_t i = 0; i < messages.size(); ++i) out += (i ? "\n" : "") + messages[i];
    return out;
}

}  // namespace

std::string map_error_line(uint32_t rewritten_line, std::string_view message, std::span<const uint32_t> line_map) {
    const size_t index = rewritten_line == 0 ? 0 : rewritten_line - 1;
    if (index < line_map.size()) return fmt::format("line {}: {}", line_map[index], message);
    return std::string(message);
}

// Parses, links, generates SPIR-V and validates it, stopping at the first step that fails. The
// text must already be Vulkan GLSL, as rewrite_stage writes it, and `line_map` must belong to that
// same text.
base::Result<std::vector<uint32_t>> glsl_to_spirv(std::string_view text, Stage stage,
                                                  std::span<const uint32_t> line_map) {
    initialise_glslang();
    const EShLanguage language = stage == Stage::Vertex ? EShLangVertex : EShLangFragment;
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
    glslang::TShader shader(language);
    const char* source = text.data();
    const int length = static_cast<int>(text.size());
    // The length is passed because a string_view need not end in a null. glslang keeps these
    // pointers, so `source` and `length` must live until parse returns.
    shader.setStringsWithLengths(&source, &length, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEntryPoint("main");
    if (!shader.parse(GetDefaultResources(), 450, false, messages))
        return base::fail(mapped_log(shader.getInfoLog(), line_map));

    // Declared after the shader so that it is destroyed first; glslang requires a program to go
    // before the shaders linked into it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) return base::fail(mapped_log(program.getInfoLog(), line_map));

    std::vector<uint32_t> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &options);
    // GlslangToSpv has no return value, so an empty word list is the sign of failure.
    if (spirv.empty()) return base::fail(map_error_line(0, base::trim_ascii(logger.getAllMessages()), line_map));

    // Every check on: what reaches the driver has passed the validator.
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string problem;
    tools.SetMessageConsumer([&](spv_message_level_t level, const char*, const spv_position_t&, const char* message) {
        // Lower levels are more severe, so this accepts errors and worse but not warnings. The
        // first one is kept, since later ones may only follow from it.
        if (problem.empty() && level <= SPV_MSG_ERROR) problem = message;
    });
    if (!tools.Validate(spirv)) {
        if (problem.empty()) problem = "the compiled shader is not valid SPIR-V";
        return base::fail(map_error_line(0, problem, line_map));
    }
    return spirv;
}

}  // namespace render::shader
