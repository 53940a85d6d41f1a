#pragma once
// The new mod / new experience dialog: a modal form that makes a mod folder ready to run and
// to test (or an experience), optionally inside a namespace folder, then opens its files.
// Nothing it makes lands outside the mods folder: the folder name and the namespace are
// checked to plain names first.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"

namespace editor {

// The files of a new plain mod: a spinning triangle and a test that it turns.
extern const std::string_view kNewModScript;
extern const std::string_view kNewModTests;

// What the dialog's body asked for in this frame.
struct NewDialogAsk {
    bool create = false;
    bool cancel = false;
};

// The names after "@" of the mods folder's namespace folders that are valid text; none when
// the folder can't be read.
std::vector<std::string> local_namespaces(const std::filesystem::path& mods);

// The body of the dialog, editing the form; `names` is the namespace list.
NewDialogAsk new_dialog_form(NewModForm& form, const std::vector<std::string>& names, cloud::CloudState& cloud);
void new_dialog_heading(const NewModForm& form, bool& cancel);
void namespace_picker(NewModForm& form, const std::vector<std::string>& names, const cloud::CloudState& cloud);
// The namespace drop-down's entries: "None (your own folder)", each of `names` (marked when
// `server_names` holds it too), then "New namespace…"; whether the choice changed.
bool namespace_choices(std::string& name_space, bool& is_new, std::span<const std::string> names,
                       std::span<const std::string> server_names);
void new_dialog_buttons(NewDialogAsk& ask);

}  // namespace editor
