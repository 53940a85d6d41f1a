#include "cloud/publish/ignore_file.h"

#include <fmt/format.h>

#include "base/files.h"
#include "base/text.h"

namespace cloud::publish {
namespace {

constexpr std::string_view header = "# Left out of uploads: a path, or a folder, per line.";

// The file as text; an unreadable or non-UTF-8 file reads as empty, like a missing one, and
// only a file over the limit fails.
base::Result<std::string> read_text(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / ignore_file_name;
    auto bytes = base::read_file(path, kIgnoreFileBytes);
    if (!bytes) {
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(path, unknown);
        if (!unknown && size > kIgnoreFileBytes) return base::fail(fmt::format("{}: {}", ignore_file_name, bytes.error()));
        return std::string();
    }
    if (!base::is_valid_utf8(*bytes)) return std::string();
    return std::move(*bytes);
}

// Lines end at a line feed, a carriage return before it being part of the break; the final
// line feed ends the last line instead of starting an empty one.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(end + 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
        }
        lines.push_back(line);
    }
    return lines;
}

// White space goes first, so "/#name" is a comment once its slash is gone too.
std::string_view trimmed(std::string_view line) {
    line = base::trim_unicode(line);
    while (line.starts_with('/')) line.remove_prefix(1);
    while (line.ends_with('/')) line.remove_suffix(1);
    return line;
}

}  // namespace

base::Result<std::vector<std::string>> read_ignore_file(const std::filesystem::path& folder) {
    const std::string text = TRY(read_text(folder));
    std::vector<std::string> entries;
    for (std::string_view line : text_lines(text)) {
        line = trimmed(line);
        if (!line.empty() && !line.starts_with('#')) entries.emplace_back(line);
    }
    return entries;
}

base::Status set_ignored(const std::filesystem::path& folder, std::string_view entry, bool ignored) {
    const std::string text = TRY(read_text(folder));
    std::string out;
    bool kept_a_line = false;
    for (std::string_view line : text_lines(text)) {
        if (trimmed(line) == entry) continue;
        out.append(line).push_back('\n');
        kept_a_line = true;
    }
    if (ignored) {
        if (!kept_a_line) out.append(header).push_back('\n');
        out.append(entry).push_back('\n');
    }
    if (out.empty()) out.push_back('\n');  // no line at all still ends with its line feed
    // Through a temporary file: a crash halfway through an in-place write would cut the list
    // short, and the next upload would carry what the user had left out.
    const std::filesystem::path path = folder / ignore_file_name;
    if (auto written = base::write_file_atomic(path, out); !written) {
        std::string reason = std::move(written.error());
        const std::string prefix = fmt::format("Could not write {}: ", base::path_to_utf8(path));
        if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
        return base::fail(fmt::format("Couldn't write {}: {}", ignore_file_name, reason));
    }
    return {};
}

bool is_excluded(std::string_view package_path, std::span<const std::string> exclusions) {
    for (const std::string& entry : exclusions)
        if (package_path.starts_with(entry) &&
            (package_path.size() == entry.size() || package_path[entry.size()] == '/'))
            return true;
    return false;
}

}  // namespace cloud::publish
