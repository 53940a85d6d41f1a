/*
 * Turns the editor's pending confirmation into a window with buttons and acts on the one pressed.
 * Each frame confirm_dialog gets the wording from confirm_texts, draws it through confirm_body and
 * hands the pressed button's position to Editor::answer_confirm. That position is all that links
 * the two halves, so the option lists built here and the button numbers tested in answer_confirm
 * have to keep the same order.
 */
#include "editor/confirm_dialog.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/files.h"
#include "base/text.h"
#include "editor/widgets.h"
#include "ui/gui/widgets.h"

namespace editor {
namespace fs = std::filesystem;

std::vector<std::string> modified_tab_names(const std::vector<EditorTab>& tabs) {
    std::vector<std::string> names;
    for (const EditorTab& tab : tabs)
        if (tab.modified()) names.push_back(base::path_to_utf8(tab.path.filename()));
    return names;
}

std::optional<ConfirmTexts> confirm_texts(const Editor& editor) {
    static constexpr std::string_view kSaveOptions[] = {"Save", "Don't save", "Cancel"};
    const std::vector<std::string_view> save_options(std::begin(kSaveOptions), std::end(kSaveOptions));
    if (const auto* save = std::get_if<ConfirmSaveTab>(&editor.confirm)) {
        // The confirmation holds an index, which can outlive its tab; the empty result makes
        // confirm_dialog drop the question.
        if (save->tab >= editor.tabs.size()) return std::nullopt;
        return ConfirmTexts{
            fmt::format("Save changes to {}?", base::path_to_utf8(editor.tabs[save->tab].path.filename())),
            "Your changes will be lost if you don't save them.", save_options};
    }
    if (std::holds_alternative<ConfirmQuit>(editor.confirm))
        return ConfirmTexts{"Quit with unsaved changes?",
                            fmt::format("Unsaved: {}", fmt::join(modified_tab_names(editor.tabs), ", ")),
                            save_options};
    if (const auto* del = std::get_if<ConfirmDelete>(&editor.confirm)) {
        std::error_code error;
        // The error_code overload doesn't throw, so a path that has vanished is worded as a file.
        const bool folder = fs::is_directory(del->path, error);
        return ConfirmTexts{fmt::format("Delete {}?", mods_path_text(editor.mods_dir, del->path)),
                            fmt::format("This deletes {}. A copy is kept in mods/.trash.",
                                        folder ? "this mod and all its files" : "this file"),
                            {"Delete", "Cancel"}};
    }
    return std::nullopt;
}

void Editor::answer_confirm(std::size_t button, scripting::ModRunner& runner) {
    // Taking the question out first closes the dialog whatever the answer leads to, and `asked`
    // keeps the index and path alive while they are used.
    const EditorConfirm asked = std::exchange(confirm, std::monostate{});
    if (const auto* save = std::get_if<ConfirmSaveTab>(&asked)) {
        if (save->tab >= tabs.size() || button >= 2) return;
        if (button == 0) save_tab(save->tab, runner);
        // A failed save or a read-only tab keeps its tab, edits and all.
        if (button == 1 || !tabs[save->tab].modified())
            remove_tabs([&, closing = &tabs[save->tab]](const EditorTab& tab) { return &tab == closing; });
    } else if (std::holds_alternative<ConfirmQuit>(asked)) {
        if (button == 0) {
            // One failed save doesn't stop the others. With two edited tabs, one of them
            // read-only, the other is still written, but quit_confirmed stays false and the next
            // confirm_quit asks again.
            for (std::size_t i = 0; i < tabs.size(); ++i)
                if (tabs[i].modified()) save_tab(i, runner);
            quit_confirmed = !any_tab_modified();
        } else if (button == 1) {
            quit_confirmed = true;
        }
    } else if (const auto* del = std::get_if<ConfirmDelete>(&asked)) {
        if (button == 0) trash_file(del->path, runner);
    }
}

void confirm_body(const ConfirmTexts& texts, std::optional<std::size_t>& choice) {
    constexpr float kWidth = 360;
    // The wrap position counts from the window's left edge, so the cursor's offset is added to
    // leave the text its full width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
    ImGui::TextUnformatted(texts.title.c_str());
    ImGui::TextUnformatted(texts.text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy({0, 8});
    confirm_buttons(texts.options, choice);
}

void confirm_dialog(Editor& editor, scripting::ModRunner& runner) {
    const std::optional<ConfirmTexts> texts = confirm_texts(editor);
    if (!texts) {
        editor.confirm = std::monostate{};
        return;
    }
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    // The pivot of one half puts the window's middle, not its corner, at the screen's middle; it
    // is set every frame because the window resizes to its text.
    ImGui::SetNextWindowPos({screen.x / 2, screen.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::Begin("##editor_confirm", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoCollapse);
    // Repeated each frame, as a click on another window would raise that one above the question.
    // The current window is this one only between Begin and End.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    std::optional<std::size_t> choice;
    confirm_body(*texts, choice);
    ImGui::End();
    if (choice) editor.answer_confirm(*choice, runner);
}

}  // namespace editor
