/*
 * Builds the `editor` script module: functions that let a mod look at the open file, the problems
 * and the mods folder, and propose edits. Nothing here writes to a mod file. Proposals are queued
 * in the World through the accessors of editor_access.h, and the script gets an `editor::Change`
 * on which it can follow the outcome. Paths from scripts are checked before use, and a refusal
 * reaches the script as an error, or for `changes` as an entry in the result's `problems`. The
 * functions therefore need a World lent to the running call.
 */
#include "editor/editor_module.h"

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "editor/change.h"
#include "editor/editor_access.h"
#include "editor/error_object.h"
#include "editor/mod_files.h"
#include "engine/world/api/native_fn.h"
#include "engine/world/api_reference.h"
#include "engine/world/script_access.h"
#include "rune/value_format.h"
#include "rune/value_helpers.h"
#include "rune/vm.h"
#include "scripting/block_changes.h"
#include "sys/log.h"

namespace editor {
namespace {

using engine::world::EditorFile;
using engine::world::mods_dir;
using rune::Value;
using Answer = std::expected<Value, rune::VmError>;
using MaybeAnswer = std::expected<std::optional<Value>, rune::VmError>;

// Wraps a message as the script error the functions below return; the kind is always `Other`, so
// only the text tells failures apart.
std::unexpected<rune::VmError> failure(std::string text) {
    return std::unexpected(rune::VmError{rune::ErrorKind::Other, std::move(text), {}, {}});
}

// The script's text as `{:?}` writes it: quoted, with escapes.
std::string debug_text(std::string_view text) {
    std::string out;
    rune::debug(rune::make_string(std::string(text)), out);
    return out;
}

MaybeAnswer file() {
    const std::optional<EditorFile> open = editor_file();
    if (!open) return std::nullopt;
    const std::filesystem::path parent = base::path_from_utf8(open->path).parent_path();
    std::string folder = base::path_to_utf8(parent);
    // For "my_mod/mod.rn" the parent is "my_mod", which is kept when it holds a mod.rn. A file
    // directly in mods/ has an empty parent; testing that first avoids looking for mods/mod.rn and
    // leaves the folder as "".
    if (folder.empty() || !mod_has_script(folder)) folder.clear();
    // Scripts see forward slashes on each platform, so a mod can compare the folder with paths it
    // wrote itself.
    std::ranges::replace(folder, '\\', '/');
    base::Result<Value> object = rune::try_make_object({{"path", rune::make_string(open->path)},
                                                               {"text", rune::make_string(open->text)},
                                                               {"folder", rune::make_string(std::move(folder))}});
    if (!object) return failure(std::move(object.error()));
    return std::move(*object);
}

// Works on the list of problems as it stands at the call. One problem that can't be turned into an
// object fails the whole call rather than being left out of the list.
Answer errors() {
    const std::vector<sys::Problem> problems = sys::problems();
    const std::filesystem::path mods = mods_dir();
    std::vector<Value> objects;
    objects.reserve(problems.size());
    for (const sys::Problem& problem : problems) {
        base::Result<Value> object = editor::error_object(mods, problem.tag, problem.message);
        if (!object) return failure(std::move(object.error()));
        objects.push_back(std::move(*object));
    }
    return rune::try_make_vec(std::move(objects));
}

Answer files(std::string_view folder) {
    // The empty string is accepted and stands for the mods folder itself, which is how "" lists
    // everything. The refusal quotes the argument through `debug_text`, so stray spaces or escapes
    // in it are visible.
    const std::optional<std::string> accepted = base::mods_relative_path(folder);
    if (!accepted)
        return failure(fmt::format("files takes a folder inside mods/, like \"my_mod\" (or \"\" for all), not {}",
                                   debug_text(folder)));
    std::vector<std::string> listed;
    editor::list_mod_files(mods_dir(), mods_path(*accepted), listed);
    return rune::try_make_strings(std::move(listed));
}

MaybeAnswer read(std::string_view path) {
    // Two outcomes are kept apart: an existing file whose real location is outside mods/ is an
    // error, while text that `read_mod_file` doesn't deliver is `None`. The check lets a path that
    // is no mods path through, so that one is judged by `read_mod_file`.
    if (base::Status inside = check_stays_in_mods(path); !inside) return failure(std::move(inside.error()));
    std::optional<std::string> text = scripting::read_mod_file(mods_dir(), path);
    if (!text) return std::nullopt;
    return rune::make_string(std::move(*text));
}

// Whether a path inside mods/ leads through a symbolic link, where a write would land somewhere
// else than the path says (or replace the link with a file).
bool through_link(std::string_view relative) {
    // Stricter than `check_stays_in_mods`, which looks at where an existing file really lies: this
    // asks about links along the path, and it guards proposals and edit blocks, where the target
    // may not exist yet.
    return base::passes_through_link(mods_dir(), base::path_from_utf8(relative));
}

// Works out the result of a reply's edit blocks without queuing anything; a mod passes what it
// wants on to `propose` or `propose_delete` itself.
Answer changes(std::string_view text, std::string_view default_path) {
    std::vector<Value> objects;
    // The open tabs' texts are what the model was shown and what the player would lose.
    std::vector<scripting::HeldText> held;
    // `editor_open_files` returns copies, so moving the strings out of them leaves the World's own
    // tab texts intact.
    for (EditorFile& open : editor_open_files()) held.push_back({std::move(open.path), std::move(open.text)});
    for (scripting::BlockChange& change : scripting::apply_edit_blocks(text, default_path, mods_dir(), held)) {
        // A change with an unacceptable path stays in the list, so the script can show why it was
        // refused. Its single problem replaces those reported for the block, as they no longer
        // matter once the path is ruled out.
        const std::optional<std::string> relative = base::mods_relative_path(change.path);
        if (!relative)
            change.problems = {fmt::format("{} isn't a path inside mods/", change.path)};
        else if (through_link(*relative))
            change.problems = {fmt::format("{} isn't a path inside mods/: it goes through a link", change.path)};
        // The path is copied while the larger texts are moved, so `change` must not be read for
        // them after this.
        base::Result<Value> object =
            rune::try_make_object({{"path", rune::make_string(change.path)},
                                          {"text", rune::make_string(std::move(change.text))},
                                          {"old", rune::make_string(std::move(change.old))},
                                          {"whole", Value::boolean(change.whole)},
                                          {"deleted", Value::boolean(change.deleted)},
                                          {"problems", rune::try_make_strings(std::move(change.problems))}});
        if (!object) return failure(std::move(object.error()));
        objects.push_back(std::move(*object));
    }
    return rune::try_make_vec(std::move(objects));
}

// Returns at once, with the status "waiting"; the player's decision comes later. The change keeps
// the path as the mod wrote it, while the queue gets the accepted relative form.
Answer propose(rune::Vm& vm, std::string_view path, std::string_view text, std::string_view note) {
    const std::optional<std::string> accepted = base::mods_relative_path(path);
    if (!accepted || through_link(*accepted))
        return failure(fmt::format("propose takes a path inside mods/, like \"my_mod.rn\", not {}", debug_text(path)));
    auto change = editor::change_object(vm.context().native_type<editor::Change>(), std::string(path), "waiting");
    // The change object is made before anything is queued, so a failure here leaves no proposal
    // behind that the script has no handle on.
    if (!change) return failure(std::move(change.error()));
    queue_proposal(*accepted, text, std::string(note), change->value());
    return change->value();
}

Answer propose_delete(rune::Vm& vm, std::string_view path, std::string_view note) {
    const std::optional<std::string> accepted = base::mods_relative_path(path);
    // An empty path is refused here although `files` allows it, because it would name the mods
    // folder itself and not a file.
    if (!accepted || accepted->empty() || through_link(*accepted))
        return failure(fmt::format("propose_delete takes a file inside mods/, not {}", debug_text(path)));
    // With no file there is nothing to decide, so the change is "unchanged" from the start.
    // `queue_delete_proposal` makes the same test of its own and then queues nothing.
    const char* status = mods_file_exists(*accepted) ? "waiting" : "unchanged";
    auto change = editor::change_object(vm.context().native_type<editor::Change>(), std::string(path), status);
    if (!change) return failure(std::move(change.error()));
    queue_delete_proposal(*accepted, std::string(note), change->value());
    return change->value();
}

}  // namespace

// Describes the `Change` type and the functions for scripts; the doc lines and meanings are the
// text given to mod authors, so they have to follow any change in behaviour.
base::Result<rune::Module> register_editor_module() {
    rune::Module m("editor");
    // Only `when_decided` has a setter, so a script can attach its callback after proposing but
    // can't alter the status or the path.
    m.type<editor::Change>("Change")
        .getter("status", [](const editor::Change& c) { return c.status; })
        .getter("path", [](const editor::Change& c) { return c.path; })
        .getter("when_decided", [](const editor::Change& c) { return c.when_decided; })
        .setter("when_decided", [](editor::Change& c, const Value& f) { c.when_decided = f; })
        .fields({"status", "path", "when_decided"})
        .meanings({{"status", "\"waiting\" for the player, then \"accepted\", \"rejected\", \"replaced\" (by a newer "
                              "proposal for the file) or \"unchanged\" (nothing to change)."},
                   {"path", "The path as the mod passed it."},
                   {"when_decided", "What runs once the player has decided, `()` for nothing."}});
    using engine::world::api::native_built_in;
    // Each entry gives the full name, the short name, the parameter names, the doc lines and the
    // function to run. The parameter names have to stay in the order of the function's own
    // parameters; the `vm` that `propose` and `propose_delete` take first isn't listed.
    const engine::world::api::NativeFn functions[] = {
        native_built_in("editor::file", "file", {},
                        {" The file open in the editor: `Some(#{ path, text, folder })` (unsaved edits included;",
                         " `folder` is its mod's folder, or \"\"), or `None`."},
                        file),
        native_built_in("editor::errors", "errors", {},
                        {" The problems shown now: a list of `#{ source, file, line, message }`."}, errors),
        native_built_in("editor::context", "context", {"name"},
                        {" Asks the editor to switch to the editor context of this name. Returns ()."},
                        [](std::string_view name) -> Answer {
                            set_editor_context(std::string(name));
                            return Value::unit();
                        }),
        native_built_in("editor::open", "open", {"path"},
                        {" Asks the editor to open the file at this path inside mods/. Returns ()."},
                        [](std::string_view path) -> Answer {
                            // Checked before the request is stored. A path that is no mods path
                            // passes this test and is then turned into a cleared request by
                            // `request_open`, without an error.
                            if (base::Status inside = check_stays_in_mods(path); !inside) {
                                // Refused like any path outside mods/: no earlier request of the frame stays.
                                engine::world::with_world(
                                    [](engine::world::World& world) { world.open_request.reset(); });
                                return failure(std::move(inside.error()));
                            }
                            request_open(path);
                            return Value::unit();
                        }),
        native_built_in("editor::error_action", "error_action", {"label", "f"},
                        {" Offers an action labelled `label` beside every error report; `f(error)` runs when it",
                         " is pressed. Returns ()."},
                        [](std::string_view label, const Value& f) -> Answer {
                            add_error_action(std::string(label), f);
                            return Value::unit();
                        }),
        native_built_in("editor::files", "files", {"folder"},
                        {" The files under a folder of mods/ (\"\" for all), as paths relative to mods/."}, files),
        native_built_in("editor::read", "read", {"path"},
                        {" The text of a file inside mods/, `Some(text)`, or `None` when it can't be read."}, read),
        native_built_in("editor::changes", "changes", {"text", "default_path"},
                        {" What the edit blocks of a reply would change, writing nothing: a list of",
                         " `#{ path, text, old, whole, deleted, problems }`."},
                        changes),
        native_built_in("editor::propose_delete", "propose_delete", {"path", "note"},
                        {" Proposes deleting a file, for the player to accept or reject: its `editor::Change`."},
                        propose_delete),
        native_built_in("editor::propose", "propose", {"path", "text", "note"},
                        {" Proposes new text for a file, for the player to accept or reject in the editor: its",
                         " `editor::Change`."},
                        propose),
    };
    // Registration can fail, and the error is then handed to the caller in place of the module.
    TRY_VOID(engine::world::api::add_functions(m, functions));
    return m;
}

}  // namespace editor
