/*
 * Draws the button that opens the app menu, and runs the two modal windows behind it. What must
 * survive between frames sits in AppMenuState: the button sets its open flag, and app_menu reads
 * that flag, draws the matching window and clears it on closing. The menu and the mods page have
 * separate flags, so either can close without touching the other.
 */
#include "app/app_menu.h"

#include <imgui.h>

#include "app/main_menu.h"
#include "editor/editor.h"
#include "engine/world/world.h"
#include "scripting/experience_info.h"
#include "ui/gui/bars.h"
#include "ui/gui/context.h"
#include "ui/gui/layers.h"

namespace app {
namespace {

namespace gui = ::ui::gui;

constexpr float kCornerMargin = 12;
constexpr float kBelowOffsetTop = 4;  // a view that starts lower already has room above it
constexpr float kRadius = 8;
constexpr float kLineInset = 13, kLineGap = 6, kLineThickness = 2;

}  // namespace

std::array<float, 2> menu_button_origin(const sys::Rect& view) {
    // A view starting at y 0 puts the button at 12; one starting at 30 puts it at 34.
    const float top = view.min_y > 0 ? view.min_y + kBelowOffsetTop : view.min_y + kCornerMargin;
    return {view.max_x - kCornerMargin - kMenuButtonWidth, top};
}

void menu_button(float x, float y, bool& menu_open) {
    const gui::Id id = gui::make_id("app_menu_button");
    const gui::Box rect{x, y, x + kMenuButtonWidth, y + kMenuButtonHeight};
    // The layer opened here must be closed by end_layer at the bottom, so an early return between
    // them would leave it open.
    gui::begin_layer(id, gui::Order::Foreground, x, y, kMenuButtonWidth, kMenuButtonHeight, true, rect);
    const gui::Response response = gui::interact(rect, gui::mix_id(id, "button"), gui::Sense::Click);
    ImDrawList& paint = gui::painter();
    paint.AddRectFilled({rect.min_x, rect.min_y}, {rect.max_x, rect.max_y},
                        IM_COL32(0, 0, 0, response.hovered ? 190 : 130), kRadius);
    const float middle = y + kMenuButtonHeight / 2;
    for (const float line : {middle - kLineGap, middle, middle + kLineGap})
        paint.AddLine({rect.min_x + kLineInset, line}, {rect.max_x - kLineInset, line}, IM_COL32_WHITE, kLineThickness);
    gui::tooltip_on_hover(response, "Menu (Esc)");
    // Uses the same id as the interact call above, so that the description and the clickable area
    // belong to one widget.
    gui::describe(gui::mix_id(id, "button"), ::ui::gui::Role::Button, "Menu", true);
    if (response.clicked || response.activated) menu_open = true;
    gui::end_layer();
}

void app_menu_button(app::AppMenuState& menu, const sys::Rect& view) {
    // Written as a negated comparison so that a NaN width is rejected as well.
    if (!(view.width() > 0) || menu.open) return;
    const auto [x, y] = menu_button_origin(view);
    menu_button(x, y, menu.open);
}

bool menu_just_opened(app::AppMenuState& menu) {
    // The old state has to be compared before the next line overwrites it.
    const bool opened = menu.open && !menu.was_open;
    menu.was_open = menu.open;
    return opened;
}

std::string mods_page_name(std::string_view experience) {
    // "@morvic/home" gives "home"; a name without a slash is returned whole.
    const std::size_t slash = experience.rfind('/');
    return std::string(slash == std::string_view::npos ? experience : experience.substr(slash + 1));
}

void app_menu(app::AppMenuState& menu, engine::world::World& world, scripting::ModRunner& mods,
              editor::Editor& editor, MenuShellValues shell) {
    // Called even while the menu is closed, because that is what resets was_open; otherwise the
    // next opening would go unnoticed.
    const bool just_opened = menu_just_opened(menu);
    bool focus_first = just_opened;
    if (menu.open) {
        if (!gui::begin_centred_modal("app_menu")) {
            menu.open = false;
        } else {
            bool close = false;
            ::app::main_menu(::ui::gui::GuiContext::current(),
                             {focus_first, world.experience_name == scripting::kHomeExperience,
                              world.open_experience_request, close, editor, shell.log_shown, shell.keyboard_shown,
                              shell.touch_mode, shell.full_screen, shell.full_screen_request, menu.mods_page_open,
                              menu.quit_requested});
            // The Escape press that opened the menu is not one that closes it.
            if (close || (!just_opened && gui::topmost_modal_dismissed())) {
                menu.open = false;
                // ImGui closes the popup currently being built, so this has to come before
                // EndPopup, which itself may run only when the begin call succeeded.
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    // Tested after the menu block, so a flag raised while the menu was drawn takes effect in the
    // same call.
    if (menu.mods_page_open) {
        if (!gui::begin_centred_modal("app_mods")) {
            menu.mods_page_open = false;
            return;
        }
        bool done = false;
        const ImVec2 screen = ImGui::GetIO().DisplaySize;
        ::app::mods_page({screen.x, screen.y, done, mods_page_name(world.experience_name), mods, world});
        if (done || gui::topmost_modal_dismissed()) {
            menu.mods_page_open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

}  // namespace app
