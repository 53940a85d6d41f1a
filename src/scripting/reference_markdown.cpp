/*
 * Renders the native functions and types registered in a rune context as Markdown, and splices
 * such a section into an existing text. `reference_markdown` sorts the entries into module
 * functions and type methods, then has `function_line` and `field_lines` turn them into list
 * items. `script_reference` builds a context of its own and adds the tables from `markup_tables`,
 * while `with_reference` works on strings alone. The groups are filled before anything is printed,
 * and they point into the context, which must stay alive until the text is done.
 */
#include "scripting/reference_markdown.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/text.h"
#include "rune/native.h"
#include "scripting/context.h"
#include "engine/world/reference_text.h"
#include "ui/components/css.h"
#include "ui/components/default_stylesheet.h"
#include "ui/components/markup.h"

namespace scripting {
namespace {

// It ends with a single line feed because each heading printed after it brings its own leading
// one, which makes the blank line between them. The opening heading is also what `with_reference`
// looks for at the start of a text.
constexpr std::string_view kIntro =
    "## Reference\n"
    "\n"
    "Every function, type and field a mod reaches, by module, made from the modules' own\n"
    "records, each with what it does and returns. `name: kind` says what an argument takes: a\n"
    "`float` refuses an integer (write `1.0`, not `1`), an `integer` refuses a float, `any` takes\n"
    "every value, and a name without a kind takes the type it is named after (`self`, a position\n"
    "`(x, y)`). `-> Option` after the arguments says that the function answers `Some(value)` or\n"
    "`None`, never the value itself (its description says what each means): read it with\n"
    "`match`, `if let` or `unwrap_or`. A type's fields are read as `value.field`, those marked\n"
    "\"(settable)\" are also written as `value.field = ...`; any other field name is an error.\n"
    "An entry marked \"(built-in mods only)\" answers only the built-in `@morvic` mods and fails in\n"
    "any other mod with a message that says so; every other entry, in `app`, `editor`, `guide` and\n"
    "`ai` as elsewhere, answers every mod.\n";

struct Function {
    std::string path;  // without the leading "::"
    // Borrowed from the context's function table, not owned.
    const rune::NativeEntry* entry;
};

// The names and kinds may be shorter lists than the arity: a missing name prints as "_" and a
// missing kind prints nothing. Arity 2 with the names {"x"} and the kinds {"float"} gives `(x:
// float, _)`.
std::string signature(const Function& f) {
    const rune::NativeEntry& e = *f.entry;
    // Handled before the loop because this arity is a marker rather than a count, and the loop
    // would take it as its bound.
    if (e.arity == rune::NativeEntry::kAnyArity) return fmt::format("{}(…)", f.path);
    std::vector<std::string> args;
    for (std::size_t i = 0; i < std::size_t(e.arity); ++i) {
        const std::string name = i < e.arg_names.size() ? e.arg_names[i] : "_";
        const std::string kind = i < e.arg_kinds.size() ? e.arg_kinds[i] : "";
        args.push_back(kind.empty() || name == "self" ? name : fmt::format("{}: {}", name, kind));
    }
    const std::string returns = e.returns.empty() ? std::string() : " -> " + e.returns;
    return fmt::format("{}({}){}", f.path, fmt::join(args, ", "), returns);
}

// A description that opens by repeating the call ("`ui::screen(name)`: the screen ...") has
// the signature just before it in the reference, so there it starts at its first word.
std::string without_call_form(std::string text, std::string_view path) {
    // The opening parenthesis is part of the test, so the path `find` does not match a description
    // that opens with "`find_all(".
    if (!text.starts_with(fmt::format("`{}(", path))) return text;
    const std::size_t end = text.find("`: ");
    if (end == std::string::npos) return text;
    // The three characters of "`: " go too: "`ui::screen(name)`: the screen" becomes "the screen",
    // and the next line makes it "The screen". A first character other than a to z stays as it is.
    text.erase(0, end + 3);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// What the reference says after a module's own documentation lines, where they leave out what
// an author needs: what an Option's `Some` holds and when it is `None`, or a rule the guide
// tells in full. The modules' lines stay as they are, since tools other than this page read them.
constexpr std::pair<std::string_view, std::string_view> kNotes[] = {
    {"Actor::bone_pos", "A bone that is there gives `Some((x, y, z))`."},
    {"Element::find", "It answers `Some(element)`, or `None` when no element inside has the id."},
    {"Instances::position", "It answers `Some((x, y, z))`, or `None` when there is no instance `i`."},
    {"Screen::find", "It answers `Some(element)`, or `None` when no element has the id."},
    {"find", "It answers `Some(actor)`, or `None` when no actor has the tag."},
    {"held", "A key goes by its name in any letter case (\"space\", \"Left Shift\"): the guide's Keys lists them."},
    {"music::play", "The track loops until `music::stop()` or the next `music::play`, which cross-fades over a second."},
    {"pointer::taps", "In `morvic test`, `test::tap` adds to it even without `pointer::enable`."},
    {"pressed", "Key names as for `held`."},
    {"save_data", "The value is kept as JSON: numbers, strings, bools, `()`, lists and objects come back as "
                  "they were, an Option as its value or `()`, a tuple as a list; a Result, an actor, a struct "
                  "and other kinds JSON cannot hold are refused, naming the kind."},
    {"saved", "It answers `Some(text)`, or `None` when nothing is saved under `key`."},
    {"saved_data", "It answers `Some(value)` for what `save_data` stored under `key`, else `None`."},
    {"shared", "It answers `Some(value)`, or `None` while nothing is published under `key`."},
    {"test::tap", "It does so even for a mod that never called `pointer::enable`, whose taps the app drops."},
};

// One line per function: the signature, then its documentation lines joined and its note.
std::string function_line(const Function& f) {
    // Blank documentation lines are dropped, so joining the rest leaves no double spaces.
    std::vector<std::string> lines;
    for (const std::string& line : f.entry->docs)
        if (std::string_view trimmed = base::trim_ascii(line); !trimmed.empty()) lines.emplace_back(trimmed);
    // Notes match on the full path: the one for `find` goes to the root function and not to
    // `Screen::find`. A function without documentation still gets its note as the description.
    // Renaming a function without changing its key here loses the note silently.
    for (const auto& [path, note] : kNotes)
        if (path == f.path) lines.emplace_back(note);
    const std::string_view mark = f.entry->reserved ? " (built-in mods only)" : "";
    if (lines.empty()) return fmt::format("- `{}`{}\n", signature(f), mark);
    // The call form is removed after joining, so it is recognised even when the documentation
    // breaks the line right after the colon.
    return fmt::format("- `{}`{}: {}\n", signature(f), mark,
                       without_call_form(fmt::format("{}", fmt::join(lines, " ")), f.path));
}

// The fields that have a function for `protocol`: in the type's declared order, then the
// undeclared ones by name. A declared name with no such function is not listed.
std::vector<std::string> fields_with(const rune::NativeType& type, rune::FieldProtocol protocol) {
    std::vector<std::string> names;
    for (const std::string& name : type.field_names)
        if (const rune::NativeField* field = type.field(name); field && field->fn(protocol)) names.push_back(name);
    std::vector<std::string> undeclared;
    // Catches fields that have a function but are absent from the declared order, which would
    // otherwise be left out of the page.
    for (const auto& [name, field] : type.fields)
        if (field.fn(protocol) && std::ranges::find(type.field_names, name) == type.field_names.end())
            undeclared.push_back(name);
    // Sorted so that the page does not depend on the order in which the field table is walked.
    std::ranges::sort(undeclared);
    names.insert(names.end(), undeclared.begin(), undeclared.end());
    return names;
}

// One line per field a script reads, with what it holds, then one per field it only writes.
std::string field_lines(const rune::NativeType& type) {
    // With getters for x and y and setters for y and z, the lines are x, then y "(settable)", then
    // z "(set only)".
    const std::vector<std::string> readable = fields_with(type, rune::FieldProtocol::Get);
    const std::vector<std::string> settable = fields_with(type, rune::FieldProtocol::Set);
    const auto line = [&](const std::string& name, std::string_view access) {
        const auto meaning = type.field_meanings.find(name);
        return meaning == type.field_meanings.end() ? fmt::format("- `{}`{}\n", name, access)
                                                    : fmt::format("- `{}`{}: {}\n", name, access, meaning->second);
    };
    std::string text;
    for (const std::string& name : readable)
        text += line(name, std::ranges::find(settable, name) != settable.end() ? " (settable)" : "");
    for (const std::string& name : settable)
        if (std::ranges::find(readable, name) == readable.end()) text += line(name, " (set only)");
    // A type without fields gets no "Fields:" line at all; otherwise the extra line feed sets the
    // list apart from the methods that follow.
    return text.empty() ? text : "Fields:\n\n" + text + "\n";
}

// Everything before the last "::": "a::b::c" gives "a::b", and "find" gives the empty string,
// which is the key of the root module.
std::string owner_of(std::string_view path) {
    const std::size_t at = path.rfind("::");
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at));
}

}  // namespace

std::string reference_markdown(const rune::Context& context) {
    // Ordered by name, and complete before the functions are walked, since membership here decides
    // whether a function counts as a method. When two types share a name, the first one met is
    // kept.
    std::map<std::string, const rune::NativeType*> types;
    for (const auto& [hash, type] : context.types())
        if (!type->info.name.starts_with("::")) types.emplace(type->info.name, type.get());

    // Instance functions are registered twice (by method and by path): one line each.
    std::map<std::string, std::map<std::string, Function>> modules, methods;
    for (const auto& [hash, entry] : context.functions()) {
        // Keeps the registration by path, which starts with "::", and skips the one by method as
        // well as the standard library.
        if (entry.name.starts_with("::std::") || !entry.name.starts_with("::")) continue;
        const std::string path = entry.name.substr(2);
        const std::string owner = owner_of(path);
        // `Screen::find` goes under the type if `Screen` is a listed type; otherwise its owner is
        // treated as a module, so no function is lost.
        auto& group = types.contains(owner) ? methods[owner] : modules[owner];
        group.try_emplace(path, Function{path, &entry});
    }

    std::string text(kIntro);
    // The empty key sorts before the others, which puts the root module first.
    for (const auto& [module, functions] : modules) {
        text += module.empty() ? std::string("\n### Root\n\n") : fmt::format("\n### `{}`\n\n", module);
        for (const auto& [path, f] : functions) text += function_line(f);
    }
    for (const auto& [name, type] : types) {
        text += fmt::format("\n### Type `{}`\n\n", name);
        text += field_lines(*type);
        // Indexing adds an empty group for a type without methods, so such a type simply prints no
        // method lines.
        for (const auto& [path, f] : methods[name]) text += function_line(f);
    }
    return text;
}

// The separator "`, `" closes one code span and opens the next, and the template supplies the
// outermost backticks. The closing fence follows the stylesheet directly, so the stylesheet has to
// end with a line feed for the fence to start a line.
std::string markup_tables() {
    std::vector<std::string> states;
    for (std::string_view name : ui::components::css::pseudo_class_names()) states.push_back(fmt::format(":{}", name));
    return fmt::format(
        "\n### Markup and stylesheets\n\n"
        "Tags whose element takes the text of the tags inside it as its own: `{}`.\n\n"
        "States a selector may name: `{}`.\n\n"
        "The built-in look that every screen starts from, before its own stylesheets:\n\n"
        "```css\n{}```\n",
        fmt::join(ui::components::markup::text_only_tags(), "`, `"), fmt::join(states, "`, `"), ui::components::kDefaultStylesheet);
}

base::Result<std::string> script_reference() {
    // A context that fails to build returns its error here, before any text is made. The capture
    // is there because the builder takes one; its content is not read.
    const ScriptContext context = TRY(build_test_context(std::make_shared<OutputCapture>()));
    return reference_markdown(*context) + markup_tables();
}

std::string with_reference(std::string_view readme, std::string_view section) {
    const std::string_view old = engine::world::reference_text(readme);
    // A view as long as the whole text is taken to mean that no section was found, unless the text
    // opens with the heading and so is all section. An empty readme yields the section alone.
    if (old.size() == readme.size() && !readme.starts_with("## Reference"))
        return fmt::format("{}{}{}", readme, readme.empty() || readme.ends_with('\n') ? "" : "\n", section);
    // This subtraction needs `old` to be a view into `readme` itself, not into a copy. With a
    // section of 50 bytes at offset 40 in a text of 100, bytes 0 to 39 and 90 to 99 are kept
    // around the new one.
    const std::size_t start = std::size_t(old.data() - readme.data());
    return fmt::format("{}{}{}", readme.substr(0, start), section, readme.substr(start + old.size()));
}

}  // namespace scripting
