/*
 * Works out which mods the changed .rn files belong to, compiles each one's main file with the
 * changes laid over the disk, and compiles it again with its tests when a test file exists.
 * Changed scripts that none of those builds loaded are then compiled alone, so the mod builds must
 * come first: they fill the list of compiled files that this last pass consults. When a build
 * fails, the same main file is compiled from the disk alone and the errors it already gives are
 * taken out. One ChangeCheck collects the issues of all the builds.
 */
#include "scripting/change_check.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "mod_runtime/file_text.h"
#include "rune/value_helpers.h"
#include "scripting/changes_source_loader.h"
#include "scripting/check_contexts.h"
#include "scripting/diagnostic_text.h"
#include "scripting/text_lines.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;

struct ModToCheck {
    fs::path main_file;
    fs::path mod_folder;
};

// A change's mod is its first folder, or its first two when the first is a namespace folder;
// a file lying directly in the mods folder or a namespace folder is its own main file.
ModToCheck mod_of(const fs::path& mods_dir, const std::string& path) {
    const std::vector<std::string_view> parts = base::split(path, '/');
    // "@a/b/c.rn" has three parts and a two-part folder, so its main file is @a/b/mod.rn.
    // "@a/c.rn" has only the two, so the file itself is compiled, with the mods folder as its mod
    // folder.
    const size_t folder_parts = !parts[0].empty() && parts[0].starts_with('@') ? 2 : 1;
    if (parts.size() <= folder_parts) return {mods_path(mods_dir, path), mods_dir};
    fs::path folder = mods_dir;
    for (size_t i = 0; i < folder_parts; ++i) folder /= std::u8string(parts[i].begin(), parts[i].end());
    return {folder / "mod.rn", folder};
}

// The text compiled with the mod's tests: a `mod tests;` line is added unless one is there.
std::string with_tests(std::string text) {
    for (std::string_view line : text_lines(text)) {
        const std::string_view trimmed = base::trim_unicode(line);
        if (trimmed == "mod tests;" || trimmed == "pub mod tests;") return text;
    }
    // The added line goes at the end so existing lines keep their numbers in error messages; its
    // leading line feed keeps it apart from a last line that has none.
    return text + "\nmod tests;\n";
}

std::string_view first_line(std::string_view text) { return base::trim_unicode(text.substr(0, text.find('\n'))); }

// Errors that name the rooms or store items stand for modules that are still to come.
bool is_missing_planned_item(std::string_view first) {
    return first.starts_with("error: Missing item") &&
           (first.find("::room::") != std::string_view::npos || first.find("::store::") != std::string_view::npos);
}

// Holds what the builds of one check share: the overlay, the two contexts, the files compiled so
// far and the issues found. The overlay and the mods folder are kept by reference and must outlive
// the object.
class ChangeCheck {
public:
    ChangeCheck(const ChangeOverlay& overlay, const fs::path& mods_dir, ScriptContext plain, ScriptContext test)
        : overlay_(overlay), mods_dir_(mods_dir), mods_key_(path_key(mods_dir)), plain_(std::move(plain)),
          test_(std::move(test)) {}

    // Nothing is compiled for a main file that the changes delete or that can't be read.
    void check_code_tree(const fs::path& main_file, const fs::path& mod_folder, bool tests) {
        const std::string main_key = path_key(main_file);
        std::string text;
        if (const auto changed = overlay_.find(main_key); changed != overlay_.end()) {
            if (!changed->second) return;
            text = *changed->second;
        } else {
            auto on_disk = mod_runtime::read_text(main_file);
            if (!on_disk) return;
            text = std::move(*on_disk);
        }
        const rune::Context& context = tests ? *test_ : *plain_;
        const CompileOutcome outcome =
            compile_in_mod(context, mods_dir_, mod_folder, main_file, tests ? with_tests(text) : text, overlay_);
        // Recorded before the errors are looked at, so a failed build also counts as compiled and
        // its files aren't compiled again on their own. The loader lists only modules, so the main
        // file is added here.
        compiled_.push_back(main_key);
        compiled_.insert(compiled_.end(), outcome.loaded.begin(), outcome.loaded.end());
        if (outcome.errors.empty()) return;

        // The second compilation, from the disk, is paid for only when the first one failed.
        std::vector<std::string> baseline = baseline_errors(context, main_file, mod_folder, tests);
        for (const std::string& error : outcome.errors) {
            const std::string_view first = first_line(error);
            if (is_missing_planned_item(first)) continue;
            // Errors are matched by first line alone, and each baseline entry excuses one error.
            // If the disk gives a first line twice and the changed files give it three times, two
            // are dropped and the third is reported.
            if (const auto excused = std::find(baseline.begin(), baseline.end(), first); excused != baseline.end()) {
                baseline.erase(excused);
                continue;
            }
            const auto location = diagnostic_location(error);
            add_issue({relative(location ? location->file : main_key), location ? location->line : 0, error});
        }
    }

    bool compiled(const fs::path& file) const {
        return std::find(compiled_.begin(), compiled_.end(), path_key(file)) != compiled_.end();
    }
    // A proposed test file counts before it is on disk, and one the changes delete doesn't count
    // though it still is.
    bool test_file_exists(const fs::path& file) const {
        if (const auto changed = overlay_.find(path_key(file)); changed != overlay_.end())
            return changed->second.has_value();
        return mod_runtime::is_existing_file(file);
    }
    std::vector<ChangeIssue> take_issues() { return std::move(issues_); }

private:
    // The first lines of the errors that the files on disk already give.
    std::vector<std::string> baseline_errors(const rune::Context& context, const fs::path& main_file,
                                             const fs::path& mod_folder, bool tests) const {
        auto on_disk = mod_runtime::read_text(main_file);
        // A main file that is new has no baseline, so none of its errors are excused as old.
        if (!on_disk) return {};
        const std::string text = tests ? with_tests(std::move(*on_disk)) : std::move(*on_disk);
        std::vector<std::string> firsts;
        for (const std::string& error : compile_in_mod(context, mods_dir_, mod_folder, main_file, text, {}).errors)
            firsts.emplace_back(first_line(error));
        return firsts;
    }

    std::string relative(std::string path) const {
        std::replace(path.begin(), path.end(), '\\', '/');
        // The slash after the prefix must match too: with the key "C:/mods", "C:/mods/a/mod.rn"
        // becomes "a/mod.rn", while "C:/mods2/a.rn" is left whole.
        if (path.size() > mods_key_.size() && path.starts_with(mods_key_) && path[mods_key_.size()] == '/')
            return path.substr(mods_key_.size() + 1);
        return path;
    }

    // The same error reached through two mods is reported once.
    void add_issue(ChangeIssue issue) {
        const bool known = std::any_of(issues_.begin(), issues_.end(),
                                       [&](const ChangeIssue& i) { return i.message == issue.message; });
        if (!known) issues_.push_back(std::move(issue));
    }

    const ChangeOverlay& overlay_;
    const fs::path& mods_dir_;
    const std::string mods_key_;
    const ScriptContext plain_, test_;
    std::vector<std::string> compiled_;
    std::vector<ChangeIssue> issues_;
};

bool is_script(const std::string& path) { return path.ends_with(".rn"); }

}  // namespace

// Does not look for paths that leave the mods folder; check_changes sorts those out first.
std::vector<ChangeIssue> check_mod_changes(const ChangeOverlay& overlay, const std::vector<ProposedChange>& changes,
                                           const fs::path& mods_dir) {
    ScriptContext plain = plain_check_context(), test = test_check_context();
    if (!plain || !test) return {{"", 0, "checker unavailable"}};
    ChangeCheck check(overlay, mods_dir, std::move(plain), std::move(test));

    std::vector<ModToCheck> mods;
    for (const ProposedChange& change : changes) {
        if (!is_script(change.path)) continue;
        ModToCheck mod = mod_of(mods_dir, change.path);
        const bool listed =
            std::any_of(mods.begin(), mods.end(), [&](const ModToCheck& m) { return m.main_file == mod.main_file; });
        if (!listed) mods.push_back(std::move(mod));
    }
    for (const ModToCheck& mod : mods) {
        check.check_code_tree(mod.main_file, mod.mod_folder, false);
        // The first of the two that exists decides, so a mod gets at most one test build here.
        for (const fs::path& tests : {mod.mod_folder / "tests.rn", mod.mod_folder / "tests" / "mod.rn"}) {
            if (!check.test_file_exists(tests)) continue;
            check.check_code_tree(mod.main_file, mod.mod_folder, true);
            break;
        }
    }
    // Changed scripts that no main file includes are compiled on their own.
    for (const ProposedChange& change : changes) {
        if (!is_script(change.path) || !change.text) continue;
        const fs::path file = mods_path(mods_dir, change.path);
        // check_code_tree adds what it loads to the compiled list, so a stray script pulled in by
        // an earlier one in this loop is skipped.
        if (!check.compiled(file)) check.check_code_tree(file, mod_of(mods_dir, change.path).mod_folder, false);
    }
    return check.take_issues();
}

std::vector<ChangeIssue> check_changes(const std::vector<ProposedChange>& changes, const fs::path& mods_dir) {
    std::vector<ProposedChange> inside;
    std::vector<ChangeIssue> refused;
    for (const ProposedChange& change : changes) {
        // mods_path joins the parts without judging them, so a path that leaves the folder has to
        // be kept out before the overlay is built.
        if (base::mods_relative_path(change.path))
            inside.push_back(change);
        else
            refused.push_back({change.path, 0, fmt::format("{} is not a path inside the mods folder", change.path)});
    }
    std::vector<ChangeIssue> issues = check_mod_changes(change_overlay(inside, mods_dir), inside, mods_dir);
    issues.insert(issues.end(), refused.begin(), refused.end());
    return issues;
}

base::Result<rune::Value> change_issues_value(const std::vector<ChangeIssue>& issues) {
    std::vector<rune::Value> objects;
    for (const ChangeIssue& issue : issues)
        objects.push_back(TRY(rune::try_make_object({{"path", rune::make_string(issue.path)},
                                                 {"line", rune::Value::i64(issue.line)},
                                                 {"message", rune::make_string(issue.message)}})));
    return rune::try_make_vec(std::move(objects));
}

}  // namespace scripting
