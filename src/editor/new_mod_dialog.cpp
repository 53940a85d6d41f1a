/*
 * Runs the dialog that makes a mod or an experience, from the form to the files on disk.
 * open_new_dialog puts a fresh NewModForm into the editor, and new_mod_dialog draws it in each
 * frame while it is there. The drawing functions edit the form and collect a NewDialogAsk;
 * cancelling or creating waits until they have returned, since either may destroy the form they
 * refer to. create_from_form goes through its checks before it writes to the disk, and a failure
 * leaves a message in the form for the next frame to show.
 */
#include "editor/new_mod_dialog.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>

#include "base/files.h"
#include "base/text.h"
#include "base/unicode.h"
#include "cloud/ui/choice_lists.h"
#include "editor/row_menus.h"
#include "editor/widgets.h"
#include "engine/world/world.h"
#include "protocol/names.h"
#include "scripting/experiences.h"
#include "scripting/mods.h"
#include "ui/gui/bars.h"
#include "ui/gui/context.h"
#include "ui/gui/layers.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"

namespace editor {
namespace fs = std::filesystem;

// Must fit kNewModTests: init returns the actor, and update takes it as its second argument and
// raises its yaw. Renaming a function or dropping the turn would make the new mod's own test fail.
const std::string_view kNewModScript =
    "pub fn init() {\n"
    "    let m = Mesh::new();\n"
    "    m.color(0.95, 0.45, 0.15);\n"
    "    let a = m.vertex(-0.5, 0.0, -0.5);\n"
    "    let b = m.vertex(0.5, 0.0, -0.5);\n"
    "    let c = m.vertex(0.0, 1.0, 0.5);\n"
    "    m.triangle(a, b, c);\n"
    "    let spin = spawn(m);\n"
    "    spin\n"
    "}\n"
    "\n"
    "pub fn update(dt, spin) {\n"
    "    spin.yaw += 1.0 * dt;\n"
    "}\n";

// The test passes 0.5 as dt, so the yaw rises by 0.5; it checks only that the value grew.
const std::string_view kNewModTests =
    "// Tests: functions marked #[test]. Run them with the Tests button in the editor's bar,\n"
    "// the \u25b6 beside each one, or Run on save. This file is only compiled for tests.\n"
    "\n"
    "#[test]\n"
    "fn it_turns() {\n"
    "    let spin = crate::init();\n"
    "    let before = spin.yaw;\n"
    "    crate::update(0.5, spin);\n"
    "    assert!(spin.yaw > before, \"update should turn the actor\");\n"
    "}\n";

namespace {


// Does not look at whether anyone is signed in; both callers test cloud.account first.
bool owns(const cloud::CloudState& cloud, std::string_view name_space) {
    return std::ranges::find(cloud.namespaces, name_space) != cloud.namespaces.end();
}

// The local namespaces and the signed-in user's, without duplicates, sorted by text.
std::vector<std::string> namespace_list(const fs::path& mods, const cloud::CloudState& cloud) {
    std::vector<std::string> names = local_namespaces(mods);
    if (cloud.account) names.insert(names.end(), cloud.namespaces.begin(), cloud.namespaces.end());
    // Sorting comes first because unique drops only equal neighbours: art, lab and lab, sky become
    // art, lab, lab, sky and then art, lab, sky.
    std::ranges::sort(names);
    const auto repeats = std::ranges::unique(names);
    names.erase(repeats.begin(), repeats.end());
    return names;
}

// The order of the tests matters: ownership counts only with an account, and the advice to claim
// is for a name not owned. With an empty name the last hint remains.
std::string submit_line(const NewModForm& form, const cloud::CloudState& cloud) {
    if (!cloud.account)
        return "No account needed to make mods. To submit, sign in (Account & Sharing) and use a namespace you own.";
    if (owns(cloud, form.name_space)) return fmt::format("Signed in as {}: you can submit this.", cloud.account->username);
    if (!form.name_space.empty())
        return "Submitting needs a namespace you own: claim this one, or pick one marked yours.";
    return fmt::format("Signed in as {}. To submit, pick a namespace you own (@{} is yours).", cloud.account->username,
                       cloud.account->username);
}

// A check box whose label wraps at the dialog's width; a click on the label also toggles it.
void wrapped_checkbox(const char* label, bool& value) {
    // The box has the same "##box" name in each call, so the label's id scope keeps several check
    // boxes apart.
    ImGui::PushID(label);
    ImGui::Checkbox("##box", &value);
    // Must follow the box directly, as GetItemID names the last item and the label comes next.
    ui::gui::describe(ImGui::GetItemID(), ui::gui::Role::CheckBox, label, true, value);
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(label);
    ImGui::PopTextWrapPos();
    // The label is a separate text item that does not toggle the box by itself.
    if (ImGui::IsItemClicked()) value = !value;
    ImGui::PopID();
}

// With no dot or separator allowed, a name cannot be ".." or lead into another folder. The bytes
// of a non-ASCII letter fall in none of the ranges.
bool is_folder_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The typed folder name, or the one derived from the title: lower case, blanks as "_".
std::string folder_name_of(const NewModForm& form) {
    // The title " My Game " gives "my_game", while a typed name wins and keeps its case. When both
    // are blank the result is empty, which create_from_form refuses.
    std::string name(base::trim_unicode(form.folder_name));
    if (!name.empty()) return name;
    name = base::lower_case(base::trim_unicode(form.title));
    std::ranges::replace(name, ' ', '_');
    return name;
}

bool path_taken(const fs::path& path) {
    std::error_code error;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // taken.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A namespace folder may be a link; what is made must still land inside the mods folder.
bool leads_outside(const fs::path& mods, const fs::path& folder) {
    std::error_code error;
    const fs::path real_mods = fs::weakly_canonical(mods, error);
    if (error) return false;  // no mods folder to leave: making the folder reports the system's reason
    // weakly_canonical resolves the part that exists and keeps the rest, so it works for a folder
    // that is yet to be made.
    const fs::path real = fs::weakly_canonical(folder, error);
    if (error) return true;
    // With mods at /m, /m/@art/lamp uses up all of /m and has parts left, so it is inside. If @art
    // links to /x, the resolved /x/lamp differs at the first name. A path equal to the mods folder
    // counts as outside too.
    const auto [m, r] = std::ranges::mismatch(real_mods, real);
    return m != real_mods.end() || r == real.end();
}

// The folder and files of a plain mod; the first failure's text, files written before it stay.
base::Status write_plain_mod(const fs::path& folder) {
    std::error_code error;
    // Makes a missing namespace folder as well.
    fs::create_directories(folder, error);
    if (error) return std::unexpected(error.message());
    if (base::Status written = base::write_file_new(folder / "mod.rn", kNewModScript); !written) return written;
    return base::write_file_new(folder / "tests.rn", kNewModTests);
}

// Makes what the form describes; on failure the form keeps every field and says why.
bool create_from_form(Editor& editor, scripting::ModRunner& runner, engine::world::World& world) {
    // Needs an engaged form. The reference ends at the reset below.
    NewModForm& form = *editor.new_form;
    const auto fail = [&](std::string text) {
        form.error = std::move(text);
        return false;
    };
    const std::string name_space(base::trim_unicode(form.name_space));
    if (!name_space.empty() && !protocol::is_valid_name(name_space))
        return fail("A namespace is lowercase letters, digits and single hyphens.");
    // Mods under @morvic get the built-in modules; a hand-made one must not land there.
    if (name_space == "morvic") return fail("@morvic is reserved for built-in mods.");
    const std::string name = folder_name_of(form);
    if (name.empty() || !std::ranges::all_of(name, is_folder_name_char))
        return fail("The folder name can use letters, numbers, _ and -.");
    // Namespace "art" and name "lamp" give "@art/lamp"; without a namespace the mod lies directly
    // in the mods folder as "lamp".
    const std::string relative = name_space.empty() ? name : fmt::format("@{}/{}", name_space, name);
    const fs::path folder = editor.mods_dir / base::path_from_utf8(relative);
    fs::path script_file = folder;
    // += adds text without a separator, which gives lamp.rn beside the folder lamp. Either of the
    // two blocks the name.
    script_file += ".rn";
    if (path_taken(folder) || path_taken(script_file)) return fail(fmt::format("{} already exists.", relative));
    // Has to come before anything is made, or the folders would already exist at the far end of
    // the link.
    if (leads_outside(editor.mods_dir, folder))
        return fail(fmt::format("Couldn't make {}: the namespace folder leads out of the mods folder", relative));
    // The claim itself is sent only after the files are made, so a failed attempt claims nothing.
    const bool claim = form.namespace_is_new && form.claim && editor.cloud.account && !owns(editor.cloud, name_space);

    if (form.experience) {
        if (!scripting::create_experience(editor.mods_dir, relative, base::trim_unicode(form.title)))
            return fail(fmt::format("Couldn't make {}.", relative));
    } else if (base::Status made = write_plain_mod(folder); !made) {
        return fail(fmt::format("Couldn't make {}: {}", relative, made.error()));
    }

    if (claim && !name_space.empty()) editor.cloud.claim_namespace(name_space);
    // Copied out because the reset destroys the form.
    const bool experience = form.experience;
    editor.new_form.reset();
    runner.rescan_soon();
    // Puts the last check ten seconds back, so that any shorter interval counts as over already.
    editor.last_disk_check = Clock::now() - std::chrono::seconds(10);
    editor.shown = true;
    if (experience) {
        world.open_experience_request = relative;
        editor.made_experience = relative;
        editor.open_file(folder / "morvic.md");
    }
    editor.open_file(folder / "mod.rn");
    editor.set_status(fmt::format("Made {}", relative), false);
    return true;
}

}  // namespace

// Reads only the top level of the mods folder and returns the names without their "@". They are
// sorted because a directory is listed in no set order. A folder that cannot be opened gives an
// empty list, and an error on the way ends the walk with the names found so far.
std::vector<std::string> local_namespaces(const fs::path& mods) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(mods, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (!file.starts_with('@') || !base::is_valid_utf8(file)) continue;
        std::error_code kind_error;
        // is_directory follows links, so a linked namespace folder counts. Its error is kept
        // apart, as one in `error` would end the loop.
        if (it->is_directory(kind_error)) names.push_back(file.substr(1));
    }
    std::ranges::sort(names);
    return names;
}

void new_dialog_heading(const NewModForm& form, bool& cancel) {
    modui::parts::line_label(form.experience ? "New experience" : "New mod", 20, modui::parts::roles().strong);
    ImGui::SameLine();
    // Moves the close button to the right edge, leaving it one frame height of room; the max keeps
    // it from sliding over the title in a narrow window.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - ImGui::GetFrameHeight()));
    close_button(cancel);
}

void namespace_picker(NewModForm& form, const std::vector<std::string>& names, const cloud::CloudState& cloud) {
    ui::gui::label("Namespace");
    ImGui::SameLine();
    const std::string shown = form.namespace_is_new        ? std::string("New namespace\u2026")
                              : !form.name_space.empty() ? fmt::format("@{}", form.name_space)
                                                         : std::string("None (your own folder)");
    // At least 1, because ImGui gives zero and negative widths a meaning of their own.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    const bool open = ImGui::BeginCombo("##new_namespace", shown.c_str());
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    node.label = shown;
    // Stands before the early return, so that the closed picker is described as well.
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    if (!open) return;
    static const std::vector<std::string> none;
    // Without an account no entry is marked as the user's, whatever cloud.namespaces holds.
    namespace_choices(form.name_space, form.namespace_is_new, names, cloud.account ? cloud.namespaces : none);
    ImGui::EndCombo();
}

bool namespace_choices(std::string& name_space, bool& is_new, std::span<const std::string> names,
                       std::span<const std::string> server_names) {
    const auto choose = [&](bool clicked, std::string_view name, bool make_new) {
        // The choice is the pair of name and flag: "None" and "New namespace" both carry an empty
        // name and differ only in is_new. A click on the pair already set reports no change.
        if (!clicked || (name_space == name && is_new == make_new)) return false;
        name_space = name;
        is_new = make_new;
        return true;
    };
    bool changed = choose(cloud::ui::choice_entry("None (your own folder)", !is_new && name_space.empty()), "", false);
    for (const std::string& name : names) {
        const bool yours = std::ranges::find(server_names, name) != server_names.end();
        const std::string entry = fmt::format("@{}{}", name, yours ? "   (yours on the server)" : "");
        // |= evaluates its right side even when `changed` is already true, so the entries after a
        // picked one are still drawn.
        changed |= choose(cloud::ui::choice_entry(entry, !is_new && name_space == name), name, false);
    }
    changed |= choose(cloud::ui::choice_entry("New namespace\u2026", is_new), "", true);
    return changed;
}

void new_dialog_buttons(NewDialogAsk& ask) {
    // The keys count wherever the focus is in the dialog; `false` turns key repeat off, so a held
    // Enter asks once.
    if (ui::gui::button("Create") || ImGui::IsKeyPressed(ImGuiKey_Enter, false) ||
        ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false))
        ask.create = true;
    ImGui::SameLine();
    if (ui::gui::button("Cancel")) ask.cancel = true;
    // Create and cancel can both be set in one frame; new_mod_dialog then lets cancel win.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) ask.cancel = true;
}

NewDialogAsk new_dialog_form(NewModForm& form, const std::vector<std::string>& names, cloud::CloudState& cloud) {
    NewDialogAsk ask;
    new_dialog_heading(form, ask.cancel);
    wrapped_checkbox("Show on the home screen (an experience: its own picture, text and mods)", form.experience);
    // The first field takes the keyboard while it is empty, so that typing at once goes there;
    // asked for only while nothing else holds the keyboard, so typing a namespace first works.
    const bool focus_free = !ask.cancel && ImGui::GetActiveID() == 0;
    if (form.experience) {
        // Aims at the next item, so it must stand before the field. An experience starts at its
        // title, a plain mod at its folder name.
        if (focus_free && form.title.empty()) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(-FLT_MIN);
        ui::gui::text_field("##new_title", form.title, "Title (My game)");
    }
    if (focus_free && !form.experience && form.folder_name.empty()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui::gui::text_field("##new_folder", form.folder_name,
                        form.experience ? "Folder name (from the title if empty)" : "Folder name (my_mod)");
    namespace_picker(form, names, cloud);
    if (form.namespace_is_new) {
        ImGui::SetNextItemWidth(-FLT_MIN);
        ui::gui::text_field("##new_namespace_name", form.name_space, "my-studio: lowercase letters, digits and hyphens");
        if (cloud.account) ui::gui::checkbox("Claim it on the server too, to submit into it", form.claim);
    }
    const float size = ImGui::GetFontSize();
    modui::parts::text_label(submit_line(form, cloud), size, 0, ui::gui::GuiContext::current().style().text_color(),
                             ImGui::GetID("submit_line"));
    // From the next frame on this makes new_mod_dialog return early, until the flag is cleared.
    if (!cloud.account && ui::gui::button("Sign in or create an account")) cloud.account_open = true;
    if (!form.error.empty()) modui::parts::text_label(form.error, size, 0, kDestructiveRed, ImGui::GetID("error_line"));
    new_dialog_buttons(ask);
    return ask;
}

void Editor::open_new_dialog(bool experience) {
    // A new form replaces any earlier one, so no old text or error carries over.
    new_form = NewModForm{};
    new_form->experience = experience;
}

void Editor::new_mod_dialog(scripting::ModRunner& runner, engine::world::World& world) {
    // Steps aside, its form kept, while the Account window it may have opened takes the screen.
    if (!new_form || cloud.account_open) return;
    const std::vector<std::string> names = namespace_list(mods_dir, cloud);
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    // A screen 400 wide gives 352, one of 1000 stops at 500 and one of 200 at 260; the padding of
    // both sides is added to that.
    const float width = std::clamp(screen.x - 48, 260.0f, 500.0f) + 2 * ImGui::GetStyle().WindowPadding.x;
    if (!ui::gui::begin_centred_modal("editor_new", width)) return;
    const NewDialogAsk ask = new_dialog_form(*new_form, names, cloud);
    if (ask.cancel || ui::gui::topmost_modal_dismissed()) new_form.reset();
    else if (ask.create) create_from_form(*this, runner, world);
    // The form is gone after a cancel or a success, while a failed attempt keeps it and so the
    // popup stays. Closing must come before EndPopup, while this popup is still the current one.
    if (!new_form) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace editor
