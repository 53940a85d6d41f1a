/*
 * Builds the script module `editor`, through which built-in mods see the open file, the reported
 * problems and the mod files, and propose changes to them. Every module function passes through
 * built_in_only, so its body runs only after the check on the calling script. Paths for listing,
 * proposing and deleting are first put through mods_relative_path, and the accepted form is what
 * gets used. Proposals are queued with a Change object, which the script also receives to follow
 * the decision.
 */
#include "engine/world/editor_module.h"

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/log.h"
#include "base/files.h"
#include "editor/change.h"
#include "editor/error_object.h"
#include "editor/mod_files.h"
#include "editor/mods_relative_path.h"
#include "engine/world/api_reference.h"
#include "engine/world/editor_access.h"
#include "engine/world/script_access.h"
#include "rune/value_format.h"
#include "rune/value_helpers.h"
#include "rune/vm.h"
#include "scripting/block_changes.h"
#include "scripting/value_converters.h"

namespace engine::world {
namespace {

using rune::Value;
using Answer = std::expected<Value, rune::VmError>;

// Returning Answer lets any function here end with `return failure(...)`; the script sees the text
// as an ordinary VM error.
Answer failure(std::string text) {
    return std::unexpected(rune::VmError{rune::ErrorKind::Other, std::move(text), {}, {}});
}

// The script's text as `{:?}` writes it: quoted, with escapes.
std::string debug_text(std::string_view text) {
    std::string out;
    rune::debug(rune::make_string(std::string(text)), out);
    return out;
}

// Runs `body` after the built-in check with the function's full name.
template <typename Body>
Answer built_in_only(std::string_view name, Body&& body) {
    // The check happens on each call, not at registration, and a refused call never reaches
    // `body`. Because `body` runs before this returns, the lambdas below may capture their
    // arguments by reference.
    if (base::Status allowed = require_built_in(name); !allowed) return failure(std::move(allowed.error()));
    return std::forward<Body>(body)();
}

// Gives None when no file is open, else an object with its path, text and folder. For
// "my_mod/main.rn" the folder is "my_mod" if mod_has_script accepts it; for a bare "main.rn" it is
// empty.
Answer file() {
    const std::optional<EditorFile> open = editor_file();
    if (!open) return rune::make_none();
    const std::filesystem::path parent = base::path_from_utf8(open->path).parent_path();
    std::string folder = base::path_to_utf8(parent);
    if (folder.empty() || !mod_has_script(folder)) folder.clear();
    // On Windows a path may come back with backslashes; scripts get forward slashes on every
    // platform.
    std::ranges::replace(folder, '\\', '/');
    base::Result<Value> object = scripting::object_from_pairs({{"path", rune::make_string(open->path)},
                                                               {"text", rune::make_string(open->text)},
                                                               {"folder", rune::make_string(std::move(folder))}});
    if (!object) return failure(std::move(object.error()));
    return rune::make_some(std::move(*object));
}

// Takes the list of problems once and converts it in order. If one cannot be converted the whole
// call fails, so a script never gets a shortened list.
Answer errors() {
    const std::vector<app::Problem> problems = app::problems();
    const std::filesystem::path mods = mods_dir();
    std::vector<Value> objects;
    objects.reserve(problems.size());
    for (const app::Problem& problem : problems) {
        base::Result<Value> object = editor::error_object(mods, problem.tag, problem.message);
        if (!object) return failure(std::move(object.error()));
        objects.push_back(std::move(*object));
    }
    return scripting::list_to_value(std::move(objects));
}

// The empty string is a valid folder here and means all of mods/.
Answer files(std::string_view folder) {
    const std::optional<std::string> accepted = editor::mods_relative_path(folder);
    // The refused text is shown quoted and escaped, so that an empty or oddly spaced argument can
    // still be seen in the message.
    if (!accepted)
        return failure(fmt::format("files takes a folder inside mods/, like \"my_mod\" (or \"\" for all), not {}",
                                   debug_text(folder)));
    std::vector<std::string> listed;
    editor::list_mod_files(mods_dir(), mods_path(*accepted), listed);
    return scripting::strings_to_value(std::move(listed));
}

// A file that yields no text gives None, not an error, so a script can test for it.
Answer read(std::string_view path) {
    std::optional<std::string> text = scripting::read_mod_file(mods_dir(), path);
    if (!text) return rune::make_none();
    return rune::make_some(rune::make_string(std::move(*text)));
}

// Turns edit blocks in `text` into one object per changed file. It queues nothing itself: a script
// passes the results it wants to propose or propose_delete.
Answer changes(std::string_view text, std::string_view default_path) {
    std::vector<Value> objects;
    for (scripting::BlockChange& change : scripting::apply_edit_blocks(text, default_path, mods_dir())) {
        // A path outside mods/ does not fail the call. Its object is still returned, with this one
        // problem in place of any others, so the other changes stay usable.
        if (!editor::mods_relative_path(change.path))
            change.problems = {fmt::format("{} isn't a path inside mods/", change.path)};
        base::Result<Value> object =
            scripting::object_from_pairs({{"path", rune::make_string(change.path)},
                                          {"text", rune::make_string(std::move(change.text))},
                                          {"old", rune::make_string(std::move(change.old))},
                                          {"whole", Value::boolean(change.whole)},
                                          {"deleted", Value::boolean(change.deleted)},
                                          {"problems", scripting::strings_to_value(std::move(change.problems))}});
        if (!object) return failure(std::move(object.error()));
        objects.push_back(std::move(*object));
    }
    return scripting::list_to_value(std::move(objects));
}

// Queues new text for a file and returns the Change that stands for the proposal, which starts as
// "waiting".
Answer propose(rune::Vm& vm, std::string_view path, std::string_view text, std::string_view note) {
    const std::optional<std::string> accepted = editor::mods_relative_path(path);
    if (!accepted)
        return failure(fmt::format("propose takes a path inside mods/, like \"my_mod.rn\", not {}", debug_text(path)));
    // The object is made before anything is queued, so a failure here leaves no proposal behind.
    // It carries the path as the script wrote it, while the queue gets the accepted form.
    auto change = editor::change_object(vm.context().native_type<editor::Change>(), std::string(path), "waiting");
    if (!change) return failure(std::move(change.error()));
    queue_proposal(*accepted, text, std::string(note), change->value());
    return change->value();
}

// Works like propose, but for removing a file.
Answer propose_delete(rune::Vm& vm, std::string_view path, std::string_view note) {
    const std::optional<std::string> accepted = editor::mods_relative_path(path);
    // An empty path passes mods_relative_path, as `files` relies on, but it names no file to
    // delete, so it is refused separately.
    if (!accepted || accepted->empty())
        return failure(fmt::format("propose_delete takes a file inside mods/, not {}", debug_text(path)));
    // Deleting a file that does not exist would change nothing, so its Change starts as
    // "unchanged"; it is still handed to the queue.
    const char* status = mods_file_exists(*accepted) ? "waiting" : "unchanged";
    auto change = editor::change_object(vm.context().native_type<editor::Change>(), std::string(path), status);
    if (!change) return failure(std::move(change.error()));
    queue_delete_proposal(*accepted, std::string(note), change->value());
    return change->value();
}

}  // namespace

// Builds the module once per call. The Change type is registered here because propose and
// propose_delete look up its native type through the VM's context.
base::Result<rune::Module> register_editor_module() {
    rune::Module m("editor");
    // Scripts can set only `when_decided`; `status` and `path` have getters alone and change from
    // native code.
    m.type<editor::Change>("Change")
        .getter("status", [](const editor::Change& c) { return c.status; })
        .getter("path", [](const editor::Change& c) { return c.path; })
        .getter("when_decided", [](const editor::Change& c) { return c.when_decided; })
        .setter("when_decided", [](editor::Change& c, const Value& f) { c.when_decided = f; })
        .fields({"status", "path", "when_decided"});
    // Registered by name alone: the engine checks the count and the kinds of the arguments.
    m.function("file", [] { return built_in_only("editor::file", file); });
    m.function("errors", [] { return built_in_only("editor::errors", errors); });
    m.function("context", [](std::string_view name) {
        return built_in_only("editor::context", [&]() -> Answer {
            // The name is copied into a string of its own, since the view is only borrowed from
            // the call's argument.
            set_editor_context(std::string(name));
            return Value::unit();
        });
    });
    m.function("open", [](std::string_view path) {
        return built_in_only("editor::open", [&]() -> Answer {
            request_open(path);
            return Value::unit();
        });
    });
    m.function("error_action", [](std::string_view label, const Value& f) {
        return built_in_only("editor::error_action", [&]() -> Answer {
            // The label is copied for the same reason; the callback is passed on as the script's
            // value and is not run here.
            add_error_action(std::string(label), f);
            return Value::unit();
        });
    });
    m.function("files",
               [](std::string_view folder) { return built_in_only("editor::files", [&] { return files(folder); }); });
    m.function("read", [](std::string_view path) { return built_in_only("editor::read", [&] { return read(path); }); });
    m.function("changes", [](std::string_view text, std::string_view default_path) {
        return built_in_only("editor::changes", [&] { return changes(text, default_path); });
    });
    // The two proposing functions also take the Vm, which they need to create a Change.
    m.function("propose_delete", [](rune::Vm& vm, std::string_view path, std::string_view note) {
        return built_in_only("editor::propose_delete", [&] { return propose_delete(vm, path, note); });
    });
    m.function("propose", [](rune::Vm& vm, std::string_view path, std::string_view text, std::string_view note) {
        return built_in_only("editor::propose", [&] { return propose(vm, path, text, note); });
    });
    // The registrations above are not checked one by one; an error among them is reported here
    // instead of returning a partly filled module.
    TRY_VOID(m.status());
    return m;
}

}  // namespace engine::world
