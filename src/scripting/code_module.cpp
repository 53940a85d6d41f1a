/*
 * Builds the script module "code" from a table of native functions, mostly thin wrappers that hand
 * text or parsed values to a checker or parser and turn the result back into script values.
 * Findings about the checked code come back as ordinary lists, while a malformed change or a
 * shader check that can't be made becomes a script error. Functions that read a text line by line
 * share per_line and differ only in what they pick from a line.
 */
#include "scripting/code_module.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/api/native_fn.h"
#include "engine/world/api_reference.h"
#include "rune/value_helpers.h"
#include "scripting/change_check.h"
#include "scripting/code_checker.h"
#include "scripting/code_fences.h"
#include "scripting/edit_blocks.h"
#include "scripting/find_replace.h"
#include "scripting/reply_text.h"
#include "scripting/shader_check.h"
#include "scripting/text_lines.h"

namespace scripting {
namespace {

using rune::Value;
using Answer = std::expected<Value, rune::VmError>;

// The bridge from the app's results to the VM's: a failure keeps its message and becomes an error
// of kind Other.
Answer answer(base::Result<Value> value) {
    if (!value) return std::unexpected(rune::VmError{rune::ErrorKind::Other, std::move(value.error()), {}, {}});
    return std::move(*value);
}

// A missing key, a value of another kind and a string that can't be read all give nothing, so the
// caller chooses what that means: proposed_change refuses a change without a path but takes a
// missing text as empty. The result is a copy that doesn't depend on the object.
std::optional<std::string> string_field(const rune::ObjectRef& object, std::string_view key) {
    const std::optional<Value> value = object.get(key);
    if (!value || !value->is(rune::Kind::String)) return std::nullopt;
    const auto text = rune::read_text(*value);
    if (!text) return std::nullopt;
    return std::string(*text);
}

// #{ path, text, deleted }: `path` must be a string; a `deleted` that is not a bool counts as
// false and a `text` that is not a string as the empty text.
std::optional<ProposedChange> proposed_change(const Value& value) {
    const std::optional<rune::ObjectRef> object = rune::ObjectRef::from(value);
    if (!object) return std::nullopt;
    std::optional<std::string> path = string_field(*object, "path");
    if (!path) return std::nullopt;
    const std::optional<Value> deleted = object->get("deleted");
    // Tested before the text, so a deletion ignores any text given with it.
    if (deleted && deleted->tag() == rune::Tag::Bool && deleted->as_bool()) return ProposedChange{*path, std::nullopt};
    return ProposedChange{*path, string_field(*object, "text").value_or("")};
}

// The whole list is parsed before anything is compiled, so one malformed change refuses the call
// rather than giving a partial check.
Answer check_changes_call(const std::vector<Value>& values) {
    std::vector<ProposedChange> changes;
    for (const Value& value : values) {
        std::optional<ProposedChange> change = proposed_change(value);
        if (!change) return answer(base::fail("each change is #{ path, text, deleted }"));
        changes.push_back(std::move(*change));
    }
    return answer(change_issues_value(check_changes(changes, engine::world::mods_dir())));
}

// Two levels of result are kept apart: a check that couldn't be made is a script error, while one
// that was made gives a list with one issue or none.
Answer check_shader_source(std::string_view stage, std::string_view source) {
    auto issue = check_shader(stage, source);
    if (!issue) return answer(base::fail(std::move(issue.error())));
    std::vector<CheckIssue> issues;
    if (*issue) issues.push_back(std::move(**issue));
    return answer(check_result_value(issues));
}

// Moves each fence's strings into its object; the first object that can't be made ends the call
// with that error.
Answer blocks(std::string_view text) {
    std::vector<Value> objects;
    for (CodeFence& fence : code_fences(text)) {
        auto object = rune::try_make_object(
            {{"lang", rune::make_string(std::move(fence.lang))}, {"code", rune::make_string(std::move(fence.code))}});
        if (!object) return answer(std::move(object));
        objects.push_back(std::move(*object));
    }
    return rune::try_make_vec(std::move(objects));
}

// The edits field counts the blocks parsed, matched or not: three edits of which one isn't found
// give edits 3 and one text in missed.
Answer apply_edits(std::string_view text, std::string_view edits_text) {
    const std::vector<FindReplace> edits = parse_find_replace(edits_text);
    FindReplaceResult result = apply_find_replace(text, edits);
    return answer(rune::try_make_object({{"text", rune::make_string(std::move(result.text))},
                                     {"edits", Value::i64(static_cast<int64_t>(edits.size()))},
                                     {"missed", rune::try_make_strings(std::move(result.missed))}}));
}

// The results of `pick` for every line of the text that gives one.
template <typename Pick>
Value per_line(std::string_view text, Pick pick) {
    // Repeats are kept, so a path named on two READ lines is listed twice.
    std::vector<std::string> found;
    for (std::string_view line : text_lines(text))
        if (std::optional<std::string> item = pick(line)) found.push_back(std::move(*item));
    return rune::try_make_strings(std::move(found));
}

}  // namespace

rune::Module code_module() {
    using engine::world::api::native;
    // Each entry holds the script name, the parameter names, the lines of documentation and the
    // function called. The names and documentation are written by hand, so a change to a wrapper's
    // parameters or result has to be made here too.
    const engine::world::api::NativeFn functions[] = {
        native("check", {"text"},
               {" Compiles the text as a mod's script without running it: a list of `#{ line, message }`,",
                " empty when it is fine."},
               [](std::string_view text) { return answer(check_result_value(check_mod_code(text))); }),
        native("check_changes", {"changes"},
               {" Checks proposed files (a list of `#{ path, text, deleted }`) together with the mod's",
                " other files: a list of `#{ path, line, message }`."},
               check_changes_call),
        native("check_shader", {"stage", "source"},
               {" Compiles GLSL for `stage` \"vert\" or \"frag\": a list of `#{ line, message }`."},
               check_shader_source),
        native("blocks", {"text"},
               {" The fenced code blocks of a Markdown text, in order: a list of `#{ lang, code }`."}, blocks),
        native("apply_edits", {"text", "edits"},
               {" Applies find/replace edit blocks to the text: `#{ text, edits, missed }`, `missed`",
                " listing the find texts that matched nothing."},
               apply_edits),
        native("reads", {"text"}, {" The paths named on the text's READ lines, in order: a list of strings."},
               [](std::string_view text) { return per_line(text, read_request_path); }),
        native("prose", {"text", "placeholder"},
               {" The text without its code blocks and edit blocks, each run of them replaced by one",
                " `placeholder` line."},
               [](std::string_view text, std::string_view placeholder) { return prose_text(text, placeholder); }),
        native("functions", {"text"},
               {" The names of the functions a Rune source declares, in order: a list of strings."},
               [](std::string_view text) { return per_line(text, declared_function_name); }),
        native("reference", {}, {" This reference: the \"## Reference\" section of mods/README.md, as a string."},
               [] { return engine::world::api_reference(); }),
    };
    rune::Module m("code");
    // A refused registration stays in the module's status, which the install reports.
    (void)engine::world::api::add_functions(m, functions);
    return m;
}

}  // namespace scripting
