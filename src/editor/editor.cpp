/*
 * Opens, saves, trashes and drops the editor's tabs, and decides whether quitting may go ahead. A
 * tab counts as edited while its text differs from saved_text, so loading and saving both leave
 * the two equal, and replacing a preview or quitting depends on that comparison. A successful save
 * or deletion also asks the runner for a rescan, records the change and rewrites the context file.
 * When reading, writing or moving a file fails, the reason goes to the status line and the caller
 * gets false.
 */
#include "editor/editor.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "cloud/mod_link.h"
#include "engine/world/script_access.h"
#include "scripting/mods.h"
#include "sys/trash.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// The system's part of a write error, which names the path itself.
std::string write_reason(const fs::path& path, const std::string& error) {
    // With the path a.txt, "Could not write a.txt: disk full" becomes "disk full"; an error worded
    // otherwise is returned whole.
    const std::string prefix = fmt::format("Could not write {}: ", base::path_to_utf8(path));
    return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

// Empty when the time can't be read. An empty value equals no time, so recheck_tab treats the next
// time it can read as a change.
std::optional<fs::file_time_type> modified_time_of(const fs::path& path) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace

Editor::Editor(fs::path mods) : mods_dir(std::move(mods)) {}

void Editor::set_status(std::string text, bool is_error) {
    status = StatusLine{std::move(text), Clock::now(), is_error};
}

bool Editor::open_file(const fs::path& path) { return open_tab(path, false); }

bool Editor::open_unwritten_file(const fs::path& path) { return open_tab(path, true, true); }

bool Editor::open_tab(const fs::path& path, bool own_tab, bool unwritten) {
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].path == path) {
            active = i;
            return true;
        }
    // The system would end the name at the NUL and open another file.
    if (path.native().find('\0') != std::string::npos) {
        set_status(fmt::format("Couldn't open: {}", std::strerror(EINVAL)), true);
        return false;
    }
    // Both texts start empty, so the tab counts as unedited until something is typed, and with no
    // time stored recheck_tab leaves it alone while the file is missing.
    if (unwritten) {
        tabs.push_back({path, {}, {}, cloud::find_mod_link(path, cloud.account_id()), std::nullopt});
        active = tabs.size() - 1;
        return true;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    const bool too_big = !error && size > kMaxEditableBytes;
    // Taken before the read: a write that lands in between leaves an older time here, and
    // recheck_tab then notices it.
    const std::optional<fs::file_time_type> modified = modified_time_of(path);

    base::Result<std::string> bytes = base::read_file(path);
    if (!bytes) {
        set_status(fmt::format("Couldn't open: {}", bytes.error()), true);
        return false;
    }
    if (bytes->find('\0') != std::string::npos) {
        set_status("That's not a text file", true);
        return false;
    }
    // The cut can fall inside a multi-byte character, which makes valid text fail the check below;
    // that is why a cut file is repaired instead of refused.
    if (too_big) bytes->resize(kMaxEditableBytes);
    std::string text;
    if (base::is_valid_utf8(*bytes)) {
        text = base::crlf_to_lf(*bytes);
    } else if (too_big) {
        text = base::to_valid_utf8(*bytes);
    } else {
        set_status("That's not a text file", true);
        return false;
    }

    // Members are initialised in order, so `text` is copied into the tab's text before it is moved
    // into saved_text, and the tab starts unedited.
    EditorTab tab{path, text, std::move(text), cloud::find_mod_link(path, cloud.account_id()), modified};
    // Saving a cut file would overwrite the whole one with its first part.
    tab.read_only = too_big || (tab.link && tab.link->license == protocol::License::PlayOnly);
    for (std::size_t i = 0; i < tabs.size() && !own_tab; ++i)
        if (tabs[i].preview && !tabs[i].modified()) {
            tabs[i] = std::move(tab);
            active = i;
            return true;
        }
    tabs.push_back(std::move(tab));
    active = tabs.size() - 1;
    return true;
}

bool Editor::save_tab(std::size_t index, scripting::ModRunner& runner) {
    if (index >= tabs.size() || tabs[index].read_only) return false;
    EditorTab& tab = tabs[index];
    // Atomic, so a crash or a full disk never leaves a mod's source cut short.
    if (base::Status written = base::write_file_atomic(tab.path, tab.text); !written) {
        set_status(fmt::format("Couldn't save: {}", write_reason(tab.path, written.error())), true);
        return false;
    }
    tab.preview = false;
    tab.saved_text = tab.text;
    // Read back after the write, so that recheck_tab doesn't take the editor's own save for a
    // change from outside.
    tab.modified_time = modified_time_of(tab.path);
    tab.changed_on_disk = false;
    runner.rescan_soon();
    record_change(tab.path, false);
    write_context_file();
    cloud.sync_scan_needed = true;
    set_status(fmt::format("Saved {}", base::path_to_utf8(tab.path.filename())), false);
    return true;
}

bool Editor::trash_file(const fs::path& given, scripting::ModRunner& runner) {
    const fs::path path = given.lexically_normal();
    // Normalised first, so that ".." parts are resolved before the path is tested against the mods
    // folder. A path with no relative form, or an empty one, is refused without a status message.
    const std::optional<std::string> relative = relative_mod_path(mods_dir, path);
    if (!relative || relative->empty()) return false;
    const fs::path destination = sys::trash_destination(mods_dir, base::path_from_utf8(*relative));
    std::error_code error;
    fs::create_directories(destination.parent_path(), error);
    if (!error) fs::rename(path, destination, error);
    if (error) {
        set_status(fmt::format("Couldn't delete {}: {}", *relative, error.message()), true);
        return false;
    }
    // Whole components, so deleting mods/foo keeps the tabs of mods/foo2.
    remove_tabs([&](const EditorTab& tab) { return base::path_within(path, tab.path); });
    // Clears away parents the move left empty, going upwards and stopping below the mods folder.
    // fs::remove refuses a folder that still holds something, which ends the loop: after
    // mods/a/b/c, b goes if empty, then a.
    for (fs::path folder = path.parent_path(); folder != mods_dir && base::path_within(mods_dir, folder);
         folder = folder.parent_path())
        if (!fs::remove(folder, error) || error) break;
    runner.rescan_soon();
    // Backdated past the half-second limit in recheck_disk, so its next call rereads the lists.
    last_disk_check = Clock::now() - std::chrono::seconds(10);
    record_change(path, true);
    write_context_file();
    set_status(fmt::format("Deleted {} (a copy is in mods/.trash)", *relative), false);
    return true;
}

bool Editor::any_tab_modified() const {
    return std::ranges::any_of(tabs, &EditorTab::modified);
}

// Asks at most once per answer: the false return holds the quit back, and answer_confirm sets the
// flag that lets a later call through. The editor is shown because the question appears in it.
bool Editor::confirm_quit() {
    if (quit_confirmed || !any_tab_modified()) return true;
    shown = true;
    confirm = ConfirmQuit{};
    return false;
}

void Editor::close_unchanged_tabs() {
    remove_tabs([](const EditorTab& tab) { return !tab.modified(); });
    shown = false;
    fill = false;
    pip_rect.reset();
}

void Editor::record_change(const fs::path& path, bool deleted) {
    // Dropping the older entry first means a file saved and then deleted is listed once, as
    // deleted.
    std::erase_if(session_changes, [&](const SessionChange& change) { return change.path == path; });
    session_changes.push_back({path, deleted});
}

void Editor::remove_tabs(const std::function<bool(const EditorTab&)>& closes) {
    for (std::size_t i = 0; i < tabs.size();) {
        if (!closes(tabs[i])) {
            ++i;
            continue;
        }
        // The next tab slides into slot i, so i isn't advanced here.
        tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(i));
        // Keeps `active` on the same tab when an earlier one goes: with 3 active, removing 1 gives
        // 2. Removing the active tab itself selects its left neighbour, or the new first tab when
        // it was at 0. With no tabs left `active` is 0, so it is an index only while `tabs` isn't
        // empty.
        if (active != 0 && i <= active) --active;
    }
}

}  // namespace editor
