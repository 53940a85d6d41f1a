/*
 * Each block is applied in reply order to the running text of its path's change, so a later block
 * sees what earlier ones did. The first block for a path fixes the starting text: a held editor
 * text if the path names one, else the file on disk, else nothing. A block that can't apply adds a
 * line to the change's problems instead of stopping the run, so one bad block leaves the others in
 * force.
 */
#include "scripting/block_changes.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "scripting/code_fences.h"
#include "scripting/edit_blocks.h"
#include "scripting/find_replace.h"

namespace scripting {
namespace {

// Only a CR directly before a LF goes; a lone CR stays. Each CR is judged by the input, not the
// output, so CR CR LF becomes CR LF.
std::string without_carriage_returns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::vector<EditBlock> blocks_of(std::string_view text, std::string_view default_path) {
    std::vector<EditBlock> blocks = parse_edit_blocks(text, default_path);
    if (!blocks.empty()) return blocks;
    std::vector<CodeFence> fences = code_fences(text);
    if (fences.empty()) return {};
    return {{EditBlock::Kind::File, std::string(default_path), std::move(fences.front().code), {}, {}}};
}

void apply_block(BlockChange& change, const EditBlock& block, const std::filesystem::path& mods_dir) {
    switch (block.kind) {
    case EditBlock::Kind::File:
        change.text = block.text;
        change.whole = true;
        // A FILE block after a DELETE of the same path brings the file back.
        change.deleted = false;
        return;
    case EditBlock::Kind::Delete:
        if (!read_mod_file(mods_dir, block.path))
            change.problems.push_back(fmt::format("{} doesn't exist, so it can't be deleted", block.path));
        change.text.clear();
        change.deleted = true;
        return;
    case EditBlock::Kind::Find:
        // An empty old text may mean a missing file or an existing empty one, so the disk is asked
        // before refusing. After a FILE block the file counts as created, and a FIND may follow it
        // in the same reply.
        if (change.old.empty() && !change.whole && !read_mod_file(mods_dir, block.path)) {
            change.problems.push_back(fmt::format("{} doesn't exist yet; create it with a FILE block", block.path));
            return;
        }
        FindReplaceResult result = apply_find_replace(change.text, {{block.find, block.replace}});
        change.text = std::move(result.text);
        if (!result.missed.empty())
            change.problems.push_back(fmt::format("these FIND lines aren't in {}:\n{}", block.path, block.find));
        return;
    }
}

// The held file a block's path names, as a reply may write it ("./a//b.rn", "a\\b.rn").
const HeldText* held_file(std::string_view path, std::span<const HeldText> held) {
    std::optional<std::string> relative = base::mods_relative_path(path);
    if (!relative) return nullptr;
    std::ranges::replace(*relative, '\\', '/');
    const std::filesystem::path named = base::path_from_utf8(*relative).lexically_normal();
    for (const HeldText& file : held)
        if (named == base::path_from_utf8(file.path).lexically_normal()) return &file;
    return nullptr;
}

}  // namespace

std::optional<std::string> read_mod_file(const std::filesystem::path& mods_dir, std::string_view path) {
    const std::optional<std::string> relative = base::mods_relative_path(path);
    if (!relative) return std::nullopt;
    const base::Result<std::string> bytes =
        base::read_file(mods_dir / std::filesystem::path(std::u8string(relative->begin(), relative->end())));
    if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
    return without_carriage_returns(*bytes);
}

std::vector<BlockChange> apply_edit_blocks(std::string_view text, std::string_view default_path,
                                           const std::filesystem::path& mods_dir, std::span<const HeldText> held) {
    std::vector<BlockChange> changes;
    for (const EditBlock& block : blocks_of(text, default_path)) {
        auto change = std::find_if(changes.begin(), changes.end(),
                                   [&](const BlockChange& c) { return c.path == block.path; });
        if (change == changes.end()) {
            const HeldText* open = held_file(block.path, held);
            std::string old = open ? open->text : read_mod_file(mods_dir, block.path).value_or("");
            // Braced initialisers run left to right, so the text member gets its copy of old
            // before the move empties it for the third member.
            changes.push_back({block.path, old, std::move(old), {}, false, false});
            // push_back may reallocate and invalidate the iterator, so it is taken again.
            change = changes.end() - 1;
        }
        apply_block(*change, block, mods_dir);
    }
    return changes;
}

}  // namespace scripting
