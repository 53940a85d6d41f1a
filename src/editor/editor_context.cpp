// Editor contexts (the files changed and the tabs open in one assistant conversation, kept in
// saves/contexts/<name>.txt) and the editor's entries of the saved panel layout.
#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <utility>

#include "base/files.h"
#include "base/file_status.h"
#include "base/paths.h"
#include "base/text.h"
#include "editor/editor.h"
#include "sys/data_files.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// The name becomes a file name, so only ASCII letters, digits, `_` and `-` pass: "chat-12" is
// accepted, while "../x" and "a.b" are refused because dots and slashes aren't in the set.
bool is_context_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// A plain decimal index, an optional leading "+" allowed; anything else counts as 0.
std::size_t index_value(std::string_view text) {
    // `std::from_chars` takes no leading plus itself, so one is stripped: "+3" gives 3, but "++3"
    // gives 0.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up: "12" gives 12, while "12x", "-1", a lone "+" and a number
    // too large for `std::size_t` all give 0.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

const char* flag(bool on) { return on ? "1" : "0"; }

}  // namespace

// Paths in tab order, each closed by a newline, so opening, closing or reordering tabs changes the
// result, while edits to a tab's text don't.
std::string tab_signature(const std::vector<EditorTab>& tabs) {
    std::string signature;
    for (const EditorTab& tab : tabs) {
        signature += base::path_to_utf8(tab.path);
        signature += '\n';
    }
    return signature;
}

std::vector<float> parse_numbers(std::string_view text) {
    std::vector<float> numbers;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && base::is_unicode_space(static_cast<unsigned char>(text[pos]))) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !base::is_unicode_space(static_cast<unsigned char>(text[end]))) ++end;
        // Copied because `std::strtof` needs a terminating null, which a view into the middle of
        // the text lacks.
        const std::string word(text.substr(pos, end - pos));
        if (!word.empty()) {
            char* stop = nullptr;
            const float number = std::strtof(word.c_str(), &stop);
            // A word counts only when the parser reaches its end; others are dropped without a
            // placeholder, so "10 x 20" yields two numbers and later ones move up.
            if (stop == word.c_str() + word.size()) numbers.push_back(number);
        }
        pos = end;
    }
    return numbers;
}

// Only resolves the path. Whether a file is there is left to the callers, since a recorded
// deletion names a file that may be gone.
std::optional<fs::path> Editor::saved_file_path(std::string_view relative) const {
    const std::optional<std::string> accepted = base::mods_relative_path(relative);
    if (!accepted) return std::nullopt;
    return mods_dir / base::path_from_utf8(*accepted);
}

std::optional<fs::path> Editor::context_file_path(std::string_view name) const {
    if (!contexts_dir || !is_context_name(name)) return std::nullopt;
    return *contexts_dir / fmt::format("{}.txt", name);
}

// Does nothing without a contexts folder or a usable context name, which includes the empty name
// of an editor in no context.
void Editor::write_context_file() const {
    const std::optional<fs::path> path = context_file_path(context_name);
    if (!path) return;
    std::string text;
    // Two passes over the same list put the changed files ahead of the deleted ones. Paths for
    // which `relative_mod_path` gives nothing are left out.
    for (const bool deleted : {false, true})
        for (const SessionChange& change : session_changes)
            if (change.deleted == deleted)
                if (std::optional<std::string> relative = relative_mod_path(mods_dir, change.path))
                    text += fmt::format("{} = {}\n", deleted ? "deleted" : "changed", *relative);
    for (const EditorTab& tab : tabs)
        if (std::optional<std::string> relative = relative_mod_path(mods_dir, tab.path))
            text += fmt::format("tab = {}\n", *relative);
    text += fmt::format("active = {}\n", active);
    // Atomic, so a crash while writing never leaves a context cut short; errors are ignored.
    // The folder is the saves folder's "contexts", so the data folder is two up.
    (void)sys::write_data_file(contexts_dir->parent_path().parent_path(), *path, text);
}

void Editor::switch_context(const std::string& name) {
    // Saves the context being left, so it has to run while `context_name` still holds the old
    // name.
    write_context_file();
    const bool had_name = !context_name.empty();
    // An empty name leaves contexts altogether: the recorded changes go, the open tabs stay.
    if (name.empty()) {
        context_name.clear();
        session_changes.clear();
        return;
    }
    std::optional<std::string> file;
    // A file that can't be read or isn't valid UTF-8 is treated like one that doesn't exist.
    if (std::optional<fs::path> path = context_file_path(name))
        if (base::Result<std::string> text = base::read_file(*path); text && base::is_valid_utf8(*text)) file = *text;
    context_name = name;
    // Going from no context to a new one adopts the current tabs and changes as its first
    // contents. Going from "a" to a new "b" falls through instead, so the work of "a" isn't
    // carried over.
    if (!file && !had_name) {
        write_context_file();
        return;
    }
    session_changes.clear();
    // Tabs with unsaved edits stay open across the switch, so no typed text is lost.
    remove_tabs([](const EditorTab& tab) { return !tab.modified(); });
    if (!file) return;
    std::size_t restore_active = 0;
    for (const auto& [key, value] : ui::gui::parse_layout_entries(*file)) {
        if (value.find("..") != std::string::npos) continue;  // a path that climbs out
        const std::optional<fs::path> path = saved_file_path(value);
        // No check for the file here, unlike for tabs: a change is part of the record even when
        // its file no longer exists.
        if ((key == "changed" || key == "deleted") && path)
            record_change(*path, key == "deleted");
        else if (key == "tab" && path && base::is_regular_file(*path))
            open_tab(*path, true);
        else if (key == "active")
            restore_active = index_value(value);
    }
    // Applied after the loop, when the reopened tabs can be counted; an index beyond them leaves
    // `active` as it is.
    if (restore_active < tabs.size()) active = restore_active;
}

std::vector<ui::gui::LayoutEntry> Editor::ui_state_entries() const {
    std::vector<ui::gui::LayoutEntry> entries = {{"editor", flag(shown)}, {"fill", flag(fill)}};
    // Saved as position and size, not as two corners: a rectangle from 10,20 to 310,220 is written
    // "10 20 300 200".
    if (pip_rect)
        entries.emplace_back("pip", fmt::format("{} {} {} {}", pip_rect->min_x, pip_rect->min_y, pip_rect->width(),
                                                pip_rect->height()));
    entries.emplace_back("pip_open", flag(pip_open));
    for (const EditorTab& tab : tabs)
        if (std::optional<std::string> relative = relative_mod_path(mods_dir, tab.path))
            entries.emplace_back("tab", std::move(*relative));
    entries.emplace_back("active", std::to_string(active));
    entries.emplace_back("tests", flag(tests.open));
    // Only the mod's name is saved; the value held beside it starts out empty again after a
    // restore.
    for (const auto& [mod, seen] : tests.run_on_save) entries.emplace_back("test_on_save", mod);
    entries.emplace_back("state", flag(state_open));
    for (const std::string& watch : state_watches) entries.emplace_back("state_watch", watch);
    entries.emplace_back("wrap", flag(wrap));
    entries.emplace_back("line_numbers", flag(line_numbers));
    entries.emplace_back("status_bar", flag(status_bar));
    return entries;
}

void Editor::restore_ui_state(const std::vector<ui::gui::LayoutEntry>& entries) {
    // Maps the on/off keys to their members. A key missing from the entries leaves its member at
    // its present value, so older layouts keep the defaults; keys must match those in
    // `ui_state_entries`.
    const std::pair<const char*, bool*> flags[] = {
        {"editor", &shown},         {"fill", &fill}, {"pip_open", &pip_open}, {"line_numbers", &line_numbers},
        {"status_bar", &status_bar}, {"wrap", &wrap}, {"state", &state_open}, {"tests", &tests.open},
    };
    std::size_t restore_active = 0;
    for (const auto& [key, value] : entries) {
        for (const auto& [name, target] : flags)
            if (key == name) *target = value == "1";
        if (key == "pip") {
            const std::vector<float> numbers = parse_numbers(value);
            // Turns the saved size back into corners: "10 20 300 200" becomes 10,20 to 310,220.
            // With any other count of numbers the present rectangle stays.
            if (numbers.size() == 4)
                pip_rect = sys::Rect{numbers[0], numbers[1], numbers[0] + numbers[2], numbers[1] + numbers[3]};
        } else if (key == "tab" && value.find("..") == std::string::npos) {
            if (const std::optional<fs::path> path = saved_file_path(value); path && base::is_regular_file(*path))
                open_tab(*path, true);
        } else if (key == "active") {
            restore_active = index_value(value);
        } else if (key == "state_watch") {
            // Appends to the watches already held, where the flags above overwrite.
            state_watches.push_back(value);
        } else if (key == "test_on_save") {
            tests.run_on_save.emplace(value, std::nullopt);
        }
    }
    if (restore_active < tabs.size()) active = restore_active;
}

}  // namespace editor
