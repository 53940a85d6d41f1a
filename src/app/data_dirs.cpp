/*
 * Chooses the mods, saves and log paths of a run and, as a separate step, merges the built-in
 * mods. locate_data_dirs tries three modes in order: a mods folder given as the first argument, a
 * source checkout in the working directory, and the data folder. Only the last can fill
 * to_install, so install_builtin does nothing after the other two. The static functions of
 * DataDirs pass the real process's facts into the same code.
 */
#include "app/data_dirs.h"

#include <set>

#include "app/builtin_mods.h"
#include "app/verbs.h"
#include "base/files.h"
#include "base/text.h"
#include "cloud/join_link.h"
#include "sys/private_folder.h"
#include "sys/process.h"

namespace app {
namespace fs = std::filesystem;
namespace {

// The file at the root of the program's own source tree, which marks a development checkout.
constexpr const char* kSourceTreeManifest = "CMakeLists.txt";

// An error, such as a folder that may not be read, counts as absent instead of throwing.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Looks beside the executable, then in the layout of a macOS bundle: for Contents/MacOS/app that
// is Contents/Resources/mods.
std::optional<fs::path> builtin_folder(const std::optional<fs::path>& executable) {
    if (!executable) return std::nullopt;
    const fs::path exe_folder = executable->parent_path();
    if (is_folder(exe_folder / "mods")) return exe_folder / "mods";
    if (is_folder(exe_folder.parent_path() / "Resources" / "mods")) return exe_folder.parent_path() / "Resources" / "mods";
    return std::nullopt;
}

DataDirs from_mods_argument(const fs::path& arg, const std::optional<fs::path>& executable) {
    fs::path folder = arg;
    // A relative argument that exists from the working directory wins. Only otherwise is it tried
    // beside the executable and under Resources, and if neither has it, it stays as given.
    if (!arg.is_absolute() && !path_exists(arg) && executable) {
        const fs::path exe_folder = executable->parent_path();
        if (path_exists(exe_folder / arg)) folder = exe_folder / arg;
        else if (path_exists(exe_folder.parent_path() / "Resources" / arg)) folder = exe_folder.parent_path() / "Resources" / arg;
    }
    fs::path base = folder.parent_path();
    // A bare "mods" has an empty parent, so the saves become "./saves".
    if (base.empty()) base = ".";
    DataDirs dirs{folder, base / "saves", base / "morvic.log", std::nullopt, std::nullopt};
    if (!is_folder(folder / "@morvic" / "home")) dirs.builtin = builtin_folder(executable);
    return dirs;
}

fs::path data_folder(const ResolveInputs& inputs) {
    // A variable holding only white space counts as unset. The trimming serves this test alone;
    // the value is used as it stands.
    if (auto dir = inputs.environment("MORVIC_DATA_DIR"); dir && !base::trim_unicode(*dir).empty()) return *dir;
    if (auto folder = sys::product_data_folder(inputs.environment)) return *folder;
    return ".";
}

void list_files_below(const fs::path& folder, const std::string& prefix, std::vector<std::string>& out,
                      std::set<fs::path>& visited) {
    std::error_code ec;
    // Links are followed, so a link back to an ancestor must not send the walk round forever.
    const fs::path canonical = fs::canonical(folder, ec);
    // A folder reached by two routes has one canonical path, so it is listed once, under the
    // prefix that came first. A missing folder fails here and adds nothing.
    if (ec || !visited.insert(canonical).second) return;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        const std::string rel = prefix + base::path_to_utf8(entry.path().filename());
        if (entry.is_directory(ec)) list_files_below(entry.path(), rel + "/", out, visited);
        else out.push_back(rel);
    }
}

}  // namespace

void DataDirs::list_files(const fs::path& folder, const std::string& prefix, std::vector<std::string>& out) {
    std::set<fs::path> visited;
    list_files_below(folder, prefix, out, visited);
}

DataDirs locate_data_dirs(const ResolveInputs& inputs) {
    // Runs before any mode is chosen, so the early returns below can't skip an argument. Index 0
    // is the program path.
    for (size_t i = 1; i < inputs.args.size(); ++i) cloud::set_pending_join_link(inputs.args[i]);

    if (inputs.args.size() >= 2) {
        const std::string& first = inputs.args[1];
        if (!is_console_verb(first) && !first.starts_with("-") && !cloud::parse_join_link(first))
            return from_mods_argument(first, inputs.executable);
    }

    std::error_code ec;
    // Both the manifest and a mods folder must be in the working directory. The mods and saves
    // paths stay relative to it.
    if (fs::is_regular_file(kSourceTreeManifest, ec) && is_folder("mods")) {
        const fs::path log = inputs.executable ? inputs.executable->parent_path() / "morvic.log" : fs::path("morvic.log");
        return DataDirs{"mods", "saves", log, std::nullopt, std::nullopt};
    }

    const fs::path data = data_folder(inputs);
    return DataDirs{data / "mods", data / "saves", data / "morvic.log", std::nullopt, builtin_folder(inputs.executable)};
}

DataDirs resolve_data_dirs(const ResolveInputs& inputs) {
    DataDirs dirs = locate_data_dirs(inputs);
    dirs.install_builtin();
    return dirs;
}

void DataDirs::install_builtin() const {
    if (to_install) install_builtin_mods(*to_install, mods);
}

DataDirs DataDirs::locate(const std::vector<std::string>& args) {
    return locate_data_dirs(ResolveInputs{args, sys::executable_path(), sys::environment_variable});
}

DataDirs DataDirs::resolve(const std::vector<std::string>& args) {
    return resolve_data_dirs(ResolveInputs{args, sys::executable_path(), sys::environment_variable});
}

}  // namespace app
