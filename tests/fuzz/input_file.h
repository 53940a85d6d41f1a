#pragma once
// For readers that take a path: the fuzz input written to a file of a folder of its own, made
// once per run in the temporary directory and removed at exit.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::filesystem::path& scratch_folder() {
    // Never destroyed: the handler that removes it runs at exit.
    static const std::filesystem::path& folder = *new std::filesystem::path([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvic-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_folder(), ignored);
        });
        return pattern;
    }());
    return folder;
}

// `name` inside the scratch folder (or a folder below it) holding exactly `bytes`.
inline std::filesystem::path input_file(const std::filesystem::path& name, std::string_view bytes) {
    const std::filesystem::path path = scratch_folder() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) std::abort();
    return path;
}

}  // namespace fuzz
