// The root module as mods see it: its items in installation order with their argument names
// and documentation lines (the Actor methods among them), the error of a taken name, and the
// call convention of its natives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/world/api/root_module.h"
#include "rune/budget.h"
#include "rune/native_entry.h"
#include "script_host.h"
#include "modui/ui_module.h"

using engine::world::World;
using testing::HasSubstr;

namespace {

// One module item copied into plain values, so two listings can be compared without going back to
// the module. Field order matters because the tables fill it by position: path, arguments,
// documentation lines, then the type flag.
struct Listed {
    std::string path;
    std::vector<std::string> args;
    std::vector<std::string> docs;
    // Defaults to false so function and method rows can leave it out. A type's row has to give
    // empty lists for arguments and documentation to reach it, as in `{"Timer", {}, {}, true}`.
    bool type = false;
};

// A module's items in order, as a reference lists them.
std::vector<Listed> listing(const rune::Module& module) {
    std::vector<Listed> out;
    for (const rune::Module::Item& item : module.items()) {
        // An item without an entry is taken to be a type: it has no arguments or documentation to
        // copy, so both lists stay empty and the flag is set. Reading `item.entry` for such an
        // item would dereference null, so this case comes first.
        if (!item.entry) out.push_back({item.path, {}, {}, true});
        else out.push_back({item.path, item.entry->arg_names, item.entry->docs});
    }
    return out;
}

// A root function of the first installation step: its arguments, its first documentation
// line as quoted and its number of lines.
struct RootRow {
    // Compared with an item's `std::string` path by content, so the spelling has to match exactly,
    // including case.
    const char* name;
    std::vector<std::string> args;
    const char* first_doc;
    // Counts the whole documentation, the quoted first line included: `shader` has 3, of which two
    // are not quoted here. A reworded later line therefore goes unnoticed, but an added or dropped
    // one does not.
    size_t lines;
};

// Returns a reference to one static vector, built on the first call. Callers take `begin()` and
// `end()` from separate calls, which is valid only because both refer to the same vector;
// returning by value would give iterators into different, already destroyed copies. The order of
// the rows is the expected installation order.
const std::vector<RootRow>& root_table() {
    static const std::vector<RootRow> rows{
        {"spawn", {"what"}, " Puts a model in the world and returns its `Actor`. Takes a glTF/GLB file name (looked", 2},
        {"instances", {"what"}, " Creates an empty instance set (many copies drawn at once) of a model file or `Mesh`.", 1},
        {"despawn", {"handle"}, " Removes an actor or instance set from the world. Returns false if it wasn't there.", 1},
        {"actors", {}, " Every actor in the world, from all mods. Filter with `actor.tag`.", 1},
        {"find", {"tag"}, " The first actor (from any mod) with this tag.", 1},
        {"follow", {"actor"}, " Makes the camera follow an actor.", 1},
        {"raycast", {"origin", "dir", "max_dist"},
         " Casts a 3D ray from `origin = (x, y, z)` along `dir = (dx, dy, dz)` up to `max_dist` metres", 2},
        {"ground_at", {"x", "y", "z", "max_step"},
         " Queries the highest walkable solid surface at `(x, z)` at or below `y + max_step`.", 2},
        {"resolve_solid", {"pos", "radius", "height", "max_step"},
         " Pushes foot position `pos = (x, y, z)` horizontally out of `solid` obstacles taller than", 2},
        {"texture", {"what"}, " Loads a PNG/JPEG file, or takes a `Texture` painted in script, and returns a texture", 2},
        {"shader", {"vert", "frag"}, " Loads GLSL vertex/fragment shaders and returns a shader id to assign to", 3},
        {"share", {"key", "value"}, " Publishes a value (number, string, object, actor, ...) for other mods to read with", 2},
        {"shared", {"key"}, " Reads a value published by any mod with `share`.", 1},
        {"emit", {"name", "data"}, " Sends an event to every mod that defines `on_<name>`.", 1},
        {"random", {}, " Uniform random number in [0, 1).", 1},
        {"range", {"lo", "hi"}, " Uniform random number in [lo, hi).", 1},
        {"time", {}, " Seconds since the game started.", 1},
        {"held", {"key"}, " True while the key is down.", 1},
        {"pressed", {"key"}, " True only on the frame the key went down.", 1},
        {"camera_yaw", {}, " Camera orbit yaw in radians (`0` sits at `+Z` looking toward `-Z`, `+X` right).", 1},
        {"heading", {"x", "y"}, " World yaw (`Actor::yaw` convention, `0` = `+Z`) for a camera-relative direction:", 2},
        {"screen", {}, " Game view size in logical points (CSS px): `(width, height)`.", 1},
        {"char_size", {},
         " Size of one UI text character in logical points (CSS px): `(width, height)`. The font is monospace.", 1},
        {"dpi_scale", {}, " Physical pixels per logical point (CSS px), including display DPI and text zoom.", 1},
        {"safe_area", {}, " Safe-area insets in logical points (CSS px): `(top, right, bottom, left)`.", 1},
        {"mods", {}, " Names of the mods that are currently loaded.", 1},
        {"error_count", {}, " How many errors (mod scripts or shaders) are currently shown on screen.", 1},
        {"create_mod", {"name", "contents"},
         " Creates the one-file mod `mods/<name>.rn` with `contents` if no mod has that name yet.", 3},
        {"open_folder", {"name"}, " Opens the folder a mod lives in (the mods folder itself for \"\" or a one-file mod)", 2},
        {"copy_text", {"text"}, " Puts text on the system clipboard (e.g. a code snippet to paste into an editor).", 1},
        {"save", {"key", "value"}, " Saves a string under `key` for the running mod; survives restarts and reloads.", 1},
        {"saved", {"key"}, " Reads a string saved by this mod with `save`.", 1},
        {"save_data", {"key", "value"}, " Saves plain script data without requiring mods to invent a text format.", 1},
        {"saved_data", {"key"}, " Invalid or missing saved data is absent, so a mod can keep its startup state.", 1},
        {"sound", {"name"}, " A sound file next to the script (or in mods/): `sound(\"hit\")` finds hit.wav or", 2},
        {"tone", {"notes"}, " A synthesised Sound from notes: `tone(\"C5\")`, `tone(\"C5 E5 G5:2 - C6\")` (\":2\" holds", 2},
    };
    return rows;
}

// The input and timer steps, every item in order, complete.
std::vector<Listed> input_and_timer_items() {
    // The argument list shared by the methods below that take nothing but their receiver. The
    // receiver is listed like any other argument, so it has to appear in the expected rows.
    const std::vector<std::string> self{"self"};
    // Unlike the rows of `root_table`, these quote all documentation lines, because they are
    // compared in full through `describe`. Each line keeps its leading space.
    return {
        {"button", {"name"}, {" A named action: Space, pad A and the touch Jump button for \"jump\", and so on."}},
        {"action",
         {"name", "defaults"},
         {" Declares or retrieves a custom named action bound to one or more default inputs",
          " (keys like `\"Left Shift\"`, gamepad buttons like `\"pad:b\"`, or touch buttons).",
          " Returns a `Button` whose `held()`, `pressed()`, `released()`, `when_pressed`, and",
          " `when_released` work across all its bindings."}},
        {"key",
         {"name"},
         {" One keyboard key, by its SDL name: \"F\", \"Space\", \"Left Shift\", \"Up\", \"Return\", \"Tab\"."}},
        {"pad",
         {"name"},
         {" One gamepad button (any connected pad): a b x y, lb rb lt rt, l3 r3, start back home,",
          " up down left right (the d-pad)."}},
        {"movement",
         {},
         {" Where the player wants to go: a Direction (`.x` right, `.y` forward, `.length()` 0..1)",
          " from WASD/arrows, a gamepad's left stick or the touch stick, whichever is in use."}},
        {"Direction", {}, {}, true},
        {"Direction::length", self, {" How far the stick is pushed, 0..1 (keys give 0 or 1)."}},
        {"Button", {}, {}, true},
        {"Button::held", self, {" True while any of its keys or buttons is down."}},
        {"Button::pressed", self, {" True only on the frame it went down."}},
        {"Button::released", self, {" True only on the frame it came up."}},
        {"Button::held_time", self, {" Seconds it has been held down (a float), 0.0 while up."}},
        {"after", {"seconds", "f"}, {" Runs `f` once, `seconds` from now. Returns a Timer (`stop()` to cancel)."}},
        {"every",
         {"seconds", "f"},
         {" Runs `f` every `seconds` until the Timer it returns is stopped (or the mod reloads)."}},
        {"Timer", {}, {}, true},
        {"Timer::stop", self, {" Stops the timer: its function runs no more. Returns ()."}},
        {"Timer::active", self, {" True until the timer is stopped or a one-shot timer has run."}},
    };
}

// Flattens an item into one string, so a single comparison covers path, type flag, arguments and
// documentation, and a mismatch prints both sides readably. `Timer::stop` becomes `Timer::stop
// (self,)` followed by its documentation line after `|`, and the type `Timer` becomes `Timer
// (type) ()`.
std::string describe(const Listed& item) {
    // The parentheses around the conditional are needed: `+` binds tighter than `?:`, so without
    // them the path would become part of the condition.
    std::string out = item.path + (item.type ? " (type)" : "") + " (";
    for (const std::string& arg : item.args) out += arg + ",";
    out += ")";
    for (const std::string& line : item.docs) out += "\n  |" + line;
    return out;
}

}  // namespace

// Walks the module's items once from the front: first the root functions up to `button`, then the
// input and timer items, then the motion methods. Each part starts where the one before it ended,
// so an item slipped in between shifts what follows and shows up as a mismatch.
TEST(RootModule, ListsItsItemsInInstallationOrder) {
    // The module is built afresh for every context; the full context takes it.
    ASSERT_TRUE(scripting::build_context(std::make_shared<scripting::OutputCapture>()));
    // The UI types come in through the function passed here, so the root module is built with them
    // already registered.
    auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    const std::vector<Listed> items = listing(*root);
    // `button` is the first item of the input step, so its position marks the end of the root
    // functions. Without it neither part could be located, hence the fatal check that follows.
    const auto first_input = std::ranges::find(items, std::string("button"), &Listed::path);
    ASSERT_NE(first_input, items.end());

    // The first step: the rows built so far, in the table's order, each as the table quotes it.
    auto row = root_table().begin();
    std::vector<std::string> built;
    // `row` is a cursor into the table that moves forward only, in step with `item`.
    for (auto item = items.begin(); item != first_input; ++item) {
        // The search starts at the cursor, not at the top, and that is what checks the order.
        // After `despawn` the cursor stands on `actors`, so a `spawn` coming next is not found
        // although the table has it. A repeated name fails the same way, since its row has already
        // been passed.
        row = std::find_if(row, root_table().end(), [&](const RootRow& r) { return item->path == r.name; });
        // Has to be fatal, because `row` is dereferenced right below and would be the end iterator
        // here.
        ASSERT_NE(row, root_table().end()) << item->path << " is not a root function, or is out of order";
        EXPECT_EQ(item->args, row->args) << item->path;
        // Guards `front()`, which is undefined on an empty vector.
        ASSERT_FALSE(item->docs.empty()) << item->path;
        EXPECT_EQ(item->docs.front(), row->first_doc) << item->path;
        EXPECT_EQ(item->docs.size(), row->lines) << item->path;
        // Documentation lines keep the space that follows the comment marker. This looks at all
        // the lines, including those the table does not quote.
        for (const std::string& line : item->docs) EXPECT_TRUE(line.starts_with(' ')) << item->path << ": " << line;
        built.push_back(item->path);
        // Steps past the matched row so that it cannot match a second time.
        ++row;
    }
    // The forward search skips rows silently, so rows without an item are caught here. Each built
    // item used up a different row, so equal counts mean that no row was skipped.
    EXPECT_EQ(built.size(), root_table().size()) << "every root function of the first step is built";

    // The input and timer steps, then the Actor motion methods.
    const std::vector<Listed> want = input_and_timer_items();
    // Makes sure `first_input[i]` stays inside `items` for all the expected rows. The difference
    // cannot be negative, as `first_input` was found in `items`, so the cast is harmless.
    ASSERT_GE(size_t(items.end() - first_input), want.size());
    // Compares by position, so one extra or lost item makes all the later ones differ too; the
    // first index reported is the one to look at.
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(describe(first_input[i]), describe(want[i])) << i;
    // Then the Actor motion methods, in their order, as far as the Actor type has them.
    const char* motion_methods[] = {"walk_to", "walking", "animate", "animating", "stop"};
    // The expected input and timer list has 17 entries, so the motion methods are looked for from
    // `first_input + 17`.
    auto item = first_input + ptrdiff_t(want.size());
    for (const char* method : motion_methods) {
        // Ends the check early when the run of Actor methods is shorter than the list, so a
        // leading part of the list passes here. The full set, with documentation, is required by
        // `ActorMethodsCarryTheirArgumentsAndDocLinesInOrder`.
        if (item == items.end() || !item->path.starts_with("Actor::")) break;
        EXPECT_EQ(item->path, std::string("Actor::") + method);
        ASSERT_FALSE(item->args.empty());
        EXPECT_EQ(item->args.front(), "self");
        ++item;
    }
    // After the five known names the run has to be over, so an extra method at its end fails. The
    // message reads `item->path` only when the check fails, and then `item` is not the end
    // iterator.
    EXPECT_TRUE(item == items.end() || !item->path.starts_with("Actor::")) << item->path;

    // Root functions never share a name.
    std::vector<std::string> functions;
    // Types and paths containing `::` are left out, since methods of different types may share a
    // last name, as `Timer::stop` and `Actor::stop` do.
    for (const Listed& item : items)
        if (!item.type && item.path.find("::") == std::string::npos) functions.push_back(item.path);
    // `adjacent_find` compares neighbours only, so equal names have to be brought together first.
    std::ranges::sort(functions);
    EXPECT_EQ(std::ranges::adjacent_find(functions), functions.end());
}

// Installs the root functions, takes the name `key` by hand, then runs the input step on the same
// module. `register_input` has to fail at its own `key`, leave the items it installed before that
// in place, and install nothing after it.
TEST(RootModule, ATakenNameStopsTheBuildWithTheLaterItemsError) {
    rune::Module root;
    ASSERT_TRUE(engine::world::api::add_functions(root, engine::world::api::root_functions()));
    // `key` is the third item of the input step, so the clash falls in its middle, with `button`
    // and `action` before it and `pad` behind.
    root.function("key", [] { return 1; });
    const base::Status status = engine::world::api::register_input(root);
    ASSERT_FALSE(status);
    // The error has to name the refused item, so that whoever reads it can tell which name is
    // taken.
    EXPECT_THAT(status.error(), HasSubstr("key"));
    std::vector<std::string> paths;
    for (const rune::Module::Item& item : root.items()) paths.push_back(item.path);
    // A superset check, because the module also holds the root functions and the hand-made `key`.
    // Finding `button` and `action` shows that a failed step is not rolled back.
    EXPECT_THAT(paths, testing::IsSupersetOf({"button", "action"}));
    EXPECT_THAT(paths, testing::Not(testing::Contains("pad")));  // nothing after the refused item
}

// Each script function makes one kind of call. The failing ones are run first and their messages
// compared word for word, then a setter and a native are called correctly to show that valid
// arguments get through.
TEST(RootModule, NativesCheckTheirArgumentsBeforeTheBody) {
    ScriptHost script(R"(
        pub fn none() { held() }
        pub fn two() { held("a", "b") }
        pub fn number() { held(5) }
        pub fn integer_delay() { after(1, || 0) }
        pub fn integer_seconds() { let t = after(1.0, || 0); t.seconds = 2; }
        pub fn float_seconds() { let t = after(1.0, || 0); t.seconds = 2.5; t.seconds }
        pub fn fine() { held("space") }
    )");
    World world;
    // The order fixes the indices used in the expectations: `errors[0]` belongs to `none`,
    // `errors[4]` to `integer_seconds`. The successful functions are kept out because the loop
    // requires each call to fail.
    const std::string names[] = {"none", "two", "number", "integer_delay", "integer_seconds"};
    std::vector<std::string> errors;
    for (const std::string& name : names) {
        auto result = script.call(world, name);
        // Fatal, because `error()` on the next line is meaningful only for a failed result, and a
        // skipped entry would shift the later indices.
        ASSERT_FALSE(result) << name;
        errors.push_back(result.error());
    }
    // The argument count is reported by itself, without naming the function or its parameters,
    // unlike the type errors below.
    EXPECT_EQ(errors[0], "Wrong number of arguments 0, expected 1");
    EXPECT_EQ(errors[1], "Wrong number of arguments 2, expected 1");
    // Argument positions count from 0, and the text in parentheses names the parameter and both
    // kinds of value in script terms.
    EXPECT_EQ(errors[2], "Bad argument #0 to `held` (`key` takes a string, not an integer): "
                         "Expected type `::std::string::String` but found `::std::i64`");
    // A float parameter refuses an integer, also in a field setter.
    EXPECT_EQ(errors[3], "Bad argument #0 to `after` (`seconds` takes a float, not an integer): "
                         "Expected type `::std::f64` but found `::std::i64`");
    // In a field setter the written value is argument #1, not #0, and the name given is the type
    // and field instead of a function.
    EXPECT_EQ(errors[4], "Bad argument #1 to `Timer.seconds`: Expected type `::std::f64` but found `::std::i64`");
    // `integer_delay` was refused before `after` could add anything, while `integer_seconds` had
    // already made its timer with a valid `1.0`. A count of 2 would mean that a body ran despite a
    // bad argument. The check has to come before `float_seconds`, which makes another timer in the
    // same world.
    EXPECT_EQ(world.timers.size(), 1u);  // only the timer whose seconds write was refused
    auto seconds = script.call(world, "float_seconds");
    ASSERT_TRUE(seconds) << seconds.error();
    // The script reads the field back after writing it, so this covers setter and getter together.
    // 2.5 is exact in binary, so plain equality is fine.
    EXPECT_EQ(seconds->as_f64(), 2.5);
    // Pressed in the same world that the call is given, so `held` can answer true; without it a
    // successful call would return false and look like a failure.
    world.press_input("space");
    auto fine = script.call(world, "fine");
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_TRUE(fine->as_bool());
}

// Runs the same compiled script on two threads through the VM directly, without handing it a
// world. `held` then answers from the world of the calling thread: down on this one, where space
// was pressed, and up on the other.
TEST(RootModule, AThreadThatLentNothingActsOnItsOwnBlankWorld) {
    ScriptHost script("pub fn main() { held(\"space\") }");
    // The VM is dereferenced on both threads below, so the test stops here if the script did not
    // compile.
    ASSERT_TRUE(script.compiled.vm);
    // This thread's own World has space down; a script call lends none.
    engine::world::with_world([](World& w) { w.press_input("space"); });
    // Calls the VM itself instead of `script.call`, because the latter takes a `World` and would
    // decide which one the script sees. A failed call counts as not held, which fails the
    // expectation below.
    const auto held_here = [&] {
        rune::budget::Scope budget(1'000'000);
        auto result = script.compiled.vm->call_path("main", {});
        return result && result->as_bool();
    };
    // Checked before the other thread starts, so the false answer from there cannot be put down to
    // the key press having had no effect.
    EXPECT_TRUE(held_here());
    // Starts as the wrong answer, so the final check passes only if the thread really stored
    // false.
    bool held_there = true;
    // Captures by reference, which is fine because `script` and `held_there` outlive the thread:
    // it is joined before the test ends. The budget scope is opened inside the thread, around its
    // own call.
    std::thread other([&] {
        rune::budget::Scope budget(1'000'000);
        auto result = script.compiled.vm->call_path("main", {});
        // A failed call counts as held here, the opposite of `held_here`, so that an error fails
        // the expectation instead of passing for a blank world.
        held_there = !result || result->as_bool();
    });
    // Has to come before `held_there` is read: the join orders the thread's write before the read,
    // and a `std::thread` destroyed while still joinable ends the program.
    other.join();
    EXPECT_FALSE(held_there);
    // This thread's world lives on between `with_world` calls, so the key would otherwise still be
    // down for later code on the same thread.
    engine::world::with_world([](World& w) { w.release_input("space"); });
}

namespace {

// An Actor method as a reference lists it; `built` is false for methods whose feature is not
// in the engine yet, which may be missing but never out of their place.
struct ActorRow {
    Listed item;
    // True unless a row says otherwise, so a newly added row demands its method at once.
    bool built = true;
};

// Builds a row from a method's bare name: `actor_method("play", {"name"}, ...)` gives the path
// `Actor::play` and the arguments `self, name`. The tables below therefore must not list `self`
// themselves, or it would appear twice.
ActorRow actor_method(std::string name, std::vector<std::string> args, std::vector<std::string> docs) {
    args.insert(args.begin(), "self");
    // `built` is left to its default of true.
    return {{"Actor::" + std::move(name), std::move(args), std::move(docs)}};
}

// The methods of the Actor type's own step, in their order, with their quoted lines.
std::vector<ActorRow> actor_type_methods() {
    // The order is part of the expectation: the check searches forward from the last match, so a
    // new method's row belongs at the place where it is installed, not at the end.
    return {
        actor_method("play", {"name"},
                     {" Switches to the named clip, crossfading over `fade` seconds. No-op if already playing.",
                      " Matches exact name, case-insensitive name, or suffix after `|` (e.g. `\"Walking\"`)."}),
        actor_method("load_clips", {"path"},
                     {" Loads animation clips from another glTF/GLB file and retargets them onto this actor's",
                      " skeleton by matching bone names. Returns the list of imported clip names."}),
        actor_method("restart", {}, {" Restarts the current clip from the beginning."}),
        actor_method("clip", {}, {" The name of the clip playing now, or \"\"."}),
        actor_method("clips", {}, {" The names of the model's animation clips: a list of strings."}),
        actor_method("duration", {}, {" The length of the clip playing now in seconds (a float), or 0.0."}),
        actor_method("finished", {}, {" True once a non-looping clip has reached its end."}),
        actor_method("fit", {"metres"},
                     {" Scales the actor so it is `metres` across, whatever size the model file is."}),
        actor_method("forward", {"dist"}, {" Moves along the facing direction."}),
        actor_method("turn_toward", {"target", "max_step"},
                     {" Rotates toward `target` yaw by at most `max_step` radians, taking the short way round."}),
        actor_method("uniform", {"name", "values"},
                     {" Sets a uniform for this actor's shader: 1-4 floats -> float/vec2/vec3/vec4."}),
        actor_method("uniform_array", {"name", "values"},
                     {" Sets a `vec4 name[N]` uniform from a flat list (x0, y0, z0, w0, x1, ...)."}),
        actor_method("morph", {"name", "weight"},
                     {" Sets a morph target (blendshape) weight by name, overriding animated weights for that target."}),
        actor_method("get_morph", {"name"}, {" Reads the current script-set morph target weight (0.0 if unset)."}),
        actor_method("morphs", {}, {" Lists all morph target (blendshape) names on this actor's model."}),
        actor_method("clear_morphs", {},
                     {" Clears all script morph target overrides, returning full control to animation clips."}),
        actor_method("bones", {}, {" Lists all bone names on this actor's skeleton."}),
        actor_method("play_layer", {"slot", "clip_name", "mask_bone", "weight"},
                     {" Plays `clip_name` on a named animation layer (`slot`), replacing the base pose on `mask_bone`",
                      " and its descendants (or the whole body when `mask_bone` is `\"\"`)."}),
        actor_method("play_additive", {"slot", "clip_name", "mask_bone", "weight"},
                     {" Plays `clip_name` additively on top of the base pose (delta from rest pose)."}),
        actor_method("stop_layer", {"slot"}, {" Stops and removes a named animation layer."}),
        actor_method("rotate_bone", {"bone_name", "rx", "ry", "rz"},
                     {" Applies a local Euler rotation (rx, ry, rz in radians) on top of a named bone."}),
        actor_method("offset_bone", {"bone_name", "dx", "dy", "dz"},
                     {" Shifts a named bone by `(dx, dy, dz)` metres in actor space (+X right, +Y up, +Z forward),",
                      " applied before IK. Useful for pelvis/hip drop on slopes & stairs, recoil, or crouching."}),
        actor_method("bone_pos", {"bone_name"},
                     {" Returns the animated (pre-offset, pre-IK) world position `(x, y, z)` of `bone_name`,",
                      " or `None` if the skeleton has no matching bone."}),
        actor_method("clear_bones", {}, {" Clears all procedural bone rotation and translation offset overrides."}),
        actor_method("look_at", {"x", "y", "z"},
                     {" Smoothly turns the actor's neck and head to look at world point `(x, y, z)`."}),
        actor_method("clear_look_at", {}, {" Stops head look-at and smoothly returns to the animated head pose."}),
        actor_method("reach_left", {"x", "y", "z"},
                     {" Reaches the left hand toward world point `(x, y, z)` using 2-bone IK."}),
        actor_method("reach_right", {"x", "y", "z"},
                     {" Reaches the right hand toward world point `(x, y, z)` using 2-bone IK."}),
        actor_method("ik", {"upper", "mid", "end", "pos"},
                     {" General 2-bone IK: bends `upper -> mid -> end` so `end` reaches world point `pos = (x, y, z)`."}),
        actor_method("ik_weight", {"end", "weight"},
                     {" Sets the immediate blend weight (`0.0..=1.0`) for the 2-bone IK target ending at `end`.",
                      " Useful for per-frame foot IK (stance vs. swing phase) or partial limb blending."}),
        actor_method("ik_pole", {"end", "pole"},
                     {" Sets the bend-hint vector `(x, y, z)` in actor-local space for the IK target ending at `end`."}),
        actor_method("clear_ik", {"end"},
                     {" Removes the 2-bone IK target whose end bone matches `end`, leaving other targets intact."}),
        actor_method("clear_reach", {}, {" Clears all 2-bone IK reach targets."}),
        actor_method("attach", {"parent", "bone"},
                     {" Attaches this actor to a named bone on `parent` (e.g. `\"RightHand\"`, `\"Head\"`).",
                      " This actor's `x/y/z/yaw/scale` then act as local offsets relative to that bone."}),
        actor_method("detach", {}, {" Detaches this actor from its parent bone back into world space."}),
    };
}

// The Actor methods the timer step installs, in their order.
std::vector<Listed> actor_motion_items() {
    // Reuses `actor_method` for the prefix and `self`, then keeps only the item. The `built` flag
    // is dropped because these methods are all required.
    const auto row = [](std::string name, std::vector<std::string> args, std::vector<std::string> docs) {
        return actor_method(std::move(name), std::move(args), std::move(docs)).item;
    };
    return {
        row("walk_to", {"x", "z"},
            {" Walks to (x, z) in the background at `walk_speed` m/s, turning on the way and",
             " playing \"Walk\" (\"Run\" from 2.5 m/s) if the model has it, then the clip from before.",
             " Calling it again picks a new spot; `stop()` stands still. `when_arrived` runs on", " arrival."}),
        row("walking", {}, {" True while a `walk_to` is under way."}),
        row("animate", {"field", "to", "seconds"},
            {" Glides a field (\"x\", \"y\", \"z\", \"yaw\", \"scale\" or \"speed\") to `to` over `seconds`,",
             " easing in and out. Several fields can glide at once; a new one replaces an old one",
             " on the same field."}),
        row("animating", {}, {" True while any `animate` is under way."}),
        row("stop", {}, {" Stops walking (back to the clip from before) and every animate where it is."}),
    };
}

}  // namespace

// Checks the two groups of Actor methods separately, since they sit in different places: the
// motion methods right after the Timer methods, compared by position, and the type's own methods
// right after the `Actor` type, matched against a table that may contain rows not built yet.
TEST(RootModule, ActorMethodsCarryTheirArgumentsAndDocLinesInOrder) {
    auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    const std::vector<Listed> items = listing(*root);

    // The motion methods follow the Timer type's own methods.
    const auto timer_stop = std::ranges::find(items, std::string("Timer::active"), &Listed::path);
    // The position found is that of `Timer::active`, the last item of the timer step before the
    // motion methods, so those begin one place further on.
    ASSERT_NE(timer_stop, items.end());
    const std::vector<Listed> motion = actor_motion_items();
    // The extra 1 leaves out `Timer::active` itself, so this counts just the items behind it.
    // There have to be at least five for the indexing below to stay in range.
    ASSERT_GE(size_t(items.end() - timer_stop - 1), motion.size());
    for (size_t i = 0; i < motion.size(); ++i) EXPECT_EQ(describe(timer_stop[1 + ptrdiff_t(i)]), describe(motion[i]));

    // The type's own step: every method after the type, in the table's order, none unknown and
    // every built one present.
    const auto type = std::ranges::find_if(items, [](const Listed& item) { return item.type && item.path == "Actor"; });
    // Fatal because the walk starts at `type + 1`, which would lie beyond the end if the type were
    // not found.
    ASSERT_NE(type, items.end());
    const std::vector<ActorRow> table = actor_type_methods();
    auto row = table.begin();
    // The run ends at the first path outside `Actor::`, so the methods have to follow their type
    // without a gap; one placed after another item would be reported as missing.
    for (auto item = type + 1; item != items.end() && item->path.starts_with("Actor::"); ++item) {
        // Searches from the cursor onwards, so a method that comes too early or twice is not
        // found, just as with the root functions.
        const auto at = std::find_if(row, table.end(), [&](const ActorRow& r) { return r.item.path == item->path; });
        ASSERT_NE(at, table.end()) << item->path << " is not an Actor method, or is out of order";
        // Moves the cursor up to the match and reports each built row it passes. If `clip` came
        // directly after `load_clips`, the row for `restart` would be reported here. Rows marked
        // as not built are passed over quietly.
        for (; row != at; ++row) EXPECT_FALSE(row->built) << row->item.path << " is missing";
        // The wording is compared only for built rows; a method whose row is still marked as not
        // built may already exist, and then just its place in the order is checked.
        if (row->built) {
            EXPECT_EQ(describe(*item), describe(row->item));
        }
        // Leaves the matched row behind, so that the next search and the check for skipped rows
        // start after it.
        ++row;
    }
    // Rows after the last match are not reached inside the loop, so methods absent from the end of
    // the run are reported here. With no methods at all, this goes through the whole table.
    for (; row != table.end(); ++row) EXPECT_FALSE(row->built) << row->item.path << " is missing";
}
