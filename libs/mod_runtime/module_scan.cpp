/*
 * Works out which other mods a mod's scripts refer to by reading their `mod` declarations, without
 * compiling them. referenced_mods walks the scripts, and declared_modules turns each text into
 * paths such as `a/b` by way of a small tokenizer. Modules that the mod's own files provide are
 * dropped, and the rest become `@namespace/name` entries in a set, sorted and without duplicates.
 * Scripts that cannot be read as UTF-8 text are skipped.
 */
#include "mod_runtime/module_scan.h"

#include <fmt/format.h>

#include <optional>

#include "base/files.h"
#include "base/text.h"
#include "mod_runtime/file_text.h"

namespace mod_runtime {
namespace {

namespace fs = std::filesystem;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_word_byte(char c) { return is_letter(c) || (c >= '0' && c <= '9'); }

// Words and the punctuation ';' '{' '}'; a word token is never one character of punctuation,
// so the two kinds are told apart by their text alone.
std::vector<std::string_view> tokens_of(std::string_view text) {
    std::vector<std::string_view> tokens;
    const size_t n = text.size();
    size_t p = 0;
    while (p < n) {
        const char c = text[p];
        if (c == '"' || c == '\'' || c == '`') {
            // Quoted text yields no tokens, so a brace or the word `mod` inside it cannot upset
            // the scopes. A backslash takes the next byte with it, which keeps an escaped quote
            // from ending the string.
            size_t i = p + 1;
            while (i < n && text[i] != c) i += text[i] == '\\' ? 2 : 1;
            p = i + 1;
        } else if (text.substr(p, 2) == "//") {
            const size_t end = text.find('\n', p);
            p = end == std::string_view::npos ? n : end;
        } else if (text.substr(p, 2) == "/*") {
            size_t level = 0;
            while (p < n) {
                if (text.substr(p, 2) == "/*") {
                    ++level;
                    p += 2;
                } else if (text.substr(p, 2) == "*/") {
                    p += 2;
                    if (--level == 0) break;
                } else {
                    ++p;
                }
            }
        } else if (is_letter(c)) {
            size_t q = p;
            while (q < n && is_word_byte(text[q])) ++q;
            tokens.push_back(text.substr(p, q - p));
            p = q;
        } else {
            if (c == ';' || c == '{' || c == '}') tokens.push_back(text.substr(p, 1));
            ++p;
        }
    }
    return tokens;
}

bool is_module_of(const fs::path& folder, std::string_view module) {
    return is_existing_file(folder / fmt::format("{}.rn", module)) || is_existing_file(folder / module / "mod.rn");
}

}  // namespace

std::vector<std::string> declared_modules(std::string_view text) {
    const std::vector<std::string_view> tokens = tokens_of(text);
    // One entry for each open brace: the name for `mod name {`, nothing for another block. Keeping
    // the unnamed ones lets every '}' remove the entry of its own brace.
    std::vector<std::optional<std::string_view>> scopes;
    std::vector<std::string> modules;
    for (size_t i = 0; i < tokens.size();) {
        const std::string_view token = tokens[i];
        if (token == "}") {
            // A '}' without a partner is ignored, as popping an empty vector is undefined.
            if (!scopes.empty()) scopes.pop_back();
        } else if (token == "{") {
            scopes.emplace_back();
        } else if (token == "mod" && i + 2 < tokens.size() && (tokens[i + 2] == "{" || tokens[i + 2] == ";")) {
            if (tokens[i + 2] == "{") {
                scopes.emplace_back(tokens[i + 1]);
            } else {
                // In `mod a { mod b; }` the scope a is open when b is met, which gives `a/b`;
                // unnamed blocks add nothing to the path.
                std::string path;
                for (const auto& scope : scopes)
                    if (scope) path += fmt::format("{}/", *scope);
                modules.push_back(path + std::string(tokens[i + 1]));
            }
            // Steps over the name and the brace or semicolon as well; otherwise the brace would be
            // read again and open a second scope.
            i += 3;
            continue;
        }
        ++i;
    }
    return modules;
}

std::vector<fs::path> script_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    // A folder that cannot be opened gives an empty list. An error from the entry checks below
    // does not end the walk, because increment sets `ec` anew before it is tested.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        if (base::path_to_utf8(entry.path().filename()).starts_with('.')) {
            // Takes effect at the next increment, so a folder whose name starts with a dot is
            // passed over with all it holds.
            if (entry.is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (entry.is_regular_file(ec) && entry.path().extension() == ".rn") files.push_back(entry.path());
    }
    return files;
}

std::set<std::string> referenced_mods(const ModSources& sources, const fs::path& mod_folder) {
    std::set<std::string> mods;
    for (const fs::path& file : script_files(mod_folder)) {
        const auto text = read_text(file);
        if (!text) continue;
        for (const std::string& module : declared_modules(*text)) {
            if (is_module_of(mod_folder, module)) continue;
            const std::vector<std::string_view> parts = base::split(module, '/');
            if (parts.size() >= 2) {
                // With two or more names the first is the namespace and the second the mod:
                // `a/b/c` gives `@a/b`. Whether that mod exists is not checked.
                mods.insert(fmt::format("@{}/{}", parts[0], parts[1]));
                continue;
            }
            std::vector<fs::path> folders;
            if (sources.namespace_folder) folders.push_back(*sources.namespace_folder);
            // The same order as in load_module, so a module present in both folders is credited to
            // the one it would be loaded from.
            folders.push_back(sources.builtin_folder);
            for (const fs::path& folder : folders) {
                if (!is_module_of(folder, module)) continue;
                const std::string name = folder.filename().native();
                // A module `x` found in the folder `@me` gives `@me/x`; a folder whose name lacks
                // the '@' gives no entry.
                if (base::is_valid_utf8(name) && name.starts_with('@')) mods.insert(fmt::format("{}/{}", name, module));
                // The first folder holding the module settles it, even if its name gave no entry.
                break;
            }
        }
    }
    return mods;
}

}  // namespace mod_runtime
