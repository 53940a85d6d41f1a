// Reading one morvic.md: optional front matter between "---" fences, then a Markdown body.
#include <charconv>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "protocol/enums.h"
#include "scripting/experiences.h"

namespace scripting {

namespace {

struct Sections {
    std::string_view front_matter;  // empty both when absent and when written empty
    std::string_view body;          // trimmed
};

// Only text that starts with a fence line can have front matter; without a closing fence all of it
// stays body. For "---\ntitle: A\n---\nHi", close is 12, so the front matter is the 8 bytes from
// 4, "title: A", and the body is "Hi". Both parts are views, so the text must outlive them.
Sections split_sections(std::string_view text) {
    Sections sections{{}, base::trim_unicode(text)};
    if (text.size() <= 3 || !text.starts_with("---\n")) return sections;
    // Searching from byte 4 means two adjacent fences are not an empty front matter.
    const size_t close = text.find("\n---", 4);
    if (close == std::string_view::npos) return sections;
    sections.front_matter = text.substr(4, close - 4);
    // A closing fence longer than three dashes is skipped whole, so that its extra dashes don't
    // open the body.
    size_t after = close + 4;
    while (after < text.size() && text[after] == '-') ++after;
    sections.body = base::trim_unicode(text.substr(after));
    return sections;
}

std::string_view unquote(std::string_view value) {
    // The size check keeps a lone quote mark from counting as both its own opening and closing
    // mark.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Key (trimmed, lower-cased) to value; the last line with a key wins.
std::map<std::string, std::string_view, std::less<>> parse_front_matter(std::string_view front_matter) {
    // Keys are owned because lower-casing makes new text; values stay views into the front matter.
    std::map<std::string, std::string_view, std::less<>> pairs;
    for (std::string_view line : base::split(front_matter, '\n')) {
        // Only the first colon splits, so "title: Racer: Night" keeps "Racer: Night" as its value.
        // Lines without a colon are skipped.
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        pairs.insert_or_assign(base::to_lower_ascii(base::trim_unicode(line.substr(0, colon))),
                               unquote(base::trim_unicode(line.substr(colon + 1))));
    }
    return pairs;
}

std::optional<int64_t> parse_order(std::string_view value) {
    // from_chars takes a '-' but not a '+'; a second sign after the '+' must still fail.
    if (value.starts_with('+')) {
        value.remove_prefix(1);
        if (value.starts_with('-')) return std::nullopt;
    }
    int64_t order = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), order);
    // The whole value must be a number: "12abc" stops at the 'a' and fails, as does one too large
    // for 64 bits. "+5" gives 5.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return order;
}

std::vector<std::string_view> list_items(std::string_view value) {
    std::vector<std::string_view> items;
    for (std::string_view item : base::split(value, ',')) {
        item = base::trim_unicode(item);
        // Stray commas add nothing: "a, ,b" gives two items.
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

std::string first_paragraph(std::string_view body) {
    // Without a blank line find gives npos, and substr then takes the whole body. "Fast cars\n  on
    // ice\n\nMore" becomes "Fast cars on ice".
    const std::string_view paragraph = body.substr(0, body.find("\n\n"));
    std::vector<std::string_view> lines = base::split(paragraph, '\n');
    for (std::string_view& line : lines) line = base::trim_unicode(line);
    return fmt::format("{}", fmt::join(lines, " "));
}

}  // namespace

std::string normalize_newlines(std::string_view text) { return base::crlf_to_lf(text); }

std::string qualify_mod_name(std::string_view item, std::string_view experience) {
    if (item.empty() || item.starts_with('@') || item.starts_with('*')) return std::string(item);
    // For "track" in "@arcade/racer" the slash is at 7, so the six characters after the '@' give
    // "@arcade/track". An experience outside a namespace leaves its items as written.
    const size_t slash = experience.find('/');
    if (!experience.starts_with('@') || slash == std::string_view::npos) return std::string(item);
    return fmt::format("@{}/{}", experience.substr(1, slash - 1), item);
}

std::optional<ExperienceInfo> read_experience_info(const std::filesystem::path& mods, std::string_view name) {
    // A name such as ".." would read a morvic.md outside the mods folder.
    const std::optional<std::filesystem::path> folder = base::safe_relative_path(name);
    if (!folder) return std::nullopt;
    const base::Result<std::string> bytes = base::read_file(mods / *folder / "morvic.md");
    if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
    // The fences are searched with bare line feeds, so CR LF must go first. Everything parsed
    // below is a view into this string, which is why the fields of info take copies.
    const std::string text = normalize_newlines(*bytes);
    const Sections sections = split_sections(text);
    const auto pairs = parse_front_matter(sections.front_matter);
    const auto value = [&](std::string_view key) -> std::optional<std::string_view> {
        // The map's transparent comparison finds a string_view without building a string. Keys
        // were lower-cased, so ask in lower case.
        const auto found = pairs.find(key);
        if (found == pairs.end()) return std::nullopt;
        return found->second;
    };

    ExperienceInfo info;
    info.name = std::string(name);
    // rfind gives npos for a name without '/', and npos + 1 is the whole name.
    info.title = std::string(value("title").value_or(name.substr(name.rfind('/') + 1)));
    // Two dots anywhere reject the image, even inside a file name, and the field then stays empty.
    if (const auto image = value("image"); image && !image->empty() && !image->contains(".."))
        info.image = fmt::format("{}/{}", name, *image);
    info.version = std::string(value("version").value_or(""));
    // The "client" key counts only when "client_version" is absent; one written empty still wins.
    info.client_version = std::string(value("client_version").or_else([&] { return value("client"); }).value_or(""));
    info.details = std::string(sections.body);
    const auto description = value("description");
    // A description written empty stays empty; only a missing key falls back to the body's first
    // paragraph.
    info.description = description ? std::string(*description) : first_paragraph(sections.body);
    // A value such as "1st" doesn't parse and leaves the default of 100.
    if (const auto order = value("order")) info.order = parse_order(*order).value_or(info.order);
    if (const auto mods = value("mods"))
        for (std::string_view item : list_items(*mods)) info.mods.push_back(qualify_mod_name(item, name));
    // Names that match no known scope are dropped, and the rest are kept.
    if (const auto permissions = value("permissions"))
        for (std::string_view item : list_items(*permissions))
            if (const auto scope = protocol::json::find_variant<protocol::Scope>(item)) info.permissions.push_back(*scope);
    return info;
}

}  // namespace scripting
