/*
 * Checks SPIR-V by writing it to a temporary file, running the spirv-val command on it and
 * returning the printed text, and compiles GLSL into words that tests can use as input.
 */
#include "spirv_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "render/shader_translator.h"

namespace render_test {

std::string spirv_val(std::span<const uint8_t> code) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto path = dir / ("render_tests_" + std::to_string(getpid()) + ".spv");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // spirv-val opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(code.data()), code.size());
    const std::string command = "spirv-val --target-env vulkan1.0 " + path.string() + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    std::filesystem::remove(path);
    // Empty text means valid, so a failure that printed nothing gets a message of its own.
    return status == 0 ? std::string() : (output.empty() ? "spirv-val failed to run" : output);
}

std::string spirv_val_words(std::span<const uint32_t> words) {
    return spirv_val({reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4});
}

std::vector<uint32_t> compile_glsl450(const std::string& source, bool fragment) {
    const std::vector<uint32_t> no_map;
    auto words = render::shader::glsl_to_spirv(source, fragment ? render::shader::Stage::Fragment
                                                                 : render::shader::Stage::Vertex,
                                               no_map);
    EXPECT_TRUE(words.has_value()) << words.error();
    return words.value_or(std::vector<uint32_t>{});
}

}  // namespace render_test
