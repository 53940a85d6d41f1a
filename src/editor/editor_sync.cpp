// The editor's exchange with the World before every mod update: decisions go back to the
// scripts, requests and proposals come in, and the open files go out for `editor::file` and
// `editor::changes`.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/files.h"
#include "base/file_status.h"
#include "base/text.h"
#include "editor/change.h"
#include "editor/editor.h"
#include "editor/error_object.h"
#include "editor/mod_files.h"

namespace editor {
namespace fs = std::filesystem;
using engine::world::Proposal;
using engine::world::World;

namespace {

// True when a script holds a Change object for this proposal. Only then is there a status to write
// back, so each verdict is pushed behind this check.
bool carries_change(const Proposal& proposal) { return rune::Shared<Change>::from(proposal.change).has_value(); }

}  // namespace

// The order of steps matters. Decisions go out first, so a verdict that take_proposals or
// review_next adds to `decided` in this call reaches its script at the next one. Publishing comes
// last, so a file opened by a request or for a review is already in what the scripts read.
void Editor::sync_with_world(World& world) {
    tests.update();
    take_decisions(world);
    // Taking the request out of the World makes it count once. A path that is no regular file is
    // dropped without a message.
    if (std::optional<std::string> request = std::exchange(world.open_request, std::nullopt)) {
        const fs::path path = mods_dir / base::path_from_utf8(*request);
        if (base::is_regular_file(path)) {
            open_file(path);
            shown = true;
        }
    }
    if (!contexts_dir) contexts_dir = world.folders.saves / "contexts";
    if (std::optional<std::string> name = std::exchange(world.context_request, std::nullopt);
        name && *name != context_name)
        switch_context(*name);
    // The active index is part of the signature, so merely switching tabs also rewrites the
    // context file.
    if (std::string signature = editor::tab_signature(tabs) + std::to_string(active); signature != tab_signature) {
        tab_signature = std::move(signature);
        write_context_file();
    }
    // run.action is an index into the list copied at the previous sync, so the runs must be
    // resolved before error_actions is replaced below. An index past the end of that list is
    // skipped.
    for (ErrorActionRun& run : std::exchange(error_action_runs, {})) {
        if (run.action >= error_actions.size()) continue;
        const engine::world::ErrorAction& action = error_actions[run.action];
        base::Result<rune::Value> error = error_object(mods_dir, run.source, run.message);
        if (error)
            world.argument_callbacks.push_back({"error_action", action.owner, action.function, std::move(*error)});
    }
    error_actions = world.error_actions;
    take_proposals(world);
    review_next();
    publish_open_files(world);
}

// Writes each verdict into the script's Change object. The list is taken out first, so no entry is
// handled twice.
void Editor::take_decisions(World& world) {
    for (Decided& entry : std::exchange(decided, {})) {
        const std::optional<rune::Shared<Change>> change = rune::Shared<Change>::from(entry.change);
        if (!change) continue;
        std::optional<rune::Mut<Change>> open = change->try_write();
        if (!open) continue;
        (*open)->status = std::move(entry.status);
        // Unit means the script set no callback. The callback is only queued here, after the
        // status was written, so it finds the verdict in place.
        if ((*open)->when_decided.tag() != rune::Tag::Unit)
            world.callback_queue.push_back({"when_decided", entry.owner, (*open)->when_decided});
    }
}

// Erases without recording a verdict. A caller that owes the script one must push it to `decided`
// first, as take_proposals does.
void Editor::drop_queued_proposals(const fs::path& path) {
    std::erase_if(proposals, [&](const Proposal& proposal) { return proposal.path == path; });
}

// The newest proposal for a path wins. With two for the same path in one batch, the second marks
// the first "replaced" and takes its place at the end of the queue, so one is left for that path.
void Editor::take_proposals(World& world) {
    for (Proposal& proposal : std::exchange(world.proposals, {})) {
        for (const Proposal& queued : proposals)
            if (queued.path == proposal.path && carries_change(queued))
                decided.push_back({queued.change, queued.owner, "replaced"});
        drop_queued_proposals(proposal.path);
        // The proposal under review can be outdated too. Clearing it lets review_next choose again
        // from the front of the queue.
        if (review && review->path == proposal.path) {
            if (carries_change(*review)) decided.push_back({review->change, review->owner, "replaced"});
            review.reset();
        }
        proposals.push_back(std::move(proposal));
    }
}

bool Editor::through_link(const fs::path& path) const {
    const std::optional<std::string> relative = relative_mod_path(mods_dir, path.lexically_normal());
    return relative && base::passes_through_link(mods_dir, base::path_from_utf8(*relative));
}

// Takes proposals from the front until one is open for review or the queue is empty. One that is
// passed over gets its verdict here: "rejected" for a link or a file that won't open, "unchanged"
// when the text is already there.
void Editor::review_next() {
    while (!review && !proposals.empty()) {
        Proposal next = std::move(proposals.front());
        proposals.erase(proposals.begin());
        if (through_link(next.path)) {
            if (carries_change(next)) decided.push_back({next.change, next.owner, "rejected"});
            set_status(fmt::format("Left out a change to {}: it goes through a link", mods_path_text(mods_dir, next.path)),
                       true);
            continue;
        }
        if (!next.deletion) {
            std::optional<std::string> current;
            // An open tab's text goes before the file on disk, so unsaved edits count as the
            // current state.
            for (const EditorTab& tab : tabs)
                if (tab.path == next.path) current = tab.text;
            // Line ends are made LF before comparing, so a file holding "a\r\nb" equals a proposed
            // "a\nb". A failed read leaves `current` unset and the proposal goes on to review.
            if (!current)
                if (base::Result<std::string> bytes = base::read_file(next.path)) current = base::crlf_to_lf(*bytes);
            if (current && *current == next.text) {
                if (carries_change(next)) decided.push_back({next.change, next.owner, "unchanged"});
                set_status(fmt::format("{} already has that change", base::path_to_utf8(next.path.filename())), false);
                continue;
            }
        }
        std::error_code error;
        // The overload with an error code doesn't throw; a check that fails returns false, and the
        // file is then treated as new.
        review_is_new_file = !next.deletion && !fs::exists(next.path, error);
        // A new file reaches the disk only once accepted. A file the editor can't show can't be
        // reviewed: it must not hold up the queue.
        if (!(review_is_new_file ? open_unwritten_file(next.path) : open_file(next.path))) {
            if (carries_change(next)) decided.push_back({next.change, next.owner, "rejected"});
            continue;
        }
        shown = true;
        review = std::move(next);
    }
}

void Editor::publish_open_files(World& world) const {
    // Copied only when a tab's text or the set of tabs changed: most frames change nothing.
    const auto same = [&](const engine::world::EditorFile& file, const EditorTab& tab) {
        return file.path == mods_path_text(mods_dir, tab.path) && file.text == tab.text;
    };
    if (!std::ranges::equal(world.editor_open_files, tabs, same)) {
        world.editor_open_files.clear();
        for (const EditorTab& tab : tabs) world.editor_open_files.push_back({mods_path_text(mods_dir, tab.path), tab.text});
    }
    // Also true when no tab is open, since any index is then past the end.
    if (active >= tabs.size()) {
        world.editor_file.reset();
        return;
    }
    // The index fits because the list was just made equal to `tabs`, entry by entry and in the
    // same order.
    const engine::world::EditorFile& shown = world.editor_open_files[active];
    if (!world.editor_file || world.editor_file->path != shown.path || world.editor_file->text != shown.text)
        world.editor_file = shown;
}

}  // namespace editor
