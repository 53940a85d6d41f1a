// The state panel's rows: the tree of a mod's state with an editor per scalar, and the watch
// rows. The tree is walked with a stack of its open containers rather than by recursion, so a
// state nested thousands deep and opened all the way costs heap, not the main thread's stack.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <limits>
#include <new>

#include "editor/code_layouter.h"
#include "editor/state_panel.h"
#include "editor/palette.h"
#include "rune/value_helpers.h"
#include "rune/value_view.h"
#include "ui/gui/context.h"
#include "ui/gui/text_edit.h"
#include "ui/gui/widgets.h"

namespace editor::state_panel {
namespace {

constexpr ui::gui::Color32 kGrey = kFaintGrey;

void coloured_label(std::string_view text, std::optional<ui::gui::Color32> colour) {
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(*colour));
    ui::gui::label(text);
    if (colour) ImGui::PopStyleColor();
}

// Describes the item drawn last, so it has to be called directly after its widget, before another
// one is drawn.
void describe(ui::gui::Role role, std::string label, std::optional<bool> expanded = std::nullopt) {
    ui::gui::AccessNode node;
    node.role = role;
    node.label = std::move(label);
    node.expanded = expanded;
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
}

bool is_container(const rune::Value& v) {
    return v.is(rune::Kind::Object) || v.is(rune::Kind::Vec) || v.is(rune::Kind::Tuple);
}

std::size_t child_count(const rune::ValueView& view) {
    return view.kind == rune::ValueView::Kind::Object ? view.fields.size() : view.items.size();
}

// An open container whose children are being drawn; the path and its text are cut back to
// these lengths before each child appends its own segment.
struct Level {
    // This level's own view of the container; `next` is the child to draw when the walk comes back
    // to it.
    rune::ValueView view;
    std::size_t next = 0;
    std::size_t limit = 0;
    std::size_t path_length = 0, text_length = 0;
};

// Draws one frame's tree in a single run. The path, its text and the row count are shared by the
// levels, so every child first cuts the path back to its parent's length and then adds its own
// segment.
class TreeWalk {
public:
    explicit TreeWalk(TreeDraw& draw) : draw_(draw) {}

    // Pre-order over the open containers, children indented under their header.
    void run(rune::ValueView root) {
        // The root's limit is the largest size, so a state with 300 fields shows them without a
        // "more" line; just the row cap bounds it. Nested containers get kMaxChildren.
        levels_.push_back({std::move(root), 0, std::numeric_limits<std::size_t>::max(), 0, text_.size()});
        while (!levels_.empty()) {
            Level& level = levels_.back();
            const std::size_t count = child_count(level.view);
            if (level.next >= std::min(count, level.limit)) {
                // For a list of 250 items this prints "… 50 more" after the 200th child.
                if (count > level.limit) coloured_label(fmt::format("… {} more", count - level.limit), kGrey);
                leave_level();
                continue;
            }
            // An earlier sibling, or a container opened beneath it, may have left longer values:
            // after "my.a[2]" the next field of the root starts again from "my".
            path_.resize(level.path_length);
            text_.resize(level.text_length);
            // `next` moves on before the child is drawn, so the walk resumes at the following
            // sibling once the child's own level is finished.
            const auto [label, value] = child(level, level.next++);
            std::optional<rune::ValueView> open;
            // Stopping here leaves levels on the stack; the loop at the end takes them off so that
            // each Indent still gets its Unindent.
            if (!row(label, value, open)) break;
            if (open) {
                ImGui::Indent();
                // The stored lengths include the container's own segment. push_back may move the
                // stack's elements, so `level` must not be used after this.
                levels_.push_back({std::move(*open), 0, kMaxChildren, path_.size(), text_.size()});
            }
        }
        while (!levels_.empty()) leave_level();
    }

private:
    void leave_level() {
        // The root was pushed without an Indent, so the last level has none to undo.
        if (levels_.size() > 1) ImGui::Unindent();
        levels_.pop_back();
    }

    // Child i's label and value; its segment is appended to the path.
    std::pair<std::string, rune::Value> child(const Level& level, std::size_t i) {
        // Both branches extend path_ and text_ together, which keeps text_ equal to
        // path_text(path_). Field "a" adds ".a", and item 2 adds "[2]".
        if (level.view.kind == rune::ValueView::Kind::Object) {
            const auto& [name, value] = level.view.fields[i];
            path_.emplace_back(Key(name));
            text_ += "." + name;
            return {name, value};
        }
        std::string label = fmt::format("[{}]", i);
        path_.emplace_back(Index{i});
        text_ += label;
        return {std::move(label), level.view.items[i]};
    }

    // False once the row cap is passed. `open` is the view of a container whose header is open.
    bool row(const std::string& label, const rune::Value& value, std::optional<rune::ValueView>& open) {
        // Counts rows over the whole tree: 4000 are drawn, and the 4001st becomes the note and
        // ends the walk.
        if (++rows_ > kMaxRows) {
            coloured_label("… (fold some to see more)", kGrey);
            return false;
        }
        // The mod's name is part of the key, so the same path in two mods has separate change
        // memory and separate widget state.
        const std::string id = draw_.mod + " " + text_;
        const std::string short_text = rune::value_label(value);
        const ui::gui::Color32 colour = recently_changed(draw_.recent, id, short_text, draw_.now) ? kAttentionAmber : kGrey;
        // Lets "fold", "##value" and the menu name repeat in every row without clashing. The popup
        // must be opened and begun inside this same scope.
        ImGui::PushID(id.c_str());
        const std::string menu = "row_menu";
        if (is_container(value)) {
            const ImGuiID fold = ImGui::GetID("fold");
            // An object is summed up by its field count in braces, so three fields read "{3}";
            // lists and tuples use their short text.
            const std::string summary =
                value.is(rune::Kind::Object)
                    ? fmt::format("{{{}}}", rune::ObjectRef::from(value)->fields().size())
                    : short_text;
            // NoTreePushOnOpen means that no TreePop is owed. The walk does the indenting itself,
            // since the children are drawn after this method has returned.
            const bool is_open = ImGui::TreeNodeBehavior(
                fold, ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_SpanAvailWidth, "##fold");
            describe(ui::gui::Role::Button, label + " " + summary, is_open);
            // Refers to the last item, the fold header here, so it has to stay ahead of the labels
            // that follow.
            ImGui::OpenPopupOnItemClick(menu.c_str(), ImGuiPopupFlags_MouseButtonRight);
            ImGui::SameLine();
            coloured_label(label, colour);
            ImGui::SameLine();
            ui::gui::label(summary);
            // The children are read just for an open header; a folded container adds one row and
            // no level.
            if (is_open) open = rune::value_view(value);
        } else {
            coloured_label(label, colour);
            ImGui::OpenPopupOnItemClick(menu.c_str(), ImGuiPopupFlags_MouseButtonRight);
            ImGui::SameLine();
            scalar_editor(value);
            ImGui::OpenPopupOnItemClick(menu.c_str(), ImGuiPopupFlags_MouseButtonRight);
        }
        row_menu(menu);
        ImGui::PopID();
        return true;
    }

    // Called for each row, but draws nothing until that row's popup is open; EndPopup is due only
    // when BeginPopup returned true.
    void row_menu(const std::string& menu) {
        if (!ImGui::BeginPopup(menu.c_str())) return;
        if (ImGui::MenuItem("Watch")) draw_.edits.emplace_back(Watch{text_});
        describe(ui::gui::Role::Button, "Watch");
        if (ImGui::MenuItem("Copy path")) ui::gui::GuiContext::current().copy_text(text_);
        describe(ui::gui::Role::Button, "Copy path");
        ImGui::EndPopup();
    }

    // Queues the change with a copy of the current path instead of writing it, so the state is not
    // altered by this walk while its views are in use.
    void replace(rune::Value value) { draw_.edits.push_back(Replace{path_, std::move(value)}); }

    // The field that changes a number, a flag or a text; other values only show themselves.
    void scalar_editor(const rune::Value& value) {
        // Strings leave here, before a view is made. The kind test is what allows read_text's
        // result to be dereferenced.
        if (value.is(rune::Kind::String)) return text_editor(*rune::read_text(value));
        const rune::ValueView view = rune::value_view(value);
        using K = rune::ValueView::Kind;
        switch (view.kind) {
            case K::Int: {
                // The widget edits a local copy, and a replacement is queued just in the frames
                // where it reports a change. At 0.25 per pixel, a plain drag of four pixels moves
                // the number by 1.
                std::int64_t number = view.integer;
                ImGui::SetNextItemWidth(120);
                if (ImGui::DragScalar("##value", ImGuiDataType_S64, &number, 0.25f)) replace(rune::Value::i64(number));
                describe(ui::gui::Role::TextInput, text_);
                break;
            }
            case K::Float: {
                double number = view.number;
                ImGui::SetNextItemWidth(120);
                // "%g" shows six significant digits. Without NoRoundToFormat a drag would round
                // the stored number to what is shown, turning 1234567 into 1234570.
                if (ImGui::DragScalar("##value", ImGuiDataType_Double, &number, 0.01f, nullptr, nullptr, "%g",
                                      ImGuiSliderFlags_NoRoundToFormat))
                    replace(rune::Value::f64(number));
                describe(ui::gui::Role::TextInput, text_);
                break;
            }
            case K::Bool: {
                bool flag = view.boolean;
                if (ImGui::Checkbox("##value", &flag)) replace(rune::Value::boolean(flag));
                describe(ui::gui::Role::CheckBox, text_);
                break;
            }
            case K::Unit: ui::gui::label("()"); break;
            default: ui::gui::label(view.text);  // its type name
        }
    }

    void text_editor(std::string_view text) {
        // Both widgets edit this copy; the mod's own text stays as it is until the queued
        // replacement is carried out.
        std::string edited(text);
        bool changed = false;
        if (text.size() > kEditableTextBytes) {
            // A one-line field would show a sliver of so long a text and lay it all out each frame.
            ui::gui::TextEditOptions options;
            // Built from mod and path, so the text area keeps its identity from frame to frame.
            options.id = ui::gui::widget_id("state_text", fmt::format("{}\n{}", draw_.mod, text_));
            options.layouter = highlight::code_layouter(draw_.long_text, highlight::Language::Plain,
                                                        ui::gui::GuiContext::current().style().dark_mode, true);
            options.width = 320;
            options.height = 160;
            changed = ui::gui::text_edit(edited, options).changed;
            describe(ui::gui::Role::MultilineTextInput, text_);
        } else {
            ImGui::SetNextItemWidth(160);
            changed = ImGui::InputText("##value", &edited);
            describe(ui::gui::Role::TextInput, text_);
        }
        // Nothing is queued for an untouched field, so drawing alone never writes the mod's text
        // back over itself.
        if (!changed) return;
        try {
            replace(rune::make_string(std::move(edited)));
        } catch (const std::bad_alloc&) {
            // A string the engine cannot hold changes nothing.
        }
    }

    TreeDraw& draw_;
    std::vector<Level> levels_;
    // The row being drawn, as steps for Replace; text_ is the same address for Watch, "Copy path"
    // and the row's id.
    StatePath path_;
    std::string text_ = "my";
    std::size_t rows_ = 0;
};

}  // namespace

// A state that is not an object gets one line and no editor: its path would be empty, and
// replace_value refuses that.
void value_tree(TreeDraw& draw, const rune::Value& state) {
    if (!state.is(rune::Kind::Object))
        return ui::gui::label(fmt::format("{}'s state is {}", draw.mod, rune::value_label(state)));
    TreeWalk(draw).run(rune::value_view(state));
}

void watch_row(TreeDraw& draw, const std::string& path, const rune::Value& state) {
    const std::string id = "watch " + path;
    ImGui::PushID(id.c_str());
    if (ui::gui::button("✕", {.enabled = true, .accessible_label = "Stop watching"}))
        draw.edits.emplace_back(Unwatch{path});
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Stop watching");
    // The watch is stored as text and looked up anew on each call, so it recovers by itself when a
    // missing item comes back.
    const std::optional<StatePath> parsed = parse_path(path);
    const std::optional<rune::Value> item = parsed ? lookup_path(state, *parsed) : std::nullopt;
    // A path that does not parse and an item that is not there both show "—". Going from "—" to a
    // value, or back, counts as a change and is highlighted.
    const std::string short_text = item ? rune::value_label(*item) : "—";
    const bool recent = recently_changed(draw.recent, id, short_text, draw.now);
    ImGui::SameLine();
    ui::gui::label(path);
    ImGui::SameLine();
    coloured_label(short_text, recent ? std::optional(kAttentionAmber) : std::nullopt);
    ImGui::PopID();
}

}  // namespace editor::state_panel
