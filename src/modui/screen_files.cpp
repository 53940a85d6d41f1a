#include "modui/screen_files.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "engine/world/native_handles.h"
#include "engine/world/script_access.h"
#include "rune/error.h"
#include "rune/memory.h"
#include "sys/log.h"
#include "ui/components/css.h"

namespace modui {
namespace {

namespace fs = std::filesystem;
using engine::world::Element;

// A decimal number taking the whole text, else 0.
double decimal_or_zero(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// A node's element without its children; later attributes overwrite earlier ones. Its texts
// are counted in the budget, which stops the making of a tree at the first element past it.
base::Result<Element> element_of(const ui::components::markup::MarkupNode& node, const fs::path& folder) {
    const bool icon_button = node.tag == "icon-button";
    Element element = engine::world::new_element(icon_button ? "button" : node.tag, node.text);
    if (icon_button) {
        element.class_list = "icon-button";
        element.view_box = 32;
    }
    for (const auto& [name, value] : node.attrs) {
        if (name == "id") element.id = value;
        else if (name == "class") element.class_list = icon_button ? fmt::format("icon-button {}", value) : value;
        else if (name == "style") element.style = value;
        else if (name == "text") element.text = value;
        else if (name == "role") element.role = value;
        else if (name == "label" || name == "aria-label" || name == "alt") element.label = value;
        else if (name == "placeholder") element.placeholder = value;
        else if (name == "src") {
            element.src = value;
            element.image = resolve_image_src(folder, value);
        } else if (name == "hidden") element.visible = false;
        else if (name == "disabled") element.enabled = false;
        else if (name == "checked") element.checked = value != "false";
        else if (name == "view-box") element.view_box = decimal_or_zero(value);
    }
    element.texts_charge = TRY(rune::memory::Charge::reserve(2 * engine::world::text_bytes(element)));
    return element;
}

// The stylesheet problem shown is the last one logged; once the sheet it names reads clean (a
// fix saved and loaded again), it goes.
void forget_css_problem_of(std::string_view label) {
    for (const sys::Problem& problem : sys::problems()) {
        if (problem.tag != "css") continue;
        const std::string_view message = problem.message;
        const bool names_it = (message.starts_with(label) && message.substr(label.size()).starts_with(": ")) ||
                              (message.starts_with("and ") && message.ends_with(fmt::format(" in {}", label)));
        if (names_it) sys::clear_problem("css");
        return;
    }
}

}  // namespace

std::optional<bool> leads_outside(const fs::path& folder, const fs::path& file) {
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path found = fs::canonical(file, error);
    if (error) return std::nullopt;
    return !base::path_within(root, found);
}

std::optional<fs::path> resolve_image_src(const fs::path& folder, std::string_view src) {
    const auto relative = base::safe_relative_path(src);
    if (!relative) return std::nullopt;
    fs::path joined = folder / *relative;
    std::error_code error;
    if (!fs::is_regular_file(joined, error) || leads_outside(folder, joined).value_or(false)) return std::nullopt;
    return joined;
}

base::Result<std::string> resolve_mod_file(const fs::path& folder, std::string_view name) {
    const auto relative = base::safe_relative_path(name);
    if (!relative) return base::fail(fmt::format("{}: use a file in this mod's folder", name));
    const fs::path joined = folder / *relative;
    // A path without a real path (missing, a loop of links) goes on to the read, to fail with
    // the system's words.
    if (leads_outside(folder, joined).value_or(false)) return base::fail(fmt::format("{}: escapes this mod's folder", name));
    auto text = base::read_file(joined, kMaxScreenFileBytes);
    if (!text) return base::fail(fmt::format("{}: {}", name, text.error()));
    if (!base::is_valid_utf8(*text)) return base::fail(fmt::format("{}: the file is not valid UTF-8", name));
    return std::move(*text);
}

base::Status add_stylesheet(engine::world::Screen& screen, std::string_view css, std::string_view label) {
    const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet(css);
    rune::memory::Charge charge = TRY(rune::memory::Charge::reserve(2 * ui::components::css::held_bytes(sheet.rules)));
    if (sheet.errors.empty()) forget_css_problem_of(label);
    // Capped like a script's diagnostics, so a sheet of a million faults logs 51 lines.
    for (const std::string& error : sheet.errors) sys::log_problem("css", fmt::format("{}: {}", label, error));
    if (const std::size_t more = sheet.more_errors; more > 0)
        sys::log_problem("css", fmt::format("and {} more error{} in {}", more, more == 1 ? "" : "s", label));
    ui::components::css::clone_rules(sheet.rules, screen.sheet);
    screen.sheet_charge.absorb(std::move(charge));
    return {};
}

base::Result<Element> from_markup(const ui::components::markup::MarkupNode& node, const fs::path& folder,
                                  const engine::world::NativeTypeRef& element_type) {
    Element top = TRY(element_of(node, folder));
    if (!element_type) return top;
    // Built a level at a time with a list of our own, each element made before its children
    // so that uids follow the document order.
    struct Level {
        const ui::components::markup::MarkupNode* node;
        Element* element;
        size_t next = 0;
        std::optional<rune::Mut<Element>> hold{};  // the new object, until its children are in
    };
    std::vector<Level> levels;
    levels.push_back({&node, &top});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.node->children.size()) {
            levels.pop_back();
            continue;
        }
        const ui::components::markup::MarkupNode& child = level.node->children[level.next++];
        if (child.tag == "style") continue;
        auto shared = rune::Shared<Element>::make(element_type, TRY(element_of(child, folder)));
        level.element->children.push_back(shared);
        auto hold = shared.try_write();
        Element* made = &**hold;
        levels.push_back({&child, made, 0, std::move(hold)});
    }
    return top;
}

base::Status style_screen(engine::world::Screen& screen, std::string_view path) {
    const std::string text = TRY(resolve_mod_file(screen.dir, path));
    return add_stylesheet(screen, text, path);
}

base::Status css_screen(engine::world::Screen& screen, std::string_view text) {
    return add_stylesheet(screen, text, fmt::format("screen {}", screen.name));
}

namespace {

// The budget's message when what was made went past it: an element's texts are reserved, but
// its record and footprint are counted past the budget, to stop the script at its next check.
base::Status within_budget() {
    if (!rune::memory::breached()) return {};
    return base::fail(rune::memory::take_breach().message);
}

// Puts the tree the top nodes describe in place of the root's children, or, for one <screen>
// node, in place of the root's children and texts. The new tree is made whole before it
// replaces the old one, which a load that does not fit in the budget therefore keeps.
base::Status replace_tree(Element& root, std::span<const ui::components::markup::MarkupNode* const> top, const fs::path& folder,
                          const engine::world::NativeTypeRef& element_type) {
    if (top.size() == 1 && top[0]->tag == "screen") {
        Element described = TRY(from_markup(*top[0], folder, element_type));
        TRY_VOID(within_budget());
        root.id = std::move(described.id);
        root.class_list = std::move(described.class_list);
        root.style = std::move(described.style);
        root.label = std::move(described.label);
        root.children = std::move(described.children);
        // Each of the root's texts now is one that it or `described` counted, so with both counts
        // this only gives back what the replaced texts held.
        root.texts_charge.absorb(std::move(described.texts_charge));
        return engine::world::count_texts(root);
    }
    std::vector<rune::Shared<Element>> children;
    if (element_type)
        for (const ui::components::markup::MarkupNode* node : top)
            children.push_back(rune::Shared<Element>::make(element_type, TRY(from_markup(*node, folder, element_type))));
    TRY_VOID(within_budget());
    root.children = std::move(children);
    return {};
}

}  // namespace

base::Status load_screen(engine::world::Screen& screen, std::string_view path,
                         const engine::world::NativeTypeRef& element_type) {
    const std::string text = TRY(resolve_mod_file(screen.dir, path));
    // The text and its parse are held until the elements are made, so they count in the budget
    // meanwhile: a file whose parse the budget cannot hold fails before any element is made.
    rune::memory::Charge parsing = TRY(rune::memory::Charge::reserve(text.size()));
    ui::components::markup::MarkupParser parser;
    parser.source = text;
    auto nodes = ui::components::markup::parse(parser);
    if (!nodes) return base::fail(fmt::format("{} {}", path, nodes.error()));
    parsing.absorb(TRY(rune::memory::Charge::reserve(ui::components::markup::held_bytes(*nodes) + parser.css.size())));
    const std::size_t rules_before = screen.sheet.size();
    const std::uint64_t counted_before = screen.sheet_charge.bytes();
    if (!parser.css.empty()) TRY_VOID(add_stylesheet(screen, parser.css, path));
    else forget_css_problem_of(path);  // its style block went

    const auto root = engine::world::write_object<Element>(screen.root);
    if (!root) return base::fail("the screen is busy");
    std::vector<const ui::components::markup::MarkupNode*> top;
    for (const ui::components::markup::MarkupNode& node : *nodes)
        if (node.tag != "style") top.push_back(&node);
    base::Status replaced = replace_tree(**root, top, screen.dir, element_type);
    // A tree the budget cannot hold leaves the sheet as it was too, so the failed load changes nothing.
    if (!replaced) {
        screen.sheet.erase(screen.sheet.begin() + static_cast<std::ptrdiff_t>(rules_before), screen.sheet.end());
        screen.sheet_charge.shrink_to(counted_before);
    }
    return replaced;
}

}  // namespace modui
