/*
 * Ties a uniquely named folder under the system's temporary directory to one object's lifetime,
 * with reads and writes taking paths relative to it.
 */
#pragma once
// A fresh folder for one test, removed afterwards.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/files.h"

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvic-test-XXXXXX").string();
        // mkdtemp fills in the X characters within `pattern` itself, hence the mutable string.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // With an error_code, a failed removal does not throw from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

    void write(std::string_view rel, std::string_view content) const {
        (void)base::write_file_creating_folders(path_ / rel, content);
    }
    std::string read(std::string_view rel) const { return base::read_file(path_ / rel).value_or("<missing>"); }

private:
    std::filesystem::path path_;
};
