// The model picker in headless GUI frames: what the drop-down and the dialogs show in each
// state, clicks and typing through the GUI's own input, the catalogue's suggestions from a
// loopback server, and no key left in clear anywhere after keys are saved and moved.
#include "ai/model_picker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <thread>

#include "ai/settings.h"
#include "ai_env.h"
#include "base/files.h"
#include "loopback_server.h"
#include "sys/log.h"
#include "sys/secrets.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace {

namespace fs = std::filesystem;

// The picker is drawn in GUI frames without a screen and judged by the labels in its accessibility
// output. A test either sends input events through frame() and click(), or changes the shared
// picker state directly and draws another frame to see the effect. What the picker saves is then
// read back from the saves folder and the secret store. The catalogue comes from a loopback server
// that is set up before the first frame, because opening the add dialog starts the download.
class PickerFrames : public testing::Test {
protected:
    void SetUp() override {
        // frame() reads its labels from this output and would return an empty list without it.
        gui.set_accessibility_output(true);
        catalogue.server().Get("/models", [this](const httplib::Request&, httplib::Response& response) {
            // Counted on the server's thread and read on the test's, hence the atomic.
            ++catalogue_requests;
            std::string ids;
            // Twelve matching ids are more than the eight suggestions shown at once, and their
            // capital C lets the tests check that case is ignored.
            for (int i = 0; i < 12; ++i) ids += fmt::format("{}{{\"id\":\"vendor/Coder-{}\"}}", i ? "," : "", i);
            ids += R"(,{"id":"other/chat"},{"id":"anthropic/claude-opus-5.5"})";
            response.set_content("{\"data\":[" + ids + "]}", "application/json");
        });
        catalogue.start();
        ai::set_catalog_base_for_tests(catalogue.url());
    }
    void TearDown() override {
        // The address is kept outside the fixture, so it is cleared before this test's server goes
        // away.
        ai::set_catalog_base_for_tests("");
    }

    // One frame of the picker in a panel at the top left; the labels of what it described.
    std::vector<std::string> frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        // The clock moves on 50 ms a frame, so the GUI sees time pass between the steps of a
        // click.
        time += 0.05;
        const ui::gui::GuiFrameOutput out = gui.run({800, 600, 1, time, std::move(events)}, [&] {
            // The fixed position and size are what let the tests open the drop-down with a click
            // at {40, 15}.
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({300, 200});
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoTitleBar);
            ai::settings::model_picker(state, env.saves());
            ImGui::End();
        });
        // Kept from the latest frame only, for tests that check whether the picker wants another
        // one.
        repaint_requested = out.repaint_requested;
        std::vector<std::string> labels;
        if (out.accessibility)
            for (const auto& [id, node] : out.accessibility->nodes) {
                // Windows and groups are left out, so a match comes from something drawn inside
                // them and not from a container's own label.
                if (node.label && node.role != ui::gui::Role::Window && node.role != ui::gui::Role::Group) labels.push_back(*node.label);
                // An empty input field has only its placeholder to show; the prefix keeps such a
                // hint apart from real text.
                if (node.placeholder && !node.label) labels.push_back("hint: " + *node.placeholder);
            }
        return labels;
    }

    // A click at a point, over three frames as a hand would make it.
    void click(ImVec2 at) {
        // The pointer arrives a frame before the press, so the GUI already knows what lies under
        // it. Press and release get a frame each, and the last frame, without input, lets the
        // result of the click be drawn.
        frame({ui::gui::input::PointerMoved{at.x, at.y}});
        frame({ui::gui::input::PointerButtonEvent{at.x, at.y, ui::gui::PointerButton::Primary, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{at.x, at.y, ui::gui::PointerButton::Primary, false, {}}});
        frame();
    }

    // The top left of a window the toolkit drew, by name.
    ImVec2 window_at(const char* name) {
        // The toolkit looks windows up in its current context, so this GUI's own context has to be
        // made current first.
        ImGui::SetCurrentContext(gui.toolkit());
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        // An EXPECT does not end the test, so the line below still has to cope with a null window.
        EXPECT_NE(window, nullptr) << name;
        return window ? window->Pos : ImVec2{};
    }

    // Waits for the catalogue to arrive, frame by frame.
    std::vector<std::string> frames_until_catalogue() {
        std::vector<std::string> labels = frame();
        // Gives up after 400 rounds of at least 5 ms, about 2 s, so a catalogue that never comes
        // fails the caller's checks and does not hang the test.
        for (int i = 0; i < 400 && !state.catalogue; ++i) {
            std::this_thread::sleep_for(5ms);
            labels = frame();
        }
        // One more frame, because the list may have arrived too late for the labels of the last
        // one.
        return frame();
    }

    // Declared first, so the environment is set up before the GUI and the picker's state exist and
    // is taken down after them.
    AiEnvironment env;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    // Shared between the test and the picker: what a test writes here is used by the next frame,
    // and what the picker changes can be read after it.
    ai::settings::ModelPickerState state;
    double time = 0;
    bool repaint_requested = false;
    LoopbackServer catalogue;
    std::atomic<int> catalogue_requests{0};
};

}  // namespace

TEST_F(PickerFrames, AModelForcedByTheEnvironmentShowsAsTheOneInUse) {
    ::setenv("MORVIC_AI_PROVIDER", "openai", 1);  // the fixture's environment unsets both
    ::setenv("MORVIC_AI_MODEL", "m1", 1);
    // There is no ai.txt here, so the name shown can only come from the two variables.
    const auto labels = frame();
    EXPECT_THAT(labels, Contains("m1 (openai)"));
    EXPECT_THAT(labels, Not(Contains("Pick or add a model")));
}

TEST_F(PickerFrames, WithoutSettingsTheListOffersOnlyAdding) {
    auto labels = frame();
    EXPECT_THAT(labels, Contains("Pick or add a model"));
    click({40, 15});
    labels = frame();
    EXPECT_THAT(labels, Contains("Add a model..."));
    EXPECT_THAT(labels, Not(Contains(testing::StartsWith("Remove"))));

    // Its one entry opens the add dialog with OpenRouter chosen, and the catalogue loads.
    const ImVec2 popup = window_at("##Combo_00");
    // The offset from the popup's corner lands on its first row, the only entry there is.
    click({popup.x + 30, popup.y + 12});
    EXPECT_TRUE(state.adding);
    EXPECT_EQ(state.provider, "openrouter");
    labels = frame();
    EXPECT_THAT(labels, Contains("Add a model"));
    EXPECT_THAT(labels, Contains("hint: anthropic/claude-opus-5.5"));
    EXPECT_THAT(labels, Contains("hint: openrouter API key"));
    // The frames of the click may have been enough for the catalogue to arrive, so the loading
    // text is checked only while it is missing. During that time the picker must ask for frames
    // itself, or the arrival would not be drawn until the next input.
    if (!state.catalogue) {
        EXPECT_THAT(labels, Contains("Loading OpenRouter's models..."));
        EXPECT_TRUE(repaint_requested);
    }

    // Typing goes into the model field, which has the focus; suggestions follow in any case.
    frame({ui::gui::input::Text{"coder"}});
    labels = frames_until_catalogue();
    EXPECT_EQ(state.model, "coder");
    // All twelve Coder ids contain "coder" when case is ignored; the first eight are kept, in the
    // catalogue's order.
    EXPECT_THAT(ai::settings::model_suggestions(state),
                ElementsAre("vendor/Coder-0", "vendor/Coder-1", "vendor/Coder-2", "vendor/Coder-3", "vendor/Coder-4",
                            "vendor/Coder-5", "vendor/Coder-6", "vendor/Coder-7"));
    EXPECT_THAT(labels, Contains("vendor/Coder-7"));
    EXPECT_THAT(labels, Not(Contains("vendor/Coder-8")));
    EXPECT_THAT(labels, Not(Contains("Loading OpenRouter's models...")));

    // Escape cancels: the typed model stays for next time, the key and message do not.
    state.key = "sk-typed";
    state.error = "x";
    frame({ui::gui::input::Key{ImGuiKey_Escape, true, false, {}}});
    frame({ui::gui::input::Key{ImGuiKey_Escape, false, false, {}}});
    EXPECT_FALSE(state.adding);
    EXPECT_EQ(state.model, "coder");
    EXPECT_EQ(state.key, "");
    EXPECT_EQ(state.error, "");
    EXPECT_THAT(frame(), Contains("Pick or add a model"));

    // Reopening fetches nothing again.
    ai::settings::open_add_dialog(state);
    frames_until_catalogue();
    EXPECT_EQ(catalogue_requests.load(), 1);
}

TEST_F(PickerFrames, SuggestionsNarrowAndLeaveOutTheTypedId) {
    ai::settings::open_add_dialog(state);
    frames_until_catalogue();
    // The suggestions are taken from the catalogue, so the checks below mean nothing without it.
    ASSERT_TRUE(state.catalogue);
    EXPECT_EQ(ai::settings::model_suggestions(state).size(), 8u) << "every id matches empty text, at most 8 shown";
    state.model = "CODER-1";
    // The text may match anywhere in an id, so "CODER-1" also finds Coder-10 and Coder-11.
    EXPECT_THAT(ai::settings::model_suggestions(state), ElementsAre("vendor/Coder-1", "vendor/Coder-10", "vendor/Coder-11"));
    state.model = "vendor/Coder-10";
    // The only id that matches is the one already typed, and that is not suggested.
    EXPECT_THAT(ai::settings::model_suggestions(state), ElementsAre());
    state.model = "anthropic/claude-opus-5.5";
    EXPECT_THAT(ai::settings::model_suggestions(state), ElementsAre());
    // Typed into the focused field, a part of an id narrows the row of buttons.
    state.model.clear();
    // Draws the emptied field first, so that the typed text is not added to the old one.
    frame();
    frame({ui::gui::input::Text{"CLAUDE"}});
    EXPECT_EQ(state.model, "CLAUDE");
    const auto labels = frame();
    EXPECT_THAT(labels, Contains("anthropic/claude-opus-5.5"));
    EXPECT_THAT(labels, Not(Contains("vendor/Coder-0")));
}

TEST_F(PickerFrames, KeyRowsFollowTheProviderAndTheSavedKey) {
    ai::settings::open_add_dialog(state);
    // These two run without a key, so the dialog shows neither a key field nor a note about a
    // saved key.
    for (const char* local : {"ollama", "lmstudio"}) {
        ai::settings::choose_provider(state, local);
        const auto labels = frame();
        EXPECT_THAT(labels, Not(Contains(testing::HasSubstr("API key")))) << local;
        EXPECT_THAT(labels, Not(Contains(testing::HasSubstr("key is saved")))) << local;
    }
    ai::settings::choose_provider(state, "ollama");
    EXPECT_THAT(frame(), Contains("hint: qwen2.5-coder:7b"));
    // Keys are stored under "ai-key:" plus the provider's name, and the dialog looks for them
    // there.
    ASSERT_TRUE(sys::secrets::set("ai-key:openai", "sk-saved"));
    ai::settings::choose_provider(state, "openai");
    auto labels = frame();
    EXPECT_THAT(labels, Contains("Your openai key is saved."));
    EXPECT_THAT(labels, Contains("hint: a model id from OpenAI"));
    // Brings the key field back although a key is saved.
    state.replace_key = true;
    labels = frame();
    EXPECT_THAT(labels, Contains("hint: openai API key"));
    // Even choosing the same provider again resets the wish to replace its key.
    ai::settings::choose_provider(state, "openai");
    EXPECT_FALSE(state.replace_key) << "choosing a provider asks again";
    ai::settings::choose_provider(state, "mistral");
    // Mistral shows the general hint, unlike ollama and openai, which have their own.
    EXPECT_THAT(frame(), Contains("hint: model id"));
}

TEST_F(PickerFrames, AddChecksTheModelAndTheKeyThenSavesBoth) {
    ai::settings::open_add_dialog(state);
    ai::settings::choose_provider(state, "openai");
    // Spaces and a no-break space (U+00A0) count as no name. The key is missing too, so the
    // message also shows that the model is checked first.
    state.model = "  \u00a0 ";
    ai::settings::add_model_form(state, env.saves());
    EXPECT_EQ(state.error, "Type or pick a model name.");
    EXPECT_THAT(frame(), Contains("Type or pick a model name."));

    // The spaces around the name and the key are trimmed before saving: "openai:gpt-5" and
    // "sk-new" are what is stored.
    state.model = " gpt-5 ";
    ai::settings::add_model_form(state, env.saves());
    EXPECT_EQ(state.error, "openai needs an API key.");
    EXPECT_TRUE(state.adding);
    // A refused form leaves the settings as they were, with no current model.
    EXPECT_EQ(ai::settings::model_choices(env.saves()).current, "");

    state.key = " sk-new ";
    ai::settings::add_model_form(state, env.saves());
    EXPECT_FALSE(state.adding);
    EXPECT_EQ(state.model, "");
    EXPECT_EQ(state.error, "");
    EXPECT_EQ(state.provider, "openai") << "kept for the next time";
    EXPECT_EQ(sys::secrets::get("ai-key:openai"), "sk-new");
    EXPECT_EQ(ai::settings::model_choices(env.saves()).current, "openai:gpt-5");
    EXPECT_THAT(frame(), Contains("gpt-5 (openai)"));

    // With a saved key no key needs typing; a key that cannot be stored keeps the dialog open.
    ai::settings::open_add_dialog(state);
    state.model = "gpt-6";
    ai::settings::add_model_form(state, env.saves());
    EXPECT_EQ(ai::settings::model_choices(env.saves()).current, "openai:gpt-6");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With both directories unset there is nowhere to store a key, so this attempt must fail.
    ai::settings::open_add_dialog(state);
    ai::settings::choose_provider(state, "anthropic");
    state.model = "c";
    state.key = "sk-ant";
    ai::settings::add_model_form(state, env.saves());
    EXPECT_EQ(state.error, "couldn't save the key: no private storage directory available");
    EXPECT_TRUE(state.adding);
    // The failed key also stops the new model from being saved, so the current choice doesn't move
    // to a model whose key was lost.
    EXPECT_EQ(ai::settings::model_choices(env.saves()).current, "openai:gpt-6");
}

TEST_F(PickerFrames, RemovingAsksFirstAndMovesTheCurrentChoice) {
    // The second argument is the current model and the third the whole list. An entry splits at
    // its first colon, so "ollama:a:7b" is shown as "a:7b (ollama)".
    ai::settings::set_models(env.saves(), "ollama:a:7b", {"ollama:a:7b", "openai:b"});
    auto labels = frame();
    EXPECT_THAT(labels, Contains("a:7b (ollama)"));
    click({40, 15});
    labels = frame();
    EXPECT_THAT(labels, Contains("Remove a:7b (ollama)..."));
    EXPECT_THAT(labels, Contains("b (openai)"));
    // Setting the target opens the same question as the Remove entry in the list.
    state.remove_target = "ollama:a:7b";
    labels = frame();
    EXPECT_THAT(labels, Contains("Remove this model?"));
    EXPECT_THAT(labels, Contains("a:7b (ollama) comes off the list. Its provider's key stays saved."));
    frame({ui::gui::input::Key{ImGuiKey_Escape, true, false, {}}});
    EXPECT_FALSE(state.remove_target);
    // Escape closes the question without touching the list.
    EXPECT_EQ(ai::settings::model_choices(env.saves()).list.size(), 2u);

    ASSERT_TRUE(sys::secrets::set("ai-key:openai", "sk-stays"));
    // The first round removes the current model and the second the one left over, so both a change
    // of choice and an emptied list are covered.
    for (const char* choice : {"ollama:a:7b", "openai:b"}) {
        state.remove_target = choice;
        // The dialog has to be drawn once before its window can be found and measured.
        frame();
        // "Remove" sits at the start of the dialog's last row.
        ImGui::SetCurrentContext(gui.toolkit());
        ImGuiWindow* dialog = ImGui::FindWindowByName("ai_remove_model");
        ASSERT_NE(dialog, nullptr);
        // Measured up from the bottom edge, so the text above the button can change height without
        // moving the click off it.
        const ImVec2 at{dialog->Pos.x + 20, dialog->Pos.y + dialog->Size.y - 18};
        click(at);
        EXPECT_FALSE(state.remove_target) << choice;
    }
    EXPECT_EQ(ai::settings::model_choices(env.saves()).current, "");
    EXPECT_THAT(frame(), Contains("Pick or add a model"));
    EXPECT_EQ(sys::secrets::get("ai-key:openai"), "sk-stays");
}

TEST_F(PickerFrames, NoKeyIsLeftInClearAnywhere) {
    // Each key enters another way: typed into the dialog, from keys.txt, from an old ai.txt, and
    // from keys.txt but replaced later. All differ, so a failure tells which way leaked.
    const std::vector<std::string> keys = {"sk-picker-0001", "sk-keystxt-0002", "sk-aitxt-0003", "sk-replaced-0004"};
    env.saves_folder().write("keys.txt", "groq = " + keys[1] + "\nmistral = " + keys[3] + "\n");
    env.saves_folder().write("ai.txt", "provider = DeepSeek\nmodel = d\nkey = " + keys[2] + "\n");
    frame();  // the picker's upgrade moves the old single key
    ai::settings::open_add_dialog(state);
    ai::settings::choose_provider(state, "openai");
    state.model = "m";
    state.key = keys[0];
    // Drawn with the key still in the field, so that anything a frame writes or logs is covered by
    // the search below.
    frame();
    ai::settings::add_model_form(state, env.saves());
    // The groq provider is never chosen in the dialog, so loading its key here is what takes it
    // out of keys.txt.
    EXPECT_EQ(ai::settings::load_keys(env.saves(), "groq"), keys[1]);
    ai::settings::open_add_dialog(state);
    ai::settings::choose_provider(state, "mistral");
    // Mistral already has a key in keys.txt; this makes the typed one replace it, and the old one
    // must vanish from the file as well.
    state.replace_key = true;
    state.model = "x";
    state.key = "sk-other-0005";
    ai::settings::add_model_form(state, env.saves());
    frame();
    EXPECT_EQ(sys::secrets::get("ai-key:deepseek"), keys[2]);
    EXPECT_EQ(sys::secrets::get("ai-key:openai"), keys[0]);
    EXPECT_EQ(sys::secrets::get("ai-key:mistral"), "sk-other-0005");

    std::vector<std::string> all = keys;
    all.push_back("sk-other-0005");
    // The home folder is searched along with the saves, so a stored key must not appear there as
    // plain bytes either.
    for (const fs::path& root : {env.saves(), env.home().folder().path()}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const std::string bytes = base::read_file(entry.path()).value_or("");
            for (const std::string& key : all) EXPECT_EQ(bytes.find(key), std::string::npos) << entry.path() << " holds " << key;
        }
    }
    // The log is kept in memory, so the search through the files would not find a key written
    // there.
    for (const sys::LogLine& line : sys::recent_log_lines(sys::kRecentLogLines))
        for (const std::string& key : all) EXPECT_EQ(line.text.find(key), std::string::npos) << line.text;
}

TEST(PickerSizes, DialogWidthAndHints) {
    // The width is the screen's less 48, held between 240 and 460: 400 - 48 = 352, while 1280 is
    // cut to 460 and 200 is raised to 240.
    EXPECT_EQ(ai::settings::dialog_width(1280), 460);
    EXPECT_EQ(ai::settings::dialog_width(400), 352);
    EXPECT_EQ(ai::settings::dialog_width(200), 240);
}
