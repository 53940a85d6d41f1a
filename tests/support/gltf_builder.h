#pragma once
// Writes small glTF and GLB files for the model tests: one buffer, embedded or beside the file.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace render_test {

class GltfBuilder {
public:
    GltfBuilder();

    // Appends values as one accessor of `type` ("SCALAR", "VEC3", ...); returns its index.
    int floats(const std::vector<float>& values, const char* type);
    int u16(const std::vector<uint16_t>& values, const char* type);
    int u8(const std::vector<uint8_t>& values, const char* type, bool normalized = false);

    int node(nlohmann::json node);
    int mesh(nlohmann::json mesh);

    nlohmann::json json;

    // The buffer embedded as a data URI.
    std::filesystem::path write_gltf(const std::filesystem::path& dir, const std::string& name) const;
    // The buffer in its own file at `buffer_path` (relative to `dir`), named by `uri`.
    std::filesystem::path write_gltf_beside(const std::filesystem::path& dir, const std::string& name,
                                            const std::filesystem::path& buffer_path, const std::string& uri) const;
    std::filesystem::path write_glb(const std::filesystem::path& dir, const std::string& name) const;

private:
    int add(const void* data, size_t bytes, int component_type, size_t count, const char* type, bool normalized);
    nlohmann::json finished(bool embed) const;
    std::vector<uint8_t> buffer_;
};

// A cube around the origin, without bones or clips: by default size 2, top 1.
void write_box(const std::filesystem::path& folder, const std::string& name, float side = 2);
// A triangle skinned to two joints ("Hips", "Spine") with one clip per (name, seconds), each
// turning "Hips" over its length.
void write_rig(const std::filesystem::path& folder, const std::string& name,
               const std::vector<std::pair<std::string, float>>& clips);

std::string base64(const std::vector<uint8_t>& bytes);

// A fresh folder for one test's files.
std::filesystem::path test_folder();

}  // namespace render_test
