#pragma once
// Headless GUI frames around one cloud screen, for the tests of the cloud screens and
// dialogs: the real cloud state on the recording loopback server (CloudStateTest: private
// secret store, saves folder, a clock only the test moves), input through the GUI's own
// events, results read from the accessibility tree, links caught by OpenedLinks and the
// clipboard's texts gathered from the frames' output.
//
//   class Forms : public CloudScreenTest {};
//   TEST_F(Forms, ...) {
//       cloud = on_server(api.url());
//       screen = [&] { cloud::ui::account_section(cloud, saves); };
//       frames(2);
//       type_into("Username", "ada");
//       click("Sign in");
//       settle_screen();
//   }
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "access_lookup.h"
#include "cloud/cloud_state.h"
#include "cloud/device_lock.h"
#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "cloud_state_fixture.h"
#include "opened_links.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/gui.h"

class CloudScreenTest : public CloudStateTest {
protected:
    CloudScreenTest() {
        gui.set_accessibility_output(true);
        // Every event of a frame applies in that frame, so a click and a key can meet in one.
        frame();
        ImGui::SetCurrentContext(gui.toolkit());
        ImGui::GetIO().ConfigInputTrickleEventQueue = false;
    }
    // No request a screen started outlives its test: a job's thread still at work as the
    // program ends races the network libraries' own teardown at exit, which can free twice.
    ~CloudScreenTest() override { settle(cloud); }

    // Draws `screen` once inside a window that fills the screen, with the frame's events.
    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        ui::gui::set_focused_text_kind(0);
        time += 1.0 / 60;
        ui::gui::GuiFrameOutput out = gui.run({width, height, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({width, height});
            ImGui::Begin("cloud_screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            if (screen) screen();
            ImGui::End();
        });
        text_kind = ui::gui::focused_text_kind();
        repaint_after = out.repaint_after;
        meshes = out.meshes;
        for (std::string& text : out.copied_texts) copied.push_back(std::move(text));
        tree = std::move(out.accessibility);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    // A lock of this device for "kid" with the PIN 2468, kept in the store and in force.
    void lock_device() {
        cloud::DeviceLock lock = cloud::new_device_lock("kid", "2468");
        lock.server = api.url();
        ASSERT_TRUE(cloud::save_device_lock(saves, lock));
        cloud.device_lock = lock;
    }
    // The Family page of a guardian "ada" who looks after `family`.
    void show_family_page(std::vector<protocol::FamilyMember> family) {
        cloud = signed_in();
        cloud.account_status = protocol::AccountStatus{};
        cloud.family = std::move(family);
        cloud.account_tab = cloud::ui::account_tab::kFamily;
        screen = [&] { cloud::ui::account_screen(cloud, saves); };
        frames(3);
    }

    // The first node so labelled in the last frame, or none.
    const ui::gui::AccessNode* find(std::string_view label) const { return access_lookup::node_labelled(tree, label); }
    bool shows(std::string_view label) const { return find(label) != nullptr; }
    // The node so labelled; a failure when there is none.
    const ui::gui::AccessNode& node(std::string_view label) const {
        static const ui::gui::AccessNode none;
        const ui::gui::AccessNode* found = find(label);
        EXPECT_NE(found, nullptr) << "no node labelled \"" << label << "\"";
        return found ? *found : none;
    }
    // Every label of the last frame, in the tree's order.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        if (tree)
            for (const auto& [id, n] : tree->nodes)
                if (n.label && n.role != ui::gui::Role::Window) out.push_back(*n.label);
        return out;
    }
    // The labels of the selectable entries (drop-down lists) of the last frame, in order, and
    // the one drawn selected ("" when none is).
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        if (tree)
            for (const auto& [id, n] : tree->nodes)
                if (n.label && n.selected) out.push_back(*n.label);
        return out;
    }
    std::string selected_entry() const {
        if (tree)
            for (const auto& [id, n] : tree->nodes)
                if (n.label && n.selected == true) return *n.label;
        return "";
    }

    // Presses and releases the primary button at the middle of the node so labelled, a frame
    // each, then draws one more frame.
    void click(std::string_view label) {
        const auto at = access_lookup::point_in(find(label));
        ASSERT_TRUE(at) << "nothing to click labelled \"" << label << "\"";
        click_at(at->first, at->second);
    }
    // The same for the `n`th node so labelled, counted from 0 in the tree's order.
    void click_nth(std::string_view label, std::size_t n) {
        const auto all = access_lookup::nodes_labelled(tree, label);
        ASSERT_GT(all.size(), n) << label;
        const auto at = access_lookup::point_in(all[n]);
        ASSERT_TRUE(at) << label;
        click_at(at->first, at->second);
    }
    void click_at(float x, float y) {
        frame({ui::gui::input::PointerMoved{x, y}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}});
        frame();
    }
    // The text field named `label` (or showing it as its placeholder), or none.
    const ui::gui::AccessNode* field(std::string_view label) const {
        if (tree)
            for (const auto& [id, n] : tree->nodes)
                if (n.role == ui::gui::Role::TextInput && (n.label == label || (!n.label && n.placeholder == label))) return &n;
        return nullptr;
    }
    // Clicks that field and types `text` into it.
    void type_into(std::string_view label, std::string_view text) {
        const auto at = access_lookup::point_in(field(label));
        ASSERT_TRUE(at) << "no text field named \"" << label << "\"";
        click_at(at->first, at->second);
        type(text);
    }
    void type(std::string_view text) {
        frame({ui::gui::input::Text{std::string(text)}});
        frame();
    }
    // A key pressed in one frame and released in the next.
    void press(ImGuiKey key) {
        frame({ui::gui::input::Key{key, true, false, {}}});
        frame({ui::gui::input::Key{key, false, false, {}}});
        frame();
    }

    // Draws and polls until no job is in flight: the events applied and their follow-ups done.
    bool settle_screen() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            cloud.poll(saves);
            frame();
            if (!cloud.job) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    ui::gui::GuiContext gui{ui::components::gui_theme()};
    std::function<void()> screen;
    cloud::CloudState cloud = fresh();
    OpenedLinks links;
    float width = 420, height = 900;
    double time = 0;
    access_lookup::Tree tree;
    std::uint8_t text_kind = 0;       // the focused field's text kind in the last frame
    std::optional<double> repaint_after;  // the last frame's timed repaint request
    std::vector<std::string> copied;  // every text the screen copied, in order
    const ImDrawData* meshes = nullptr;  // what the last frame drew, valid until the next frame
};
