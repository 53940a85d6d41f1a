#pragma once
// Where this run keeps its files: the mods folder, the saves folder and the log file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct DataDirs {
    std::filesystem::path mods;
    std::filesystem::path saves;
    std::filesystem::path log_file;
    // The built-in mods beside the executable, run in place for a mods folder given as the
    // argument that has no home experience of its own; nothing is copied into that folder.
    std::optional<std::filesystem::path> builtin;
    // The built-in mods that data-folder mode merges into `mods` (install_builtin).
    std::optional<std::filesystem::path> to_install;

    // The file whose lock tells that an app runs on this data folder, beside the log.
    std::filesystem::path lock_file() const { return log_file.parent_path() / "morvic.instance.lock"; }

    // Decides the folders for this process (arguments, program path, environment), offering
    // every argument as a join link; changes no file. Never fails and logs nothing: the log has
    // no file yet.
    static DataDirs locate(const std::vector<std::string>& args);
    // locate, then install_builtin.
    static DataDirs resolve(const std::vector<std::string>& args);
    // Merges `to_install` into `mods`, once the folder is this process's to change.
    void install_builtin() const;

    // Appends the relative path (with `prefix` in front) of every file under `folder`.
    static void list_files(const std::filesystem::path& folder, const std::string& prefix,
                           std::vector<std::string>& out);
};

// What resolution reads of the process, so that each mode can be chosen deliberately.
struct ResolveInputs {
    std::vector<std::string> args;  // the program's own path first
    std::optional<std::filesystem::path> executable;
    std::function<std::optional<std::string>(const char*)> environment;
};

DataDirs locate_data_dirs(const ResolveInputs& inputs);
// locate_data_dirs, then install_builtin.
DataDirs resolve_data_dirs(const ResolveInputs& inputs);

}  // namespace app
