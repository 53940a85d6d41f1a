#pragma once
// Mod screens for the guide's tests: a World whose running mod is built in, screens and
// elements made in C++, one headless GUI frame that lays them out and writes their boxes
// back, and a script that calls the `guide` functions with that World lent.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/world/api/object_types.h"
#include "engine/world/native_handles.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "panel_objects.h"
#include "script_host.h"
#include "scripting/context.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/components/show_screens.h"
#include "ui/gui/context.h"

class GuideScreens : public testing::Test {
protected:
    GuideScreens() {
        world.folders.mods = data / "mods";
        world.folders.running_parent = data / "mods/@morvic";
    }

    // The root element of a new screen, open unless said.
    rune::Value screen(std::string name, engine::world::ModIndex owner = 0, bool open = true) {
        engine::world::Screen s;
        s.open = open;
        s.root = element("column");
        world.screens.push_back(host_screen(std::move(name), owner, std::move(s)));
        return root_of(world.screens.size() - 1);
    }

    rune::Value root_of(std::size_t screen) const { return (*world.screens.at(screen).screen.try_read())->root; }

    static rune::Value element(std::string tag, std::string text = "", std::string style = "") {
        engine::world::Element e = engine::world::new_element(std::move(tag), std::move(text));
        e.style = std::move(style);
        return scripting::host_object(std::move(e));
    }

    // A new element at the end of `parent`'s children, 100 x 40 unless `style` says otherwise.
    static rune::Value child(const rune::Value& parent, std::string tag, std::string text = "",
                             std::string style = "width: 100px; height: 40px") {
        auto shared = *rune::Shared<engine::world::Element>::from(element(std::move(tag), std::move(text), std::move(style)));
        (*engine::world::write_object<engine::world::Element>(parent))->children.push_back(shared);
        return shared.value();
    }

    // The element's record, with no borrow left held.
    static engine::world::Element& el(const rune::Value& value) {
        return *&**engine::world::write_object<engine::world::Element>(value);
    }

    // One GUI frame over an 800 x 600 game view at the window's corner.
    void lay_out() {
        time += 0.1;
        gui.run({800, 600, 1, time, {}}, [&] { ui::components::show_screens(gui, world, {0, 0, 800, 600}, {0, 0, 800, 600}); });
    }

    // A function of the script below with its arguments.
    std::expected<rune::Value, std::string> call(std::string_view function, std::vector<rune::Value> args = {}) {
        return script.call(world, function, std::move(args));
    }

    TempFolder data;
    engine::world::World world;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    ScriptHost script{R"(
pub fn selectors() { let out = []; for t in guide::targets() { out.push(t.selector); } out }
pub fn targets() { guide::targets() }
pub fn target(selector) { guide::target(selector) }
pub fn highlight(selector) { guide::highlight(selector) }
pub fn send(command) { guide::send(command) }
pub fn clear_input() { guide::clear_input() }
)"};
};
