#pragma once
// The in-app editor's state between frames: the open tabs, the current editor context with
// its saved and deleted files, the proposals waiting for review and the decisions going back
// to scripts, the status line, the open confirmation and the editor window's layout. One per
// process, owned by the run loop, used on the main thread only.
//
// Where each part lives:
//   editor.cpp           construction, the tabs (open, save, close, trash), changes, the status
//                        line, quitting
//   editor_window.cpp    `ui`: the editor window in one frame
//   editor_context.cpp   the editor contexts, their saved files and the saved UI state
//   editor_sync.cpp      the exchange with the World: proposals, their review, decisions, the
//                        active file
//   cloud_side.cpp       the cloud side of each frame: the paths, package requests, installs
//   new_mod_dialog.cpp   the new mod / new experience dialog
//   confirm_dialog.cpp   what the open confirmation's buttons do
//   disk_check.cpp       the mods lists and the tabs checked against the disk
#include <chrono>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cloud/cloud_state.h"
#include "editor/code_edit_state.h"
#include "editor/highlight.h"
#include "editor/listing_cache.h"
#include "editor/mod_files.h"
#include "editor/state_path.h"
#include "editor/tests_panel.h"
#include "engine/world/world.h"
#include "protocol/link_file.h"
#include "sys/rect.h"
#include "ui/gui/panel_layout.h"
#include "ui/gui/style.h"

namespace scripting {
class ModRunner;
}

namespace editor {

using Clock = std::chrono::steady_clock;

// The GUI layer that shows the game view when the game is drawn inside the editor.
struct GameViewLayer {
    std::uint64_t id = 0;
    int order = 0;
};

// Which view the tabbed layout shows; a `Panel` view names a mod panel by its title.
struct EditorView {
    enum class Kind { Files, Code, Game, Panel };
    Kind kind = Kind::Code;
    std::string panel_title;  // empty unless `Panel`
    static EditorView panel(std::string title) { return {Kind::Panel, std::move(title)}; }
    bool operator==(const EditorView&) const = default;
};

// The touch layouts' toolbar, which slides away as the code scrolls down.
struct ToolbarSlide {
    float offset = 0;  // from minus the height to 0
    float height = 0;
    float last_scroll = 0;
};

struct EditorTab {
    std::filesystem::path path;
    std::string text;        // line feeds only
    std::string saved_text;  // as last loaded or saved
    std::optional<protocol::Installed> link;  // the installed copy of somebody else's mod holding the file
    std::optional<std::filesystem::file_time_type> modified_time;
    bool read_only = false;
    bool preview = true;  // replaced by the next opened file while it has no unsaved edits
    bool changed_on_disk = false;

    bool modified() const { return text != saved_text; }
};

// A file saved or deleted in the current editor context.
struct SessionChange {
    std::filesystem::path path;
    bool deleted = false;
    bool operator==(const SessionChange&) const = default;
};

// A Change whose outcome is known and whose script is still to hear it.
struct Decided {
    rune::Value change;
    engine::world::ModIndex owner = 0;
    std::string status;
};

// An error-action button pressed beside an error, for the World's next exchange.
struct ErrorActionRun {
    std::string source, message;
    std::size_t action = 0;
};

struct StatusLine {
    std::string text;
    Clock::time_point set;
    bool is_error = false;
};

// The new mod / new experience dialog's fields while it is open.
struct NewModForm {
    std::string title, folder_name;
    std::string name_space;  // without the "@"
    std::string error;       // of the last Create, shown in red
    bool namespace_is_new = false;  // typed in rather than picked from the list
    bool claim = true;              // claim a new namespace on the server after making the mod
    bool experience = false;
};

struct ConfirmSaveTab {
    std::size_t tab = 0;
};
struct ConfirmQuit {};
struct ConfirmDelete {
    std::filesystem::path path;
};
using EditorConfirm = std::variant<std::monostate, ConfirmSaveTab, ConfirmQuit, ConfirmDelete>;

class Editor final : public ui::gui::LayoutEditor {
public:
    static constexpr std::uint64_t kMaxEditableBytes = 1'048'576;

    explicit Editor(std::filesystem::path mods);

    // Once at start, before the mod runner exists: the cloud state polled and configured and
    // the account mirrored, so that the first scripts already see a sign-in under way.
    void refresh_cloud_paths(engine::world::World& world);

    // Files. Each reports in the status line; none returns an error.
    // Opens the file in a tab, or activates its tab; false when the file was refused.
    bool open_file(const std::filesystem::path& path);
    // A tab of its own, empty, for a file that isn't on disk yet: its first save writes it.
    bool open_unwritten_file(const std::filesystem::path& path);
    // False when nothing was written (a read-only tab, no such tab, a failed write).
    bool save_tab(std::size_t index, scripting::ModRunner& runner);
    // Moves a file or folder inside the mods folder to mods/.trash/<seconds>/<relative path>;
    // false when it was not moved.
    bool trash_file(const std::filesystem::path& path, scripting::ModRunner& runner);
    bool any_tab_modified() const;
    // True when quitting may go ahead (nothing unsaved, or the user confirmed).
    bool confirm_quit();

    // The exchange with the World before every mod update, and the context files.
    void sync_with_world(engine::world::World& world);
    std::optional<std::filesystem::path> context_file_path(std::string_view name) const;
    void write_context_file() const;
    void drop_queued_proposals(const std::filesystem::path& path);
    // Whether `path`, inside the mods folder, leads through a link: a proposal's write there would
    // land elsewhere than the path says, or replace the link with a file.
    bool through_link(const std::filesystem::path& path) const;

    // The editor window for one frame, inside the area the frame leaves it.
    // `area` is what the dock bars left of `window`; the layout follows the window's shape, so
    // that a bar coming or going never moves the editor to another edge.
    void ui(engine::world::World& world, scripting::ModRunner& runner, const sys::Rect& area,
            const std::optional<sys::Rect>& window = std::nullopt);
    // At most twice a second: the mods lists anew, and each tab against its file.
    void recheck_disk(const scripting::ModRunner& runner, Clock::time_point now);
    // The pressed button of the open confirmation (its position in `confirm_options`).
    void answer_confirm(std::size_t button, scripting::ModRunner& runner);
    // The cloud bookkeeping of every frame, inside the GUI frame and whether the editor is shown
    // or not: the `app` module's requests handed to the cloud state, the account window and the
    // cloud dialogs, and the account, the client release, the experience lists, the downloading
    // flag and the last cloud error mirrored into the World (cloud_side.cpp).
    void update_cloud_side(scripting::ModRunner& runner, engine::world::World& world);
    // The new mod / new experience dialog while its form is open, and what its Create makes.
    void new_mod_dialog(scripting::ModRunner& runner, engine::world::World& world);
    // A fresh form for a new mod or, with `experience`, a new experience; an older one is dropped.
    void open_new_dialog(bool experience);

    std::vector<ui::gui::LayoutEntry> ui_state_entries() const override;
    void restore_ui_state(const std::vector<ui::gui::LayoutEntry>& entries) override;
    void close_unchanged_tabs() override;
    bool made_for(std::string_view experience) const override { return experience == made_experience; }

    void set_status(std::string text, bool is_error);

    cloud::CloudState cloud;
    std::filesystem::path mods_dir;
    std::filesystem::path saves_folder;
    std::vector<EditorTab> tabs;
    std::size_t active = 0;
    std::string context_name;
    std::string made_experience;  // the experience the new-mod dialog made last, as its folder
    std::optional<std::filesystem::path> contexts_dir;
    std::vector<SessionChange> session_changes;  // at most one per path, the latest last
    std::string tab_signature;
    std::vector<Decided> decided;
    std::vector<engine::world::Proposal> proposals;
    std::optional<engine::world::Proposal> review;
    bool review_is_new_file = false;
    std::vector<engine::world::ErrorAction> error_actions;
    std::vector<ErrorActionRun> error_action_runs;
    std::optional<StatusLine> status;
    EditorConfirm confirm;
    Clock::time_point last_disk_check = Clock::now() - std::chrono::seconds(10);
    std::vector<ModListEntry> mods_list;
    std::vector<DirEntry> mods_tree;
    ListingCache listings;  // what the disk re-check read, by folder
    // The state panel: its watched paths, the mod picked in its chooser, the failure of the
    // last change, and each row's last short text.
    std::vector<std::string> state_watches;
    std::optional<std::string> state_pick;
    std::optional<std::string> state_message;
    state_panel::RecentTexts state_recent;
    highlight::LayoutCache state_long_text;  // the layout of the long text the state panel edits
    TestsPanel tests;
    std::optional<sys::Rect> game_view_rect;    // none: the game fills the window
    std::optional<GameViewLayer> game_view_layer;  // none: the game is drawn straight into the window
    std::optional<sys::Rect> pip_rect;
    bool shown = false;
    bool paused = false;
    bool single_step = false;
    bool quit_confirmed = false;
    bool fill = false;        // the editor fills the window and the game runs in a window over it
    bool tree_focus = false;  // the mods file tree shows only the edited files
    bool pip_open = true;
    bool tree_open = true;
    bool line_numbers = true;
    bool status_bar = true;
    bool wrap = false;
    bool state_open = false;
    float split_height = 0, split_offset = 0, game_strip = 76;
    EditorView view;  // of the tabbed layout
    bool find_requested = false, format_requested = false, shortcuts_open = false;
    // The code or its find bar held the keyboard in the last frame: F3 then steps through the
    // matches and goes nowhere else; anywhere else it is the assistant's key.
    bool code_takes_f3 = false;
    std::optional<NewModForm> new_form;  // while the new mod dialog is open
    std::optional<std::filesystem::path> last_revealed;  // the active file the tree last unfolded to
    CodeEditState code_edit;
    highlight::LayoutCache layout_cache;
    ToolbarSlide toolbar_slide;

private:
    // `own_tab`: never takes the place of a preview tab, as restored tabs each need their own.
    // `unwritten`: the file isn't on disk yet, and the tab starts empty.
    bool open_tab(const std::filesystem::path& path, bool own_tab, bool unwritten = false);
    // The mods folder joined with a path a saved file names, when it is a file inside.
    std::optional<std::filesystem::path> saved_file_path(std::string_view relative) const;
    void record_change(const std::filesystem::path& path, bool deleted);
    void remove_tabs(const std::function<bool(const EditorTab&)>& closes);
    void take_decisions(engine::world::World& world);
    void switch_context(const std::string& name);
    void take_proposals(engine::world::World& world);
    void review_next();
    void publish_open_files(engine::world::World& world) const;
    void take_package_requests(engine::world::World& world, scripting::ModRunner& runner);
    void finish_install(engine::world::World& world, scripting::ModRunner& runner);
};

// The discovered mods whose path still exists, in the runner's order, with their listings;
// the listings of `previous` (the entries of the round before) are reused where unchanged.
std::vector<ModListEntry> read_mod_folders(const scripting::ModRunner& runner, ListingCache& listings,
                                              std::vector<ModListEntry> previous = {});
// The same, every folder read afresh.
std::vector<ModListEntry> read_mod_folders(const scripting::ModRunner& runner);
// The file names of the tabs with unsaved edits, in tab order.
std::vector<std::string> modified_tab_names(const std::vector<EditorTab>& tabs);

// Every tab's path, each followed by "\n".
std::string tab_signature(const std::vector<EditorTab>& tabs);
// The white-space separated words of the text that read as numbers.
std::vector<float> parse_numbers(std::string_view text);

}  // namespace editor
