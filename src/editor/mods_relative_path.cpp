#include "editor/mods_relative_path.h"

namespace editor {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_parent_component(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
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
    if (!path.empty() && is_separator(path[0])) return std::nullopt;  // a root, a UNC share
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return std::nullopt;  // a drive
    if (has_parent_component(path)) return std::nullopt;
    return std::string(path);
}

}  // namespace editor
