/*
 * Judges path texts by their characters and components alone, without asking the file system. One
 * rule rebuilds a path from its accepted names, one compares two paths, and one returns the text
 * itself once its leading "./"s are gone and its checks have passed.
 */
#include "base/paths.h"

#include "base/text.h"

namespace base {

namespace fs = std::filesystem;

std::optional<fs::path> safe_relative_path(std::string_view text) {
    if (text.empty() || text.find_first_of("\\:") != std::string_view::npos || text.starts_with('/'))
        return std::nullopt;
    fs::path out;
    for (std::string_view part : base::split(text, '/')) {
        // Empty and "." parts are dropped, so "a//./b" becomes a/b.
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        // The char8_t string makes the path constructor read the bytes as UTF-8 on every platform.
        out /= fs::path(std::u8string(part.begin(), part.end()));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool path_within(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), f = path.begin();
    // Whole components are compared, so "mods2/a" is not within "mods".
    for (; r != root.end(); ++r, ++f)
        if (f == path.end() || *r != *f) return false;
    return true;
}

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_parent_component(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        // Only a component that is exactly ".." counts; "a..b" passes.
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> mods_relative_path(std::string_view path) {
    while (path.starts_with("./")) path.remove_prefix(2);
    if (path == "." || path.starts_with(".\\")) return std::nullopt;  // a leading "." component
    // The system would end the path at the NUL and name another file than the one checked.
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    // This has to follow the stripping: ".//x" has become "/x" by now and is refused here.
    if (!path.empty() && is_separator(path[0])) return std::nullopt;  // a root, a UNC share
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return std::nullopt;  // a drive
    if (has_parent_component(path)) return std::nullopt;
    return std::string(path);
}

}  // namespace base
