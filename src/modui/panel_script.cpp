/*
 * Binds panels and widgets to the script language. Each script function or method is a NativeFn
 * record made of a name, argument names, doc lines and a C++ body. The bodies hold little logic:
 * they pick a widget kind, split the arguments between the widget's text and that kind, and pass
 * the rest to the engine's world functions. The two free functions reach the world through
 * with_world, while the methods work on the Panel they are called on. Types are registered by
 * register_panel_type, and register_panel_methods then finds Panel by its name.
 */
#include "modui/panel_script.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/world/api_reference.h"
#include "engine/world/panels.h"
#include "engine/world/script_access.h"
#include "modui/script_fields.h"

namespace modui {
namespace {

using engine::world::api::native;
using engine::world::api::NativeFn;
using engine::world::Panel;
using engine::world::Widget;
using engine::world::WidgetKind;
namespace wk = engine::world::widget_kind;

// The Panel methods that make a widget all end here. The Widget type comes from the context of the
// running Vm, and a failure in new_widget goes back to the script's caller unchanged.
base::Result<rune::Shared<Widget>> add(rune::Vm& vm, Panel& panel, WidgetKind kind, std::string_view text) {
    return engine::world::new_widget(panel, std::move(kind), text, vm.context().native_type<Widget>());
}

// A method whose only argument after `self` becomes the new widget's text.
template <typename Kind>
NativeFn text_widget(std::string name, std::vector<std::string> docs) {
    // The kind is fixed by the template argument, so the body captures nothing and makes a fresh
    // default Kind on each call.
    return native(std::move(name), {"self", "text"}, std::move(docs),
                  [](rune::Vm& vm, Panel& self, std::string_view text) { return add(vm, self, Kind{}, text); });
}
// A method without arguments after `self`: the new widget's text is empty.
template <typename Kind>
NativeFn empty_widget(std::string name, std::vector<std::string> docs) {
    return native(std::move(name), {"self"}, std::move(docs),
                  [](rune::Vm& vm, Panel& self) { return add(vm, self, Kind{}, ""); });
}
// A text box or text area: its argument is the hint, the typed text starts empty.
template <typename Kind>
NativeFn hinted_widget(std::string name, std::vector<std::string> docs) {
    // The hint is stored in the kind and not in the widget's text, so a script that reads `text`
    // before the player types gets "" and never the hint.
    return native(std::move(name), {"self", "hint"}, std::move(docs),
                  [](rune::Vm& vm, Panel& self, std::string hint) { return add(vm, self, Kind{std::move(hint)}, ""); });
}

// Paths are resolved against the mods folder. The result may be empty, and the callers store it as
// it is, so a tile or image is added even when no picture was found.
std::optional<std::filesystem::path> widget_image(std::string_view text) {
    return engine::world::resolve_widget_image(engine::world::mods_dir(), text);
}

// The argument names must follow the body's parameters in order, with `self` standing for the
// Panel; the Vm is passed in by the binding and has no name in the list. Doc lines begin with a
// space, and a sentence may run on from one string to the next.
std::vector<NativeFn> panel_methods() {
    return {
        text_widget<wk::Label>("label", {" Adds a line of text and returns its `Widget` (change its `text` later)."}),
        text_widget<wk::Button>("button",
                                {" Adds a button labelled `text` and returns its `Widget`; set its `when_clicked`."}),
        hinted_widget<wk::TextBox>("text_box", {" A one-line text box; `hint` shows while it's empty."}),
        hinted_widget<wk::TextArea>(
            "text_area",
            {" A text box several lines tall; Enter sends (`when_submitted`), Shift+Enter is a", " new line."}),
        empty_widget<wk::ModelPicker>(
            "model_picker", {" The model picker for `ai::`: the player's models in a dropdown, + to add one."}),
        native("choice_button", {"self", "choices"},
               {" A button with a menu beside it to switch what it does: `text` is the choice (the",
                " first to start with), and `when_clicked` runs on a click."},
               [](rune::Vm& vm, Panel& self, std::vector<rune::Value> choices) {
                   std::vector<std::string> collected = engine::world::collect_choices(choices);
                   // Copied before the list is moved into the kind on the next line. Choices "Ask"
                   // and "Edit" start the button with the text "Ask"; an empty list gives a button
                   // with empty text.
                   const std::string first = collected.empty() ? std::string() : collected.front();
                   return add(vm, self, wk::ChoiceButton{std::move(collected)}, first);
               }),
        native("card", {"self", "title", "description"},
               {" A big tappable box with a title and a description (an experience in a list, say);",
                " `when_clicked` runs on a tap."},
               [](rune::Vm& vm, Panel& self, std::string_view title, std::string description) {
                   // The title becomes the widget's `text`, which a script can change later
                   // through that field, while the description is kept in the kind.
                   return add(vm, self, wk::Card{std::move(description)}, title);
               }),
        native("tile", {"self", "title", "image", "details"},
               {" A tile: a picture (`image`, a path inside mods/, or \"\" for a plain one) with `title`",
                " under it, laid out side by side with the tiles around it; `details` show on hover.",
                " `when_clicked` runs on a tap."},
               [](rune::Vm& vm, Panel& self, std::string_view title, std::string_view image, std::string details) {
                   // As with a card, the title is the widget's text; the details and the resolved
                   // picture are part of the kind.
                   return add(vm, self, wk::Tile{std::move(details), widget_image(image)}, title);
               }),
        native("image", {"self", "path"}, {" Adds an image from a file of the mods folder and returns its `Widget`."},
               [](rune::Vm& vm, Panel& self, std::string_view path) {
                   // The path is used once, to resolve the picture. The text stays empty, so
                   // reading `text` from the new widget doesn't give the path back.
                   return add(vm, self, wk::Image{widget_image(path)}, "");
               }),
        text_widget<wk::Checkbox>("checkbox",
                                  {" A checkbox labelled `text`: `on` is whether it's ticked; `when_clicked` runs when",
                                   " the player changes it."}),
        native("code", {"self", "text", "lang"},
               {" Monospace, highlighted code with a Copy button. `lang` is \"rune\", \"glsl\" or \"\"."},
               [](rune::Vm& vm, Panel& self, std::string_view text, std::string lang) {
                   // The language belongs to the kind and the code itself is the widget's text, so
                   // a script can replace the code later and keep the language.
                   return add(vm, self, wk::Code{std::move(lang)}, text);
               }),
        empty_widget<wk::Separator>("separator", {" Adds a thin line between widgets and returns its `Widget`."}),
        native("clear", {"self"},
               {" Removes every widget except the pinned and top ones (handles to them stop showing)."},
               [](Panel& self) { engine::world::clear_panel(self); }),
        native("focus", {"self", "widget"}, {" Puts the typing cursor in this text box."},
               [](Panel& self, const rune::Value& widget) { engine::world::focus_widget(self, widget); }),
    };
}

}  // namespace

// Builds the record for `ui::panel`. Its body refuses callers that aren't built-in before it
// touches the world, then asks for the running mod's panel of that title, passing along the Panel
// type from the Vm.
NativeFn panel_function() {
    NativeFn record = native("panel", {"title"},
                  {" The panel called `title` for the running mod, made (closed) the first time.",
                   " Restricted to built-in `@morvic` app/editor panels; third-party mods use `ui::screen()`."},
                  [](rune::Vm& vm, std::string_view title) -> base::Result<rune::Shared<Panel>> {
                      // Checked on each call, so a refused caller gets an error value with advice
                      // and no panel is made for it.
                      if (!engine::world::require_built_in("ui::panel"))
                          return base::fail(
                              "ui::panel() is for built-in @morvic tools; use ui::screen() for accessible mod UI "
                              "(see docs/ui.md)");
                      const auto type = vm.context().native_type<Panel>();
                      return engine::world::with_world([&](engine::world::World& world) {
                          return engine::world::panel_for_running_mod(world, title, type);
                      });
                  });
    // Marks the record as built-in only. The refusal itself happens in the body above, so a change
    // to who may call this has to cover both places.
    record.built_in_only = true;
    return record;
}

// Builds the record for `ui::screen_button`. Unlike the panel function it makes no check of the
// caller, and it leaves the flag for built-in mods alone.
NativeFn screen_button_function() {
    return native("screen_button", {"text"},
                  {" A button in the corner of the game view (big enough for a finger), for the running",
                   " mod: `text`, `on` (drawn pressed in), `visible`, `when_clicked`."},
                  [](rune::Vm& vm, std::string text) {
                      const auto type = vm.context().native_type<Widget>();
                      return engine::world::with_world([&](engine::world::World& world) {
                          // The text is moved out here, so the closure is good for a single call.
                          return engine::world::add_screen_button(world, std::move(text), type);
                      });
                  });
}

// Gives scripts access to Panel's members. The last argument of `field` says whether scripts may
// write the member; here that holds for all five.
base::Status register_panel_fields(rune::TypeBuilder<Panel>& type) {
    field(type, "title", &Panel::title, true);
    field(type, "open", &Panel::open, true);
    field(type, "docked", &Panel::docked, true);
    field(type, "fill", &Panel::fill, true);
    field(type, "modal", &Panel::modal, true);
    // This list has two names more than there are handlers above: `widgets` and `focus` are named
    // as fields but get neither a handler nor a meaning here. A new field needs an entry in each
    // of the three places.
    type.fields({"title", "open", "docked", "fill", "modal", "widgets", "focus"});
    type.meanings({
        {"title", "The title it shows, and opens it by with `app::open_panel`."},
        {"open", "True while it shows (false at first)."},
        {"docked", "True to show it docked at the window's side (the default), false as a window of its own."},
        {"fill", "True to show it over the whole window, as a page."},
        {"modal", "True to show it as a dialog in front of everything, before `fill` and `docked`."},
    });
    // Nothing in this function can return a failure; register_panel_type asks the module for its
    // status once both types are done.
    return {};
}

// Does the same for Widget, with 21 handlers, a meaning for each of them, and a list of 22 names.
base::Status register_widget_fields(rune::TypeBuilder<Widget>& type) {
    field(type, "text", &Widget::text, true);
    field(type, "visible", &Widget::visible, true);
    field(type, "enabled", &Widget::enabled, true);
    field(type, "pinned", &Widget::pinned, true);
    field(type, "top", &Widget::top, true);
    field(type, "boxed", &Widget::boxed, true);
    field(type, "small", &Widget::small, true);
    field(type, "heading", &Widget::heading, true);
    field(type, "tab", &Widget::tab, true);
    field(type, "selected", &Widget::selected, true);
    field(type, "markdown", &Widget::markdown, true);
    field(type, "summary", &Widget::summary, true);
    field(type, "busy", &Widget::busy, true);
    field(type, "icon", &Widget::icon, true);
    // The script name `inline` is a reserved word in C++, so the member behind it is spelled
    // differently.
    field(type, "inline", &Widget::in_line, true);
    field(type, "on", &Widget::on, true);
    field(type, "when_clicked", &Widget::when_clicked, true);
    field(type, "menu", &Widget::menu, true);
    // The one member registered without write access: a script reads which entry was picked but
    // can't set it.
    field(type, "chosen", &Widget::chosen, false);
    field(type, "when_chosen", &Widget::when_chosen, true);
    field(type, "when_submitted", &Widget::when_submitted, true);
    type.meanings({
        {"text", "The caption, label, contents or choice it shows."},
        {"visible", "False hides it; it then takes no input."},
        {"enabled", "False shows it inactive, and clicks and typing are ignored."},
        {"pinned", "True keeps it through `clear` and, unless it is `top`, shows it in the panel's bottom bar."},
        {"top", "True keeps it through `clear` and shows it in the panel's top bar."},
        {"boxed", "True draws a label in a framed box."},
        {"small", "True draws a label smaller and dimmer."},
        {"heading", "True draws a label larger, as a heading."},
        {"tab", "True draws a button as a tab."},
        {"selected", "True draws a tab as the current one."},
        {"markdown", "True shows a label's text as Markdown."},
        {"summary", "When not \"\", a line under which its text is folded away."},
        {"busy", "True shows a spinner beside a label's text."},
        {"icon", "The name of an icon; a button with one is drawn as an icon button."},
        {"inline", "True puts it beside the widget before it rather than under it."},
        {"on", "Whether a checkbox is ticked (the player's change writes it), or a corner button drawn pressed in."},
        {"when_clicked", "What runs on a click or tap, `()` for nothing."},
        {"menu", "The entries of its menu, offered on a tile, `()` for none."},
        {"chosen", "The menu entry the player picked last (\"\" until then)."},
        {"when_chosen", "What runs when the player picks a menu entry, `()` for nothing."},
        {"when_submitted", "What runs when a text area is sent with Enter, `()` for nothing."},
    });
    // `kind` is the extra name here, without a handler or a meaning. A kind is set when the widget
    // is made, and nothing registered here lets a script change it.
    type.fields({"text", "visible", "enabled", "pinned", "top", "boxed", "small", "heading", "tab", "selected",
                 "markdown", "summary", "busy", "icon", "inline", "on", "when_clicked", "menu", "chosen",
                 "when_chosen", "when_submitted", "kind"});
    return {};
}

// Registers Panel before Widget. A failure in the first set of fields returns at once, so Widget
// is then not registered at all.
base::Status register_panel_type(rune::Module& root) {
    auto panel = root.type<Panel>("Panel");
    TRY_VOID(register_panel_fields(panel));
    auto widget = root.type<Widget>("Widget");
    TRY_VOID(register_widget_fields(widget));
    return root.status();
}

// Attaches the methods by the type name "Panel", which must stay equal to the name given in
// register_panel_type.
base::Status register_panel_methods(rune::Module& root) {
    return engine::world::api::add_methods(root, engine::world::api::root_type_info("Panel"), panel_methods());
}

}  // namespace modui
