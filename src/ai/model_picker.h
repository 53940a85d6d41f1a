#pragma once
// The model picker of the assistant's settings: a drop-down of the user's model choices with
// the "Add a model" and "Remove this model?" dialogs. A built-in tool panel shows it as a
// widget; everything it shows and changes lives in ai.txt and the secret store, and only the
// state of its dialogs stays in memory, for the whole run.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/lookups.h"
#include "sys/channel.h"

namespace ai::settings {

struct ModelPickerState {
    bool adding = false;
    std::string provider;  // empty until the add dialog first opens
    std::string model;
    std::string key;
    bool replace_key = false;
    std::string error;
    std::optional<std::string> remove_target;
    std::optional<ModelCatalog> catalogue;
    std::optional<sys::Receiver<ModelCatalog>> catalogue_fetch;
};

// The one state of this GUI thread, made at first use.
ModelPickerState& picker_state();

// Draws the picker into the current GUI window, once a frame, with this thread's state.
void model_picker(const std::filesystem::path& saves);
void model_picker(ModelPickerState& state, const std::filesystem::path& saves);

// The pieces the drawing acts through.
void open_add_dialog(ModelPickerState& state);
void choose_provider(ModelPickerState& state, std::string_view provider);
// The "Add" button: on success the model is the current choice and the dialog closes.
void add_model_form(ModelPickerState& state, const std::filesystem::path& saves);
// The "Cancel" button or Escape: the typed key and the message are forgotten.
void cancel_add_dialog(ModelPickerState& state);
// Up to 8 catalogue ids containing the typed text in any case, leaving out the text itself.
std::vector<std::string> model_suggestions(const ModelPickerState& state);
std::string_view model_hint(std::string_view provider);
float dialog_width(float screen_width);

}  // namespace ai::settings
