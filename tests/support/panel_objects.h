#pragma once
// Tool panels, widgets and screens made by the test itself rather than by a script, with the
// type records of the root module, for tests of what the World does with its lists.
#include <string>
#include <utility>
#include <vector>

#include "engine/world/api/object_types.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "scripting/context.h"

inline rune::Shared<engine::world::Widget> host_widget(engine::world::WidgetKind kind, std::string text,
                                                       rune::Value when_clicked = {}) {
    engine::world::Widget widget = engine::world::make_widget(std::move(kind), std::move(text));
    widget.when_clicked = std::move(when_clicked);
    return rune::Shared<engine::world::Widget>::make(scripting::host_type<engine::world::Widget>(),
                                                     std::move(widget));
}

// A panel entry whose key title is `title`; the panel's own title is `title` too unless the
// record says otherwise.
inline engine::world::PanelEntry host_panel(std::string title, engine::world::ModIndex owner,
                                            engine::world::Panel panel = {}) {
    if (panel.title.empty()) panel.title = title;
    return {std::move(title), owner,
            rune::Shared<engine::world::Panel>::make(scripting::host_type<engine::world::Panel>(),
                                                     std::move(panel))};
}

inline engine::world::ScreenEntry host_screen(std::string name, engine::world::ModIndex owner,
                                              engine::world::Screen screen = {}) {
    screen.name = name;
    return {std::move(name), owner,
            rune::Shared<engine::world::Screen>::make(scripting::host_type<engine::world::Screen>(),
                                                      std::move(screen))};
}
