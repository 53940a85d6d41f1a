/*
 * Runs small scripts through the mod runner and checks which mods load, what they are called with,
 * and what happens when one fails. The tests write mod folders into a ModHost, call start(), which
 * finds them, and then frame(), which rescans, loads what is new or changed and makes the calls
 * due. Input from outside a script goes into host.world (events, callbacks, failures, a request
 * for an experience) and is picked up by the next frame(). Results come back as lines from
 * logged(), as ModHost::problem() texts and as loaded() flags. logged() empties what it returns,
 * so a bare call to it drops earlier lines and a later check that a line is absent covers just the
 * frames since.
 */
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mod_host.h"
#include "mod_runtime/file_text.h"
#include "rune/objects.h"

using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

// The text expected when a function declares more parameters than it can be given; `signature` is
// the longest form allowed, such as `update(dt, state)`. The tests compare whole strings, so a
// change to the runner's wording has to be made here too.
std::string too_many(std::string_view signature) {
    return fmt::format(
        "too many parameters: write it as `pub fn {}`, leaving off any you don't use. There is no `world` or "
        "`input` to pass around; call spawn(), held() and friends directly. See mods/README.md.",
        signature);
}

}  // namespace

TEST(ModLoading, RunsInitThenUpdatesWithTheState) {
    ModHost host;
    // What init returns becomes the state handed to update as its second argument. The print has a
    // CR LF in the middle and no newline at its end, yet is expected as two clean lines, "n=1" and
    // "end".
    host.write_mod("counter/mod.rn",
                   "pub fn init() { println!(\"init\"); #{ n: 0 } }\n"
                   "pub fn update(dt, state) { state.n = state.n + 1; print!(\"n={}\\r\\nend\", state.n); }\n");
    host.start();
    EXPECT_EQ(host.logged(), (std::vector<std::string>{"[counter] found"}));
    // One frame covers the load, init and the first update, in that order.
    host.frame();
    EXPECT_EQ(host.logged(),
              (std::vector<std::string>{"[counter] loaded", "[counter] init", "[counter] n=1", "[counter] end"}));
    // The object from init is still the same one here: n goes from 1 to 2, and neither "loaded"
    // nor "init" appears again.
    host.frame();
    EXPECT_EQ(host.logged(), (std::vector<std::string>{"[counter] n=2", "[counter] end"}));
    EXPECT_EQ(host.world.mod_names, (std::vector<std::string>{"counter"}));
}

// A function may leave off trailing parameters but not add to them. `one` takes just dt and prints
// the 0.5 passed to frame(), and `none` takes nothing; update has two to give, init none and an
// event handler two, so the other three mods each ask for at least one too many.
TEST(ModLoading, PassesOnlyTheArgumentsAFunctionDeclares) {
    ModHost host;
    host.write_mod("one/mod.rn", "pub fn update(dt) { println!(\"{}\", dt); }\n");
    host.write_mod("none/mod.rn", "pub fn update() { println!(\"none\"); }\n");
    host.write_mod("three/mod.rn", "pub fn update(dt, state, extra) { }\n");
    host.write_mod("greedy/mod.rn", "pub fn init(x) { }\n");
    host.write_mod("hit/mod.rn", "pub fn on_hit(a, b, c) { }\n");
    host.start();
    host.frame(0.5);
    const std::vector<std::string> lines = host.logged();
    EXPECT_THAT(lines, Contains("[one] 0.5"));
    EXPECT_THAT(lines, Contains("[none] none"));
    EXPECT_EQ(ModHost::problem("mod three"), "error in update(): " + too_many("update(dt, state)"));
    EXPECT_EQ(ModHost::problem("mod greedy"), "error in init(): " + too_many("init()"));
    // Too many parameters is not a mere warning: the mod is unloaded.
    EXPECT_FALSE(host.mod("three").loaded());

    // An event called "hit" is delivered to the function on_hit, so this one makes the runner call
    // the handler with three parameters.
    host.world.events.emplace_back("hit", rune::Value::i64(1));
    host.frame();
    EXPECT_EQ(ModHost::problem("mod hit"), "error in on_hit(): " + too_many("on_hit(data, state)"));
}

TEST(ModLoading, ReportsBuildErrorsWithFileAndLine) {
    ModHost host;
    // The missing expression is on the second line of the script, which is where the message
    // checked below must point.
    host.write_mod("broken/mod.rn", "pub fn update() {\n    let x = ;\n}\n");
    host.write_mod("future/mod.rn", "");
    host.write_mod("future/morvic.json", R"({"api_version": 2})");
    host.write_mod("current/mod.rn", "");
    host.write_mod("current/morvic.json", R"({"api_version": 1})");
    // The bytes 0xff and 0xfe can't occur in UTF-8, so this source fails when it is read as text,
    // before there is anything to compile.
    host.write_mod("garbled/mod.rn", "\xff\xfe");
    // A source too large to compile in reasonable time is refused unread; so is a module file.
    host.write_mod("huge/mod.rn", "pub fn init() {}\n" + std::string(mod_runtime::kMaxSourceBytes, ' '));
    // Here mod.rn itself is tiny and the module it names is one byte over the limit, so the check
    // has to cover files pulled in by `mod` as well as the main one.
    host.write_mod("huge_module/mod.rn", "mod big;\npub fn init() {}\n");
    host.write_mod("huge_module/big.rn", std::string(mod_runtime::kMaxSourceBytes + 1, ' '));
    host.start();
    host.frame();
    const std::string problem = ModHost::problem("mod broken");
    EXPECT_THAT(problem, StartsWith("Failed to build rune sources (see diagnostics for details)\n"));
    EXPECT_THAT(problem, HasSubstr("mod.rn:2:"));
    EXPECT_EQ(ModHost::problem("mod future"), "mod requires client API v2, but this Morvic supports up to v1");
    EXPECT_TRUE(host.mod("current").loaded());
    EXPECT_THAT(ModHost::problem("mod garbled"), HasSubstr("stream did not contain valid UTF-8"));
    EXPECT_THAT(ModHost::problem("mod huge"), HasSubstr("larger than the 1048576 byte limit"));
    EXPECT_THAT(ModHost::problem("mod huge_module"), HasSubstr("larger than the 1048576 byte limit"));
    EXPECT_TRUE(host.mod("current").loaded());
    // The log holds one entry per line while the problem keeps the whole text with its
    // diagnostics, so just the problem's first line is looked for.
    EXPECT_THAT(host.logged(), Contains("ERROR [mod broken] " + problem.substr(0, problem.find('\n'))));
}

TEST(ModLoading, ReloadsWhenItsScriptsChangeAndOnlyThen) {
    ModHost host;
    host.write_mod("game/mod.rn", "mod parts;\npub fn init() { println!(\"init {}\", parts::answer()); }\n");
    host.write_mod("game/parts.rn", "pub fn answer() { 1 }\n");
    host.write_mod("game/art/notes.txt", "");
    host.write_mod("game/sub/more.rn", "");
    // The panic makes init fail on the first frame, which gives the second frame a failed mod
    // whose files have not changed.
    host.write_mod("failing/mod.rn", "pub fn init() { panic!(\"no\") }\n");
    host.start();
    host.frame();
    EXPECT_THAT(host.logged(), Contains("[game] init 1"));
    host.frame();
    EXPECT_THAT(host.logged(), Not(Contains("[failing] loaded")));  // a failed mod waits for a change

    host.write_mod("game/parts.rn", "pub fn answer() { 2 }\n");
    // The new text is exactly as long as the old, so the file's size can't show the edit; the
    // touch gives it a new stamp for the rescan to notice.
    touch(host.root / "mods/game/parts.rn");
    host.frame();
    EXPECT_THAT(host.logged(), Contains("[game] init 2"));

    // A file that is not a script may change without a reload, even inside the mod's folder.
    touch(host.root / "mods/game/art/notes.txt");
    host.frame();
    EXPECT_THAT(host.logged(), Not(Contains("[game] loaded")));

    // No `mod` line names sub/more.rn, and it still causes a reload: scripts count by being under
    // the mod's folder, not by being used.
    touch(host.root / "mods/game/sub/more.rn");
    host.frame();
    EXPECT_THAT(host.logged(), Contains("[game] loaded"));

    // Without its mod.rn the mod is unloaded, but its entry stays in the runner's list, which is
    // why host.mod("game") can still be asked about it.
    std::filesystem::remove(host.root / "mods/game/mod.rn");
    host.frame();
    EXPECT_THAT(host.logged(), Contains("[game] unloaded"));
    EXPECT_FALSE(host.mod("game").loaded());
}

// Broadcast events go to the loaded mods, including the one an event is about: `a` hears of its
// own loading. `b` hears of `a` too, although `a` comes first, so the news must be delivered once
// both are in.
TEST(ModLoading, DeliversEventsToEveryLoadedModAndTargetedOnesByName) {
    ModHost host;
    const char* listener =
        "pub fn on_mod_loaded(name) { println!(\"saw {}\", name); }\n"
        "pub fn on_ping(data, state) { println!(\"ping {} {}\", data, state); }\n"
        "pub fn init() { 7 }\n";
    host.write_mod("a/mod.rn", listener);
    host.write_mod("b/mod.rn", listener);
    host.start();
    host.frame();
    const std::vector<std::string> first = host.logged();
    for (const char* line : {"[a] saw a", "[a] saw b", "[b] saw a", "[b] saw b"}) EXPECT_THAT(first, Contains(line));

    host.world.events.emplace_back("ping", rune::Value::i64(1));
    // A targeted event carries the name of its mod. It is queued after the broadcast but delivered
    // before it, so the expected order is 2 for `b`, then 1 for `a` and `b`; the one for "nobody"
    // vanishes without a line. `b` still prints 7 the second time, so a handler that returns
    // nothing leaves the state alone.
    host.world.incoming_events.push_back({"b", "ping", rune::Value::i64(2)});
    host.world.incoming_events.push_back({"nobody", "ping", rune::Value::i64(3)});
    host.frame();
    EXPECT_EQ(host.logged(), (std::vector<std::string>{"[b] ping 2 7", "[a] ping 1 7", "[b] ping 1 7"}));
}

TEST(ModLoading, RunsFixedStepsAndCallbacksAndUnloadsOnABadCallback) {
    ModHost host;
    host.write_mod("steps/mod.rn", "pub fn fixed_update(dt) { println!(\"fixed\"); }\n");
    host.write_mod("cb/mod.rn", "pub fn update() { }\n");
    host.start();
    // Loads the mods with no time passing, so the steps counted below come from the next frame
    // alone: 0.05 s gives three, as 3/60 does.
    host.frame(0.0);
    host.logged();
    host.frame(0.05);
    const std::vector<std::string> lines = host.logged();
    EXPECT_EQ(std::ranges::count(lines, std::string("[steps] fixed")), 3);

    // The callback queue names a mod by its position in runner->mods. host.mod() returns a
    // reference into that vector, so subtracting the start gives the index, which holds as long as
    // the list isn't reordered or resized in between.
    const size_t cb = size_t(&host.mod("cb") - host.runner->mods.data());
    // The queued value is the number 4 where a function belongs. The first field is the name the
    // error message uses for it.
    host.world.callback_queue.push_back({"when_pressed", cb, rune::Value::i64(4)});
    host.frame();
    EXPECT_EQ(ModHost::problem("mod cb"),
              "error in when_pressed: when_pressed must be a function, like `|| fox.hop()`");
    EXPECT_FALSE(host.mod("cb").loaded());
}

// Work done for a mod outside its calls (its screens drawn, its models and textures put on the
// GPU) that failed unloads that mod at the next update with the first reason, and the others
// go on.
TEST(ModLoading, UnloadsAModWhoseWorkOutsideItsCallsFailed) {
    ModHost host;
    host.write_mod("heavy/mod.rn", "pub fn update() { println!(\"heavy\"); }\n");
    host.write_mod("calm/mod.rn", "pub fn update() { println!(\"calm\"); }\n");
    host.start();
    host.frame();
    host.logged();
    const size_t heavy = size_t(&host.mod("heavy") - host.runner->mods.data());
    // Two failures for the same mod in one frame: the first becomes its problem, and the second is
    // neither reported nor logged.
    host.world.mod_failures = {{heavy, "model 7: the mod already has 2048 models on the GPU, its share"},
                               {heavy, "model 8: the mod already has 2048 models on the GPU, its share"}};
    // The failures are handled before the mods' calls, so `heavy` is gone before its update could
    // print, while `calm` runs as usual in the same frame.
    host.frame();
    EXPECT_FALSE(host.mod("heavy").loaded());
    EXPECT_TRUE(host.world.mod_failures.empty());
    EXPECT_EQ(ModHost::problem("mod heavy"), "model 7: the mod already has 2048 models on the GPU, its share");
    const std::vector<std::string> lines = host.logged();
    EXPECT_THAT(lines, Contains("[calm] calm"));
    EXPECT_THAT(lines, Not(Contains("[heavy] heavy")));
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.find("model 8") != std::string::npos; }), 0);
}

// Switching on is a fresh load, so init runs and prints "up" a second time. Switching off logs
// "disabled" alone, with no "unloaded" line beside it.
TEST(ModLoading, SwitchingAModOffUnloadsItAndOnLoadsItAgain) {
    ModHost host;
    host.write_mod("toy/mod.rn", "pub fn init() { println!(\"up\"); }\n");
    host.start();
    host.frame();
    host.logged();
    host.runner->set_enabled(host.world, "toy", false);
    host.frame();
    EXPECT_EQ(host.logged(), (std::vector<std::string>{"[toy] disabled"}));
    EXPECT_FALSE(host.mod("toy").loaded());
    host.runner->set_enabled(host.world, "toy", true);
    host.frame();
    EXPECT_EQ(host.logged(), (std::vector<std::string>{"[toy] enabled", "[toy] loaded", "[toy] up"}));
}

TEST(ModLoading, StopsAnEndlessUpdateAfterFiveSecondsAndGoesOn) {
    ModHost host;
    host.write_mod("loop/mod.rn", "pub fn update() { loop { } }\n");
    host.write_mod("steady/mod.rn", "pub fn update() { println!(\"tick\"); }\n");
    host.start();
    const auto start = std::chrono::steady_clock::now();
    // This frame really lasts five seconds or more, since the runaway update is allowed its full
    // time before it is stopped.
    host.frame();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_THAT(ModHost::problem("mod loop"), StartsWith("error in update(): "));
    EXPECT_THAT(ModHost::problem("mod loop"), HasSubstr("mod.rn:1: ran for over 5 s without finishing, so it was stopped."));
    host.logged();
    // The stopped mod is not called again, so this frame has nothing but the tick of `steady`; the
    // loop costs its five seconds once.
    host.frame();
    EXPECT_EQ(host.logged(), (std::vector<std::string>{"[steady] tick"}));
}

TEST(ModLoading, SwitchesExperiencesAndRunsOnlyTheirMods) {
    ModHost host;
    // In a namespaced experience a plain name means a mod of that namespace; *mine means the
    // user's own mods.
    host.write_mod("@morvic/home/morvic.md", "---\nmods: *mine\n---\n");
    host.write_mod("@morvic/home/mod.rn", "");
    host.write_mod("arcade/morvic.md", "---\nmods: b\n---\n");
    host.write_mod("arcade/mod.rn", "");
    const char* listener = "pub fn on_experience(name) { println!(\"now {}\", name); }\n";
    host.write_mod("a/mod.rn", listener);
    host.write_mod("b/mod.rn", listener);
    host.start();
    // Nothing has asked for an experience yet, so the one that opens is @morvic/home, and its
    // *mine brings in both `a` and `b`.
    host.frame();
    EXPECT_TRUE(host.mod("a").loaded() && host.mod("b").loaded());
    EXPECT_THAT(host.logged(), Contains("[a] now @morvic/home"));
    EXPECT_EQ(host.world.experience_name, "@morvic/home");

    // A name that doesn't exist is reported under "experiences" and changes nothing else: the
    // current experience and its mods stay up.
    host.world.open_experience_request = "nowhere";
    host.frame();
    EXPECT_EQ(ModHost::problem("experiences"), "there's no experience called nowhere (a mod folder with a morvic.md)");
    EXPECT_TRUE(host.mod("a").loaded());

    host.logged();
    host.world.open_experience_request = "arcade";
    host.frame();
    const std::vector<std::string> lines = host.logged();
    EXPECT_THAT(lines, Contains("experience: arcade"));
    EXPECT_THAT(lines, Contains("[b] now arcade"));
    // A mod left out by a switch of experience goes quietly; the "disabled" line belongs to a mod
    // switched off by itself.
    EXPECT_THAT(lines, Not(Contains("[a] disabled")));
    EXPECT_FALSE(host.mod("a").loaded());
    // The current experience is stored as a bare name, the recent ones a line each. @morvic/home
    // ran first but is not among the recent ones, as it was never asked for.
    EXPECT_EQ(host.root.read("saves/current_experience.txt"), "arcade");
    EXPECT_EQ(host.root.read("saves/recent_experiences.txt"), "arcade\n");
}

TEST(ModLoading, ANameOfTheModsLineThatNoModHasIsTheExperiencesProblemUntilOneHasIt) {
    ModHost host;
    host.write_mod("@morvic/home/morvic.md", "---\nmods: *mine\n---\n");
    host.write_mod("@morvic/home/mod.rn", "");
    // Of the four entries `b` exists and `*` is a wildcard, not a name to look up, so the problem
    // lists the other two, one to a line and in this order.
    host.write_mod("game/morvic.md", "---\nmods: b, gemuix, *, @x/tool\n---\n");
    host.write_mod("game/mod.rn", "");
    host.write_mod("b/mod.rn", "");
    host.start();
    host.frame();
    EXPECT_EQ(ModHost::problem("@morvic/home/morvic.md"), "");
    host.logged();

    host.world.open_experience_request = "game";
    host.frame();
    EXPECT_EQ(ModHost::problem("game/morvic.md"), "no mod called gemuix\nno mod called @x/tool");
    EXPECT_THAT(host.logged(), Contains("ERROR [game/morvic.md] no mod called gemuix"));
    host.frame();
    EXPECT_THAT(host.logged(), Not(Contains(HasSubstr("no mod called")))) << "said once";

    // One of them comes: the problem names the other only; both there, it goes.
    host.write_mod("gemuix/mod.rn", "");
    host.frame();
    EXPECT_EQ(ModHost::problem("game/morvic.md"), "no mod called @x/tool");
    host.write_mod("@x/tool/mod.rn", "");
    host.frame();
    EXPECT_EQ(ModHost::problem("game/morvic.md"), "");

    // Leaving the experience takes its problem with it.
    host.write_mod("game/morvic.md", "---\nmods: gone\n---\n");
    // Asks again for the experience that is already open, after its mods line was rewritten; the
    // problem then comes from the new line.
    host.world.open_experience_request = "game";
    host.frame();
    EXPECT_EQ(ModHost::problem("game/morvic.md"), "no mod called gone");
    host.world.open_experience_request = "@morvic/home";
    host.frame();
    EXPECT_EQ(ModHost::problem("game/morvic.md"), "");
}

TEST(ModLoading, BuiltInModsRunInPlaceBesideAnAuthorsFolderThatHasNone) {
    ModHost host;
    host.root.write("app/mods/@morvic/home/morvic.md", "---\nmods: *\n---\n");
    // A built-in-only function answers, so the shipped folder counts as built in.
    host.root.write("app/mods/@morvic/home/mod.rn", "pub fn init() { println!(\"editor {}\", app::editor()); }\n");
    host.root.write("app/mods/@morvic/tool/mod.rn", "pub fn init() { println!(\"shipped tool\"); }\n");
    // The same name exists in both folders. The author's copy wins, and the runner lists the mod
    // once.
    host.write_mod("@morvic/tool/mod.rn", "pub fn init() { println!(\"own tool\"); }\n");
    host.write_mod("racer/mod.rn", "pub fn init() { println!(\"racer\"); }\n");
    host.start(host.root / "app/mods");
    host.frame();
    const std::vector<std::string> lines = host.logged();
    EXPECT_THAT(lines, Contains("experience: @morvic/home"));
    EXPECT_THAT(lines, Contains("[@morvic/home] editor false"));
    EXPECT_THAT(lines, Contains("[@morvic/tool] own tool"));
    EXPECT_THAT(lines, Contains("[racer] racer"));
    EXPECT_THAT(lines, Not(Contains("[@morvic/tool] shipped tool")));
    EXPECT_THAT(lines, Not(Contains(StartsWith("ERROR"))));
    EXPECT_EQ(std::ranges::count(host.runner->mods, "@morvic/tool", &scripting::RunningMod::name), 1);
    // The shipped mod ran from where it was, with no copy made in the author's folder.
    EXPECT_FALSE(std::filesystem::exists(host.root / "mods/@morvic/home"));
}

// What a `*` takes in depends on where a mod comes from: the user's `racer` is included although
// it has a morvic.md, while a built-in mod that has one is left out unless its own experience is
// open. So `racer` runs with the shipped tool but without home or game, and the game, having no
// mods line, runs alone.
TEST(ModLoading, ABuiltInGameRunsOnlyInItsOwnExperienceNeverThroughAWildcard) {
    ModHost host;
    host.root.write("app/mods/@morvic/home/morvic.md", "---\nmods: *\n---\n");
    host.root.write("app/mods/@morvic/home/mod.rn", "pub fn init() { println!(\"home\"); }\n");
    host.root.write("app/mods/@morvic/tool/mod.rn", "pub fn init() { println!(\"tool\"); }\n");
    host.root.write("app/mods/@morvic/game/morvic.md", "---\ntitle: Game\n---\n");
    host.root.write("app/mods/@morvic/game/mod.rn", "pub fn init() { println!(\"game\"); }\n");
    host.write_mod("racer/morvic.md", "---\nmods: *\n---\n");
    host.write_mod("racer/mod.rn", "pub fn init() { println!(\"racer\"); }\n");
    host.start(host.root / "app/mods");
    host.frame();
    const struct {
        const char* experience;
        std::vector<std::string> runs;
    } cases[] = {
        {"@morvic/home", {"@morvic/home", "@morvic/tool", "racer"}},
        {"racer", {"@morvic/tool", "racer"}},
        {"@morvic/game", {"@morvic/game"}},
    };
    for (const auto& c : cases) {
        host.world.open_experience_request = c.experience;
        host.frame();
        host.frame();
        std::vector<std::string> loaded;
        for (const scripting::RunningMod& mod : host.runner->mods)
            if (mod.loaded()) loaded.push_back(mod.name);
        // Sorted so that the runner's own order doesn't matter; the lists in `cases` have to be
        // written in sorted order too, with "@" before the letters.
        std::ranges::sort(loaded);
        EXPECT_EQ(loaded, c.runs) << c.experience;
    }
}

TEST(ModLoading, AScriptsLastExperienceRequestIsTakenAtTheNextUpdateAndNamesStayInsideTheModsFolder) {
    ModHost host;
    host.write_mod("@morvic/home/morvic.md", "---\nmods: *\n---\n");
    host.write_mod("@morvic/home/mod.rn", "pub fn on_open(names) { for name in names { app::open_experience(name); } }\n");
    host.write_mod("arcade/morvic.md", "---\nmods: *\n---\n");
    host.write_mod("arcade/mod.rn", "");
    // A real experience just outside the mods folder. Both names below that contain ".." would
    // lead to it if joined to the mods path as they stand, so their refusal can't be put down to
    // the folder being absent.
    host.root.write("outside/morvic.md", "---\nmods: *\n---\n");
    host.start();
    host.frame();
    ASSERT_EQ(host.world.experience_name, "@morvic/home");

    // Sends the names to home's on_open as one event. The first frame runs the handler, which
    // makes a request per name and leaves the last one standing; the second frame acts on it.
    // `names` must not be empty, because of back(), and home must still be loaded to hear the
    // event.
    const auto ask = [&](std::vector<std::string> names) {
        std::vector<rune::Value> values;
        for (const std::string& name : names) values.push_back(rune::make_string(name));
        host.world.events.emplace_back("open", rune::make_vec(std::move(values)));
        host.frame();
        EXPECT_EQ(host.world.open_experience_request, names.back());
        host.frame();
    };
    for (const char* name : {"../outside", "/abs", "@morvic/../../outside"}) {
        ask({name});
        EXPECT_EQ(ModHost::problem("experiences"),
                  fmt::format("there's no experience called {} (a mod folder with a morvic.md)", name));
        EXPECT_EQ(host.world.experience_name, "@morvic/home");
    }
    // "nowhere" is overwritten before the runner looks at the request, so it never becomes a
    // problem or a log line.
    ask({"nowhere", "arcade"});
    EXPECT_EQ(host.world.experience_name, "arcade");
    EXPECT_THAT(host.logged(), Not(Contains(HasSubstr("nowhere"))));
}

// The lines the loader adds to a mod for its callbacks never show in its errors: a block left
// open runs to the end of the author's file, and the error says so there.
TEST(ModLoading, AnErrorAtTheEndOfTheFileIsWithinTheFile) {
    ModHost host;
    host.write_mod("open/mod.rn", "pub fn init() {\n    let n = 1;\n");
    host.start();
    host.frame();
    std::string logged;
    for (const std::string& line : host.logged()) logged += line + "\n";
    const std::size_t error = logged.find("Unexpected end of file");
    ASSERT_NE(error, std::string::npos) << logged;
    // The search starts at the message found above, so an earlier mention of the same position
    // can't satisfy it.
    EXPECT_NE(logged.find("mod.rn:3:1", error), std::string::npos) << logged;
}
