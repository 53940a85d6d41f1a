/*
 * Draws the editor's file panel once per frame. mod_tree works out which file to reveal, packs
 * references to the frame's data into one ListContext and hands it down: list_rows goes through
 * the plain mods, the namespaces and the remaining entries, and mod_rows and folder_rows descend
 * into whatever is shown open. A click on a row ends in a fold state or in TreeRequests; requests
 * are carried out after the list, because the rows hold pointers into the editor's lists and tabs.
 * Fold states sit in the list window's ImGui storage, so a Fold must be made while that window is
 * current.
 */
#include "editor/mod_tree.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "base/files.h"
#include "editor/tree_header.h"
#include "editor/widgets.h"
#include "engine/world/world.h"
#include "scripting/mods.h"
#include "ui/gui/context.h"
#include "modui/render_parts.h"
#include "ui/gui/fonts.h"

namespace editor::tree {
namespace fs = std::filesystem;

namespace {

using widgets::RowBadge;
using widgets::RowLabel;

constexpr ui::gui::Color32 kOffGrey = kFaintGrey;

// `path` lies under `folder` (component by component), not equal to it.
bool is_inside(const fs::path& path, const fs::path& folder) {
    // Walks both paths in step: mods/art/a.rn is inside mods/art, while mods/arts/a.rn is not,
    // though its text begins the same. Components are compared as spelled, with no link or ".."
    // resolved. A folder path ending in a separator has an empty last component and would not
    // match its own files.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return p != path.end();
}

// A fold state in the list area's memory, under (kind, key).
struct Fold {
    ImGuiStorage& memory;
    ImGuiID id;
    bool open;

    // The hash of the kind seeds the hash of the key, so a mod and a folder with the same key text
    // keep separate states. Nothing is written here: until store is called, the default given in
    // each frame decides.
    Fold(std::string_view kind, std::string_view key, bool open_by_default) : memory(*ImGui::GetStateStorage()) {
        id = ImHashStr(key.data(), key.size(), ImHashStr(kind.data(), kind.size(), ImGui::GetCurrentWindow()->ID));
        open = memory.GetBool(id, open_by_default);
    }
    // Keeps `open` in step with the storage, so that an unfolding by reveal_if already counts in
    // the same frame.
    void store(bool value) {
        open = value;
        memory.SetBool(id, value);
    }
    // Unfolds once for a file being revealed under it; the user may fold it again afterwards.
    void reveal_if(bool reveal_is_under) {
        if (reveal_is_under && !open) store(true);
    }
};

// The context menu of a row, opened by a secondary click or a long touch.
template <typename Menu>
void row_menu(const WidgetResponse& row, std::string_view id, Menu&& menu) {
    // The popup has the same name in each row and the pushed id tells them apart, so it must be
    // opened and begun inside the same id scope. EndPopup is due only when BeginPopup returned
    // true, PopID in either case.
    ImGui::PushID(id.data(), id.data() + id.size());
    if (row.secondary_clicked || row.long_touched) ImGui::OpenPopup("row_menu");
    if (ImGui::BeginPopup("row_menu")) {
        menu();
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

// A row scrolled out of sight only takes its room, as nothing in it can be seen or clicked:
// a tree of thousands of rows costs little more than the rows on screen. While a screen
// reader listens every row is drawn, so that it hears them all.
bool out_of_sight() {
    const ImVec2 size{1, widgets::kTreeRowHeight};
    if (ui::gui::GuiContext::current().accessibility_output() || ImGui::IsRectVisible(size)) return false;
    // The room must equal the height of a drawn row, or the list would shift as rows scroll in and
    // out. After a true result the caller must not draw the row as well.
    ImGui::Dummy(size);
    return true;
}

// The whole path is the key, so that folders named alike in different places fold separately.
std::string path_key(const fs::path& path) { return base::path_to_utf8(path); }

// Without a focus set each mod passes, with an empty one none does. A deleted file is a change
// too, so a mod that only lost files still passes.
bool passes_focus(const ListContext& list, const ModListEntry& mod) {
    if (!list.focus_set) return true;
    return std::ranges::any_of(*list.focus_set, [&](const SessionChange& change) {
        return change.path == mod.script || (mod.is_folder && is_inside(change.path, mod.folder));
    });
}

bool reveals(const ListContext& list, const ModListEntry& mod) {
    return list.reveal && (*list.reveal == mod.script || (mod.is_folder && is_inside(*list.reveal, mod.folder)));
}

// For a folder mod a modified tab anywhere below the folder counts, for a single file only the tab
// of its script.
bool has_unsaved_edits(const ListContext& list, const ModListEntry& mod) {
    return std::ranges::any_of(list.editor.tabs, [&](const EditorTab& tab) {
        return tab.modified() && (mod.is_folder ? is_inside(tab.path, mod.folder) : tab.path == mod.script);
    });
}

// Null when the index lies past the last tab. The pointer leads into editor.tabs and holds only
// until the tabs change.
const fs::path* active_path(const Editor& editor) {
    return editor.active < editor.tabs.size() ? &editor.tabs[editor.active].path : nullptr;
}

// The status a mod row shows: unsaved edits put it ahead of what the server has.
std::optional<cloud::SyncStatus> shown_status(const ListContext& list, const ModListEntry& mod) {
    const auto it = list.editor.cloud.sync_statuses.find(mod.name);
    if (it == list.editor.cloud.sync_statuses.end()) return std::nullopt;
    // A copy, so the stored status stays as it was. Unsaved edits turn UpToDate into LocalAhead
    // and ServerNewer into Diverged; the other kinds stay as they are.
    cloud::SyncStatus status = it->second;
    if (has_unsaved_edits(list, mod)) {
        if (status.kind == cloud::SyncStatus::Kind::UpToDate) status.kind = cloud::SyncStatus::Kind::LocalAhead;
        else if (status.kind == cloud::SyncStatus::Kind::ServerNewer) status.kind = cloud::SyncStatus::Kind::Diverged;
    }
    return status;
}

std::optional<RowBadge> badge_of(const cloud::SyncStatus& status) {
    switch (status.kind) {
        case cloud::SyncStatus::Kind::NotSubmitted: return RowBadge{"new", {160, 175, 195, 255}};
        case cloud::SyncStatus::Kind::UpToDate: return std::nullopt;
        case cloud::SyncStatus::Kind::LocalAhead: return RowBadge{"\u2191", kPositiveGreen};
        case cloud::SyncStatus::Kind::ServerNewer: return RowBadge{"\u2193", {100, 175, 245, 255}};
        case cloud::SyncStatus::Kind::Diverged: return RowBadge{"\u21c5", {240, 150, 80, 255}};
    }
    return std::nullopt;
}

// The first state that fits wins: off, then a problem, then loaded, else loading. The sync text is
// added below it unless the mod is up to date.
std::string mod_tooltip(const ModListEntry& mod, const sys::Problem* problem,
                        const std::optional<cloud::SyncStatus>& status) {
    std::string text;
    if (!mod.on) {
        text = "Off: long-press (or right-click) to turn it on";
    } else if (problem) {
        // Keeps the first line only: "bad token\r\nat 3" is cut at the line feed, then loses the
        // carriage return and leaves "bad token". Without a line feed the whole message stays.
        std::string_view line = std::string_view(problem->message).substr(0, problem->message.find('\n'));
        if (line.ends_with('\r')) line.remove_suffix(1);
        text = problem->message.empty() ? "error" : std::string(line);
    } else if (mod.loaded) {
        text = fmt::format("Running ({})", base::path_to_utf8(mod.script));
    } else {
        text = "Loading";
    }
    if (status && status->kind != cloud::SyncStatus::Kind::UpToDate) text += "\n" + cloud::sync_status_text(*status);
    return text;
}

// "@art/lamp" gives "lamp", as the namespace has a row of its own above. A name without "@" or
// without a slash comes back whole. The view points into the argument's text.
std::string_view short_name(std::string_view name) {
    const std::size_t slash = name.find('/');
    return name.starts_with('@') && slash != std::string_view::npos ? name.substr(slash + 1) : name;
}

// Deleted files are missing from a listing of the disk, so their rows come from the session's
// changes. They stand flat under the mod by file name, whatever sub-folder they were in.
void deleted_rows(ListContext& list, int depth, const ModListEntry& mod) {
    for (const SessionChange& change : list.editor.session_changes) {
        if (!change.deleted || !is_inside(change.path, mod.folder)) continue;
        RowLabel label{fmt::format("{} (deleted)", base::path_to_utf8(change.path.filename())),
                       ui::gui::GuiContext::current().style().weak_text_color(), true};
        widgets::tree_rows(depth, false, widgets::kLeaf, label, "Deleted this session", std::nullopt);
    }
}

void namespace_rows(ListContext& list, std::string_view name_space) {
    // The slash is part of the prefix, so that "@art/" does not match "@arts/lamp".
    const std::string prefix = fmt::format("@{}/", name_space);
    std::vector<const ModListEntry*> members;
    for (const ModListEntry& mod : list.editor.mods_list)
        if (mod.name.starts_with(prefix)) members.push_back(&mod);
    const bool any_passes = std::ranges::any_of(members, [&](const ModListEntry* mod) { return passes_focus(list, *mod); });
    if (list.focus && !any_passes) return;

    Fold fold("scope", name_space, list.focus);
    fold.reveal_if(std::ranges::any_of(members, [&](const ModListEntry* mod) { return reveals(list, *mod); }));
    // The focus view shows the group open whatever the fold holds. This is settled before the
    // click is read, so a click shows from the next frame on.
    const bool shown_open = list.focus || fold.open;
    const RowLabel label{fmt::format("@{}", name_space), ui::gui::GuiContext::current().style().strong_text_color(), false};
    const auto [row, arrow] =
        widgets::tree_rows(0, false, shown_open ? widgets::kOpen : widgets::kClosed, label);
    // kLeaf in `arrow` means that the arrow was not used. The row has nothing to open, so a click
    // anywhere on it folds too.
    if (arrow != widgets::kLeaf || row.clicked) fold.store(!shown_open);
    if (!shown_open) return;
    for (const ModListEntry* mod : members)
        if (passes_focus(list, *mod)) mod_rows(list, 1, *mod);
}

// The mod's own row: its label, tooltip and badge tell its state.
void mod_row(ListContext& list, int depth, const ModListEntry& mod, bool selected, std::optional<Fold>& fold,
             int fold_state) {
    // Problems are found by this text, so it must match the tag they carry; the first match is the
    // one shown.
    const std::string tag = fmt::format("mod {}", mod.name);
    const auto problem_it = std::ranges::find(list.problems, tag, &sys::Problem::tag);
    const sys::Problem* problem = problem_it == list.problems.end() ? nullptr : &*problem_it;
    const std::optional<cloud::SyncStatus> status = shown_status(list, mod);
    const std::optional<RowBadge> badge = status ? badge_of(*status) : std::nullopt;

    RowLabel label{std::string(short_name(mod.name)), std::nullopt, false};
    if (!mod.on) label = {fmt::format("{}  (off)", label.text), kOffGrey, false};
    else if (problem) label.color = kDestructiveRed;
    const auto [row, arrow] =
        widgets::tree_rows(depth, selected, fold_state, label, mod_tooltip(mod, problem, status), badge);
    // A click on the row opens the script, so only the arrow folds here.
    if (fold && arrow != widgets::kLeaf) fold->store(arrow == widgets::kOpen);
    if (row.clicked) list.requests.open = mod.script;
    row_menu(row, tag, [&] { mod_menu(mod, list.requests.menus); });
}

}  // namespace

void mod_rows(ListContext& list, int depth, const ModListEntry& mod) {
    const fs::path* active = active_path(list.editor);
    const bool selected = active && *active == mod.script;
    int fold_state = widgets::kLeaf;
    std::optional<Fold> fold;
    if (mod.is_folder) {
        // The fold is settled before the sight test, because a row out of sight can still have
        // visible rows under it.
        fold.emplace("mod", mod.name, list.focus);
        fold->reveal_if(list.reveal && is_inside(*list.reveal, mod.folder));
        fold_state = list.focus || fold->open ? widgets::kOpen : widgets::kClosed;
    }
    if (!out_of_sight()) mod_row(list, depth, mod, selected, fold, fold_state);
    // Comes after the row or its placeholder, as the scroll call aims at the last item; 0.5 places
    // it in the middle of the view.
    if (selected && list.reveal) ImGui::SetScrollHereY(0.5f);

    // A single-file mod keeps kLeaf and ends here, so the lines below can rely on a folder.
    if (fold_state != widgets::kOpen) return;
    folder_rows(list, depth + 1, mod.contents);
    if (list.focus) deleted_rows(list, depth + 1, mod);
}

void folder_rows(ListContext& list, int depth, const std::vector<DirEntry>& entries) {
    const fs::path* active = active_path(list.editor);
    for (const DirEntry& entry : entries) {
        // In the focus view a folder stays when a change lies anywhere below it, a file only when
        // it changed itself.
        if (list.focus_set && !std::ranges::any_of(*list.focus_set, [&](const SessionChange& change) {
                return entry.children ? is_inside(change.path, entry.path) : change.path == entry.path;
            }))
            continue;
        if (entry.children) {
            Fold fold("folder", path_key(entry.path), list.focus);
            fold.reveal_if(list.reveal && is_inside(*list.reveal, entry.path));
            const bool shown_open = list.focus || fold.open;
            // Only the folder's own row is skipped. What it holds must still be walked, since it
            // may reach into view and has to take its room.
            if (out_of_sight()) {
                if (shown_open) folder_rows(list, depth + 1, *entry.children);
                continue;
            }
            const auto [row, arrow] = widgets::tree_rows(depth, false, shown_open ? widgets::kOpen : widgets::kClosed,
                                                         {fmt::format("{}/", entry.name), std::nullopt, false});
            if (arrow != widgets::kLeaf || row.clicked) fold.store(!shown_open);
            row_menu(row, path_key(entry.path), [&] { folder_menu(entry, list.requests.menus); });
            if (shown_open) folder_rows(list, depth + 1, *entry.children);
            continue;
        }
        const bool revealed = list.reveal && *list.reveal == entry.path;
        if (out_of_sight()) {
            // The placeholder has taken the file's place, so the list can scroll there without
            // drawing the row first.
            if (revealed) ImGui::SetScrollHereY(0.5f);
            continue;
        }
        const bool unsaved = std::ranges::any_of(
            list.editor.tabs, [&](const EditorTab& tab) { return tab.path == entry.path && tab.modified(); });
        const auto [row, arrow] = widgets::tree_rows(depth, active && *active == entry.path, widgets::kLeaf,
                                                     {fmt::format("{}{}", entry.name, unsaved ? " *" : ""), std::nullopt, false});
        if (revealed) ImGui::SetScrollHereY(0.5f);
        if (row.clicked) list.requests.open = entry.path;
        row_menu(row, path_key(entry.path), [&] { file_menu(entry, list.requests.menus); });
    }
}

namespace {

// Step 4 of the frame: the path to unfold to, only in the frame its tab became active.
std::optional<fs::path> take_reveal(Editor& editor) {
    const fs::path* active = active_path(editor);
    if (!active) {
        // Forgetting the path lets the same file be revealed again when it is reopened after the
        // last tab was closed.
        editor.last_revealed.reset();
        return std::nullopt;
    }
    // The same path as before asks for nothing, which leaves the user free to scroll away or fold.
    if (editor.last_revealed == *active) return std::nullopt;
    editor.last_revealed = *active;
    return *active;
}

void sync_line(Editor& editor) {
    if (!editor.cloud.account) return;
    // A mod not yet submitted counts as one to send. Statuses of one NotSubmitted, two LocalAhead
    // and one ServerNewer give up 3, down 1, diverged 0.
    int up = 0, down = 0, diverged = 0;
    for (const auto& [name, status] : editor.cloud.sync_statuses) {
        switch (status.kind) {
            case cloud::SyncStatus::Kind::NotSubmitted:
            case cloud::SyncStatus::Kind::LocalAhead: ++up; break;
            case cloud::SyncStatus::Kind::ServerNewer: ++down; break;
            case cloud::SyncStatus::Kind::Diverged: ++diverged; break;
            case cloud::SyncStatus::Kind::UpToDate: break;
        }
    }
    if (up + down + diverged > 0) sync_status(up, down, diverged, editor.cloud.sharing_open);
}

void list_rows(ListContext& list) {
    const Editor& editor = list.editor;
    if (list.focus && editor.session_changes.empty()) {
        modui::parts::line_label("Nothing changed yet this session.", ui::gui::kSmallTextSize,
                                 ui::gui::GuiContext::current().style().weak_text_color());
        return;
    }
    for (const ModListEntry& mod : editor.mods_list)
        if (!mod.name.starts_with('@') && passes_focus(list, mod)) mod_rows(list, 0, mod);

    std::string_view previous;
    for (const ModListEntry& mod : editor.mods_list) {
        const std::size_t slash = mod.name.find('/');
        if (!mod.name.starts_with('@') || slash == std::string::npos) continue;
        const std::string_view name_space = std::string_view(mod.name).substr(1, slash - 1);
        // Each namespace is drawn at its first mod by comparing with the name before, which relies
        // on mods_list keeping a namespace's mods together. The data() test tells the start value
        // from a real but empty name.
        if (name_space == previous && previous.data()) continue;
        previous = name_space;
        namespace_rows(list, name_space);
    }
    if (!editor.mods_tree.empty()) {
        ImGui::Separator();
        folder_rows(list, 0, editor.mods_tree);
    }
}

}  // namespace

void mod_tree(Editor& editor, scripting::ModRunner& runner, engine::world::World& world) {
    tree_header(world.experience_name, editor);
    sync_line(editor);
    // The context refers to these locals, so they must live until the list is drawn.
    const std::vector<sys::Problem> problems = sys::problems();
    // Called once per frame only, as the call also records the path as revealed.
    const std::optional<fs::path> reveal = take_reveal(editor);

    TreeRequests requests;
    ListContext list{problems, editor, editor.tree_focus, reveal,
                     editor.tree_focus ? &editor.session_changes : nullptr, requests};
    if (ImGui::BeginChild("mod_tree_list", {0, 0})) list_rows(list);
    // ImGui wants EndChild even when BeginChild returned false.
    ImGui::EndChild();

    // No row is using the lists any more, so they may change now. A file opened here can be
    // revealed in a later frame at the earliest.
    carry_out(requests.menus, editor, world, runner);
    if (requests.open) editor.open_file(*requests.open);
}

}  // namespace editor::tree
