/*
 * Rewrites desktop GLSL into the Vulkan dialect that glslang is asked to accept, one author's line
 * at a time. A scan drops comments and function bodies, and each remaining line is matched as a
 * version, precision, uniform or interface declaration. Replacements are collected per line and
 * written out only at the end, because the uniform block can't be formed until the last member is
 * known. Every output line records the author's line it came from, so errors can be mapped back.
 * The vertex outputs' locations must be known before either stage is rewritten, and the descriptor
 * sets chosen here are the ones that reflection and the source writers look for.
 */
#include "render/shader_rewrite.h"

#include <fmt/format.h>

#include <charconv>

#include "base/text.h"

namespace render::shader {
namespace {

// Compares characters directly, since std::isspace is undefined for the negative values that UTF-8
// bytes can have as plain char.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words are views into `text`, which must outlive them. Runs of whitespace count as one gap,
// so no word is empty.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_space(text[at])) ++at;
        const size_t start = at;
        while (at < text.size() && !is_space(text[at])) ++at;
        if (at > start) out.push_back(text.substr(start, at - start));
    }
    return out;
}

// Letters and digits; bytes of non-ASCII characters count as letters, since the compiler
// behind the rewrite is what rejects names it cannot take.
bool is_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(c == '_' || c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// Accepts a decimal number with at most one leading plus and nothing after it: "+3" gives 3, while
// "3u", "-1" and 4294967296, which overflows, give no value.
std::optional<uint32_t> parse_location(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

// The four sets are distinct, so the stages never share a binding. reflect_uniform_block and
// write_source find resources through these same functions.
uint32_t sampler_set(Stage stage) { return stage == Stage::Vertex ? 0 : 2; }
uint32_t uniform_set(Stage stage) { return stage == Stage::Vertex ? 1 : 3; }

std::vector<std::string_view> source_lines(std::string_view source) { return base::split(source, '\n'); }

// Returns the lines that begin outside any braces, with comments removed and their numbers counted
// from 0. Numbers index source_lines, so a rewrite can replace the original line.
std::vector<TopLevelLine> top_level_lines(std::string_view source) {
    std::vector<TopLevelLine> out;
    // Both this flag and the depth carry over from line to line, so a comment or a function body
    // may span many lines.
    bool in_block_comment = false;
    int32_t depth = 0;
    const auto lines = source_lines(source);
    for (size_t number = 0; number < lines.size(); ++number) {
        const std::string_view line = lines[number];
        std::string text;
        for (size_t i = 0; i < line.size(); ++i) {
            if (in_block_comment) {
                if (line[i] == '*' && i + 1 < line.size() && line[i + 1] == '/') {
                    in_block_comment = false;
                    ++i;
                }
                continue;
            }
            if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '*') {
                in_block_comment = true;
                ++i;
                continue;
            }
            if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
            text += line[i];
        }
        int32_t opened = 0, closed = 0;
        // Braces are counted in the stripped text, so those inside comments don't change the
        // depth. This has to happen before the text is moved out below.
        for (char c : text) {
            opened += c == '{';
            closed += c == '}';
        }
        // The depth is the one before this line's own braces: `void main() {` is returned although
        // it opens a body, while the body's lines and its closing `}` are not.
        if (depth == 0) out.push_back({number, std::move(text)});
        depth += opened - closed;
    }
    return out;
}

// Splits a one-line `in` or `out` declaration into its parts. `layout(location = 2) flat out vec3
// v[4];` gives location 2, qualifiers "flat", direction "out", type "vec3", name "v" and suffix
// "[4]". Anything of another shape gives no value, and rewrite_stage then leaves the line as it
// is.
std::optional<InterfaceDecl> parse_interface_decl(std::string_view line) {
    std::string_view text = base::trim_ascii(line);
    InterfaceDecl decl;
    if (text.starts_with("layout")) {
        const size_t open = text.find('(', 6);
        const size_t close = text.find(')', 6);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
        for (std::string_view piece : base::split(text.substr(open + 1, close - open - 1), ',')) {
            const size_t eq = piece.find('=');
            if (eq == std::string_view::npos) continue;
            if (base::trim_ascii(piece.substr(0, eq)) != "location") continue;
            // A value that isn't a plain decimal number leaves the location empty, as if none had
            // been written.
            decl.location = parse_location(base::trim_ascii(piece.substr(eq + 1)));
        }
        text = base::trim_ascii(text.substr(close + 1));
        if (text.empty()) return std::nullopt;
    }
    if (!text.ends_with(';')) return std::nullopt;
    text.remove_suffix(1);
    const auto words = words_of(base::trim_ascii(text));
    size_t direction = 0;
    while (direction < words.size() && words[direction] != "in" && words[direction] != "out") ++direction;
    if (direction + 1 >= words.size()) return std::nullopt;
    decl.direction = words[direction];
    decl.type = words[direction + 1];
    std::string name_part;
    // The remaining words are joined without spaces, so `v [ 4 ]` reads as `v[4]`.
    for (size_t i = direction + 2; i < words.size(); ++i) name_part += words[i];
    const size_t bracket = name_part.find('[');
    decl.name = name_part.substr(0, bracket);
    if (bracket != std::string::npos) decl.array_suffix = name_part.substr(bracket);
    // Rejects look-alikes such as the prototype `void f( in vec3 v );`, whose name part would be
    // "v)".
    if (!is_name(decl.name)) return std::nullopt;
    std::vector<std::string> qualifiers(words.begin(), words.begin() + static_cast<ptrdiff_t>(direction));
    decl.qualifiers = join(qualifiers, " ");
    return decl;
}

// Records edits per line in a first pass, then builds the uniform block, then writes the text and
// its line map. The first unsupported declaration ends the rewrite with an error that names the
// author's line.
base::Result<RewrittenStage> rewrite_stage(std::string_view source, Stage stage, const VaryingLocations& varyings) {
    const auto lines = source_lines(source);
    // No value keeps the author's line; a list replaces it with that many lines.
    std::vector<std::optional<std::vector<std::string>>> replacement(lines.size());
    std::vector<std::string> members, bool_defines;
    // The last line that added a block member, which is where the block will stand.
    std::optional<size_t> anchor;
    RewrittenStage out;
    bool saw_version = false;
    uint32_t fragment_outputs = 0;
    const uint32_t textures_set = sampler_set(stage);

    for (const TopLevelLine& top : top_level_lines(source)) {
        const std::string_view text = base::trim_ascii(top.text);
        const size_t line_no = top.number + 1;
        if (text.starts_with("#version")) {
            // Vulkan GLSL has no gl_InstanceID or gl_VertexID, so macros map them to its own
            // names. The macros must follow #version, which has to come first.
            replacement[top.number] = {"#version 450", "#define gl_InstanceID gl_InstanceIndex",
                                       "#define gl_VertexID gl_VertexIndex"};
            saw_version = true;
            continue;
        }
        if (text.starts_with("precision ")) {
            replacement[top.number] = {""};
            continue;
        }
        constexpr std::string_view kUniform = "uniform ";
        if (text.starts_with(kUniform) && text.size() > kUniform.size() && text.ends_with(';')) {
            const std::string_view body = text.substr(kUniform.size(), text.size() - kUniform.size() - 1);
            if (body.find('{') != std::string_view::npos)
                return base::fail(
                    fmt::format("line {}: uniform blocks aren't supported; declare plain uniforms instead", line_no));
            const std::string_view decl = base::trim_ascii(body);
            size_t gap = 0;
            while (gap < decl.size() && !is_space(decl[gap])) ++gap;
            // A type without a name, as in `uniform float;`, has no gap and ends here.
            if (decl.empty() || gap == decl.size()) return base::fail(fmt::format("line {}: bad uniform", line_no));
            const std::string_view type = decl.substr(0, gap);
            std::vector<std::string> lines_out;
            bool added_member = false;
            // One line may declare several names: `uniform vec3 a, b;` adds the members `vec3 a;`
            // and `vec3 b;`. An array suffix stays part of the name.
            for (std::string_view piece : base::split(decl.substr(gap + 1), ',')) {
                const std::string_view name = base::trim_ascii(piece);
                if (type == "sampler2D") {
                    // Samplers are numbered across the whole stage, and the index equals the
                    // position in `samplers`. The fragment stage's second one has j = 1, so set 2
                    // with bindings 2 and 3.
                    const size_t j = out.samplers.size();
                    lines_out.push_back(fmt::format(
                        "layout(set = {0}, binding = {1}) uniform texture2D {3}_tex_; "
                        "layout(set = {0}, binding = {2}) uniform sampler {3}_smp_;",
                        textures_set, 2 * j, 2 * j + 1, name));
                    // The macro rebuilds the combined sampler where it is used, so the author's
                    // `texture(name, uv)` still compiles with the two separate objects.
                    lines_out.push_back(fmt::format("#define {0} sampler2D({0}_tex_, {0}_smp_)", name));
                    out.samplers.emplace_back(name);
                } else if (type == "bool") {
                    // SPIR-V defines no memory layout for bool, so the block stores an int and a
                    // macro turns the author's name into a comparison with 0.
                    members.push_back(fmt::format("int _b_{};", name));
                    bool_defines.push_back(fmt::format("#define {0} (_b_{0} != 0)", name));
                    added_member = true;
                } else if (type.starts_with("sampler")) {
                    return base::fail(fmt::format("line {}: only sampler2D is supported", line_no));
                } else {
                    members.push_back(fmt::format("{} {};", type, name));
                    added_member = true;
                }
            }
            if (lines_out.empty()) lines_out.emplace_back();
            replacement[top.number] = std::move(lines_out);
            if (added_member) anchor = top.number;
            continue;
        }
        const auto decl = parse_interface_decl(text);
        // A declaration with an explicit location already meets the Vulkan rules and stays as
        // written.
        if (!decl || decl->location) continue;
        uint32_t location = 0;
        if (stage == Stage::Vertex && decl->direction == "in") {
            return base::fail(
                fmt::format("line {}: vertex input `{}` needs a layout(location = N)", line_no, decl->name));
        } else if (decl->direction == "out" && stage == Stage::Fragment) {
            // Fragment outputs without a location are numbered from 0 in source order.
            location = fragment_outputs++;
        } else {
            // Vertex outputs and fragment inputs meet by name in the same map, which gives both
            // sides of a varying the same location.
            const auto found = varyings.find(decl->name);
            if (found == varyings.end()) {
                if (stage == Stage::Fragment)
                    return base::fail(fmt::format("line {}: fragment input `{}` isn't an output of the vertex shader",
                                                  line_no, decl->name));
            } else {
                location = found->second;
            }
        }
        replacement[top.number] = {fmt::format("layout(location = {}) {}{}{} {} {}{};", location, decl->qualifiers,
                                               decl->qualifiers.empty() ? "" : " ", decl->direction, decl->type,
                                               decl->name, decl->array_suffix)};
    }
    if (!saw_version) return base::fail("line 1: the shader must start with #version 330 core");

    // Gathers the plain uniforms into one std140 block at the last member's line, where every
    // constant or struct declared above it is already known. The members are visible from that
    // line down. For `uniform float a;` and `uniform bool b;` the vertex block holds `float a; int
    // _b_b;`, followed by the macro for `b`.
    if (anchor) {
        std::vector<std::string> block{fmt::format("layout(std140, set = {}, binding = 0) uniform {} {{ {} }};",
                                                   uniform_set(stage),
                                                   stage == Stage::Vertex ? "VertexUniforms" : "FragmentUniforms",
                                                   join(members, " "))};
        block.insert(block.end(), bool_defines.begin(), bool_defines.end());
        // Carries over what the anchor line already had, without the blank line that stood in for
        // its moved members.
        for (std::string& line : *replacement[*anchor])
            if (!line.empty()) block.push_back(std::move(line));
        replacement[*anchor] = std::move(block);
    }

    // The map gets one entry per output line, so the two stay in step even where one source line
    // became several.
    for (size_t i = 0; i < lines.size(); ++i) {
        auto write = [&](std::string_view line) {
            out.text += line;
            out.text += '\n';
            out.line_map.push_back(static_cast<uint32_t>(i + 1));
        };
        if (replacement[i]) {
            for (const std::string& line : *replacement[i]) write(line);
        } else {
            write(lines[i]);
        }
    }
    return out;
}

}  // namespace render::shader
