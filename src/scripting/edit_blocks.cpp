#include "scripting/edit_blocks.h"

#include <optional>

#include "base/text.h"
#include "scripting/text_lines.h"

namespace scripting {
namespace {

constexpr size_t kMarkerLength = 7;

// '<', '=' or '>' for a marker line, with what follows its seven marker characters.
struct Marker {
    char kind;
    std::string_view rest;
};

std::optional<Marker> marker_of(std::string_view line) {
    const std::string_view trimmed = base::trim_unicode(line);
    if (trimmed.size() < kMarkerLength) return std::nullopt;
    const char c = trimmed[0];
    if (c != '<' && c != '=' && c != '>') return std::nullopt;
    if (trimmed.substr(0, kMarkerLength).find_first_not_of(c) != std::string_view::npos) return std::nullopt;
    return Marker{c, trimmed.substr(kMarkerLength)};
}

// A block between its opening and closing markers: the header after the opening marker, the
// lines before the separator, and those after it once a separator was taken.
struct OpenBlock {
    std::string_view header;
    std::string first;
    std::optional<std::string> second;
};

void append_line(std::string& to, std::string_view line) {
    to += line;
    to += '\n';
}

// The reader both notations share. `splits` says whether a block with this header takes a
// separator; `close` gets every block whose closing marker arrives.
template <typename Splits, typename Close>
void read_blocks(std::string_view text, Splits splits, Close close) {
    std::optional<OpenBlock> open;
    for (std::string_view line : text_lines(text)) {
        const std::optional<Marker> marker = marker_of(line);
        if (marker && marker->kind == '<') {
            open = OpenBlock{marker->rest, {}, std::nullopt};
            continue;
        }
        if (marker && marker->kind == '=' && open && !open->second && splits(open->header)) {
            open->second.emplace();
            continue;
        }
        if (marker && marker->kind == '>') {
            if (open) close(std::move(*open));
            open.reset();
            continue;
        }
        if (open) append_line(open->second ? *open->second : open->first, line);
    }
}

struct Header {
    std::string_view kind;
    std::string_view path;
};

// The kind word runs up to the first whitespace; the path is the rest, trimmed, with any
// backticks around it taken off.
Header read_header(std::string_view rest) {
    const std::string_view trimmed = base::trim_unicode(rest);
    size_t pos = 0;
    while (pos < trimmed.size()) {
        size_t next = pos;
        if (base::is_unicode_space(base::decode_utf8(trimmed, next))) break;
        pos = next;
    }
    std::string_view path = base::trim_unicode(trimmed.substr(pos));
    const size_t first = path.find_first_not_of('`');
    if (first == std::string_view::npos) return {trimmed.substr(0, pos), {}};
    path = path.substr(first, path.find_last_not_of('`') - first + 1);
    return {trimmed.substr(0, pos), path};
}

}  // namespace

std::vector<EditBlock> parse_edit_blocks(std::string_view text, std::string_view default_path) {
    std::vector<EditBlock> blocks;
    read_blocks(
        text, [](std::string_view header) { return read_header(header).kind == "FIND"; },
        [&](OpenBlock&& block) {
            const Header header = read_header(block.header);
            std::string path(header.path.empty() ? default_path : header.path);
            if (header.kind == "DELETE") {
                blocks.push_back({EditBlock::Kind::Delete, std::move(path), {}, {}, {}});
            } else if (header.kind == "FILE") {
                blocks.push_back({EditBlock::Kind::File, std::move(path), std::move(block.first), {}, {}});
            } else if (block.second) {
                blocks.push_back(
                    {EditBlock::Kind::Find, std::move(path), {}, std::move(block.first), std::move(*block.second)});
            }
        });
    return blocks;
}

std::vector<FindReplace> parse_find_replace(std::string_view text) {
    std::vector<FindReplace> edits;
    read_blocks(
        text, [](std::string_view) { return true; },
        [&](OpenBlock&& block) {
            if (block.second) edits.push_back({std::move(block.first), std::move(*block.second)});
        });
    return edits;
}

}  // namespace scripting
