// One frame body in a GUI frame without a GPU: the frame values it writes into the World, the
// one-shot requests it turns into shell actions, the join links, what it paints where and the
// room the editor takes beside the docked panels.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <map>
#include <string>

#include "app/error_panel.h"
#include "app/sdl_handles.h"
#include "cloud/join_link.h"
#include "editor/editor.h"
#include "engine/core/touch.h"
#include "engine/world/world.h"
#include "cloud_jobs_settled.h"
#include "panel_objects.h"
#include "refusing_port.h"
#include "scripting/mods.h"
#include "scripting/rooms.h"
#include "sys/platform.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

class FrameBodyFrames : public testing::Test {
protected:
    // The cloud's requests go to a loopback port that refuses them, and none outlives the test:
    // a job's thread still at work as the program ends races the network libraries' own
    // teardown at exit.
    FrameBodyFrames() { editor.cloud.server = refusing.url(); }
    ~FrameBodyFrames() override { cloud_jobs_settled(editor.cloud, dirs.saves); }

    // Runs one frame; the vertex count of each GUI area, by name.
    std::map<std::string, size_t> frame() {
        app::FrameContext context{{0, 0, width, height}, world, editor, *runner, log_shown, view_projection, rooms, panel,
                                  dirs, touch, sdl, nullptr, menu, keyboard_shown, false, full_screen_request};
        const ui::gui::GuiFrameOutput out = gui.run({width, height, 1, 0, {}}, [&] { sys::draw_frame_ui(context); });
        std::map<std::string, size_t> areas;
        for (const ImDrawList* list : out.meshes->CmdLists) areas[list->_OwnerName] += size_t(list->VtxBuffer.Size);
        return areas;
    }

    float width = 1000, height = 700;
    TempFolder folder;
    app::DataDirs dirs{folder / "mods", folder / "saves", folder / "morvic.log", std::nullopt};
    engine::world::World world;
    RefusingPort refusing;
    editor::Editor editor{dirs.mods};
    base::Result<scripting::ModRunner> runner = [&] {
        std::filesystem::create_directories(dirs.mods);
        return scripting::ModRunner::create(dirs.mods);
    }();
    bool log_shown = false, keyboard_shown = false, full_screen_request = false;
    glm::mat4 view_projection{1};
    scripting::RoomsManager rooms;
    app::ErrorPanelState panel;
    engine::core::touch::TouchControls touch;
    app::SdlContext sdl;
    app::AppMenuState menu;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
};

}  // namespace

TEST_F(FrameBodyFrames, WritesTheFrameValuesAndTakesOneShotRequests) {
    ASSERT_TRUE(runner) << runner.error();
    world.app_flags.show_mods = true;
    world.app_flags.show_groups = true;
    world.app_flags.show_new = true;
    frame();
    ASSERT_TRUE(editor.game_view_rect);
    EXPECT_EQ(editor.game_view_rect->max_x, 1000);
    EXPECT_EQ(editor.game_view_rect->max_y, 700) << "the whole window, though the safe area were smaller";
    EXPECT_EQ(world.view_origin, glm::vec2(0, 0));
    EXPECT_GT(world.char_size.x, 6);
    EXPECT_LT(world.char_size.x, 10);
    EXPECT_EQ(world.char_size.y, 14);
    EXPECT_TRUE(menu.mods_page_open);
    EXPECT_FALSE(world.app_flags.show_mods);
    EXPECT_TRUE(editor.cloud.account_open);
    EXPECT_EQ(editor.cloud.account_tab, 0) << "signed out: the first tab";
    EXPECT_FALSE(world.app_flags.show_groups);
    ASSERT_TRUE(editor.new_form);
    EXPECT_TRUE(editor.new_form->experience);
    EXPECT_FALSE(world.app_flags.show_new);

    editor.cloud.account = protocol::Account{"id-ana", "ana"};
    world.app_flags.show_groups = true;
    frame();
    EXPECT_EQ(editor.cloud.account_tab, 3);
}

TEST_F(FrameBodyFrames, TakesOneJoinLinkPerFrameOldestFirst) {
    ASSERT_TRUE(runner) << runner.error();
    for (const char* link : {"morvic://join/FIRST", "morvic://join/SECOND", "morvic://join/THIRD"})
        ASSERT_TRUE(cloud::set_pending_join_link(link));
    for (const char* code : {"FIRST", "SECOND", "THIRD"}) {
        frame();
        EXPECT_EQ(editor.cloud.pending_invite_code, code);
        EXPECT_EQ(editor.cloud.status, fmt::format("Sign in to join group with code {}", code));
    }
    editor.cloud.pending_invite_code.reset();
    frame();
    EXPECT_FALSE(editor.cloud.pending_invite_code) << "no link left";
}

TEST_F(FrameBodyFrames, MouseLockHintAndTouchOverlayShowOnlyWhenTheyShould) {
    ASSERT_TRUE(runner) << runner.error();
    const size_t plain = frame()["root"];
    world.keys.lock_owner = 0;
    EXPECT_GT(frame()["root"], plain) << "the hint is painted on the root area";
    menu.open = true;
    EXPECT_EQ(frame()["root"], plain);
    menu.open = false;
    world.keys.pointer_owner = 0;
    EXPECT_EQ(frame()["root"], plain);

    EXPECT_FALSE(frame().contains("touch_stick")) << "nothing before the first touch";
    touch.last_touch = engine::core::touch::Clock::now();
    touch.buttons = {"touch:jump"};
    EXPECT_GT(frame()["touch_stick"], 0u);
    touch.game_covered = true;
    EXPECT_FALSE(frame().contains("touch_stick"));
    touch.game_covered = false;
    touch.last_touch = engine::core::touch::Clock::now() - std::chrono::seconds(5);
    EXPECT_FALSE(frame().contains("touch_stick")) << "faded out";
}

TEST_F(FrameBodyFrames, TheShownEditorLaysItselfOutBesideTheDockedPanels) {
    ASSERT_TRUE(runner) << runner.error();
    editor.shown = true;
    world.app_flags.editor_shown = true;
    engine::world::Panel open;
    open.open = true;
    world.panels.push_back(host_panel("Assistant", 1, open));
    frame();
    frame();
    // The dock bar takes 360 points along the right edge; the editor and the game get the rest.
    const engine::world::Rect area = world.host_areas.at("editor");
    EXPECT_FLOAT_EQ(area.max_x, 640);
    ASSERT_TRUE(editor.game_view_rect);
    EXPECT_EQ(editor.game_view_rect->min_x, 0);
    EXPECT_LE(editor.game_view_rect->max_x, 640);
}

// Panels opened one after another: the editor stays on the right at full height and keeps its
// width while the game view has room to give, the game view never gets narrower than 200
// points, and the editor never narrower than 320.
TEST_F(FrameBodyFrames, OpeningPanelsLeavesTheEditorInPlaceAndTheGameViewUsable) {
    ASSERT_TRUE(runner) << runner.error();
    width = 1280;
    height = 720;
    editor.shown = true;
    world.app_flags.editor_shown = true;
    frame();
    frame();
    const engine::world::Rect alone = world.host_areas.at("editor");
    EXPECT_FLOAT_EQ(alone.width(), 640);
    engine::world::Panel open;
    open.open = true;
    engine::world::ModIndex owner = 1;
    for (const char* title : {"Dev tools", "Guides", "Assistant"}) {
        world.panels.push_back(host_panel(title, owner++, open));
        frame();
        frame();
        const engine::world::Rect beside = world.host_areas.at("editor");
        EXPECT_FLOAT_EQ(beside.min_y, alone.min_y) << title;
        EXPECT_FLOAT_EQ(beside.height(), alone.height()) << title;
        EXPECT_GE(beside.width(), 320) << title;
        if (owner == 2) {
            EXPECT_FLOAT_EQ(beside.width(), alone.width()) << "the first panel takes the game view's room";
        }
        ASSERT_TRUE(editor.game_view_rect);
        EXPECT_GE(editor.game_view_rect->max_x - editor.game_view_rect->min_x, 200) << title;
    }
}
