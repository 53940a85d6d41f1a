// The editor's exchange with the World: a built-in mod's proposals reach review and the
// decisions come back to its Changes and their `when_decided`, in the mod's next update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "mod_host.h"
#include "rune/value_format.h"
#include "rune/value_helpers.h"
#include "script_host.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

namespace {

// The helper mod's script, which takes one step per update. watch() prints a proposal's status at
// once and again when it is decided, so each one leaves two lines in the log. The steps cover a
// new file with CRLF endings, two proposals for one file, a text the file already has, and a
// folder in place of a file.
constexpr const char* kHelper = R"(pub fn init() { #{ step: 0 } }

fn watch(label, change) {
    change.when_decided = || println!("{} {}", label, change.status);
    println!("{} {}", label, change.status);
}

pub fn update(dt, state) {
    state.step += 1;
    if state.step == 1 {
        watch("new", editor::propose("./game/new.txt", "fresh\r\n", "make it"));
        editor::error_action("Fix", |e| println!("fix {} {}", e.source, e.message));
    } else if state.step == 2 {
        watch("first", editor::propose("game/two.txt", "one\n", ""));
        watch("second", editor::propose("game/two.txt", "two\n", ""));
    } else if state.step == 3 {
        watch("same", editor::propose("game/mod.rn", "pub fn update() {}\n", ""));
    } else if state.step == 4 {
        watch("folder", editor::propose("game", "x", ""));
    }
}
)";

// Joins a running mod host with an editor on the same mods folder. A round goes through both:
// host.frame() lets the script propose and print, editor.sync_with_world() carries proposals in
// and decisions out, and the next host.frame() runs the when_decided callbacks. Because of this
// the order of syncs and frames decides which lines printed() returns.
class EditorExchange : public ::testing::Test {
protected:
    void SetUp() override {
        // The CRLF ending matters in step 3, where the helper proposes the same text with a plain
        // newline and the editor has to see no difference.
        host.write_mod("game/mod.rn", "pub fn update() {}\r\n");
        host.write_mod("@morvic/helper/mod.rn", kHelper);
        host.start();
        // Throws away what was logged during loading. The frame after it runs the helper's step 1,
        // so every test starts with one proposal waiting.
        host.logged();
        host.frame();
    }

    // What the helper printed since the last call.
    std::vector<std::string> printed() {
        std::vector<std::string> out;
        // Keeps only the helper's lines and leaves out the one that reports its loading. The tag
        // "helper] " is 8 characters long, so cutting there turns a log line into "new waiting".
        for (const std::string& line : host.logged())
            if (const size_t tag = line.find("helper] "); tag != std::string::npos && !line.ends_with("] loaded"))
                out.push_back(line.substr(tag + 8));
        return out;
    }
    // Records a verdict as the review would and ends the review. The decision has to be queued
    // first, since it copies the change and its owner out of the review. It reaches the script
    // only after the next sync and frame.
    void decide(const char* status) {
        ASSERT_TRUE(editor.review);
        editor.decided.push_back({editor.review->change, editor.review->owner, status});
        editor.review.reset();
    }
    std::string status() const { return editor.status ? editor.status->text : "<none>"; }

    fs::path mods() const { return host.root / "mods"; }
    ModHost host;
    // Built after `host`, whose root folder it needs.
    editor::Editor editor{host.root / "mods"};
};

TEST_F(EditorExchange, ProposalsAreReviewedAndDecisionsReachTheScript) {
    EXPECT_THAT(printed(), UnorderedElementsAre("new waiting"));
    editor.sync_with_world(host.world);
    ASSERT_TRUE(editor.review);
    EXPECT_EQ(editor.review->path, mods() / "game/new.txt");
    // The proposed "\r\n" has become "\n", and the leading "./" is gone from the path.
    EXPECT_EQ(editor.review->text, "fresh\n");
    EXPECT_EQ(editor.review->note, "make it");
    EXPECT_TRUE(editor.review_is_new_file);
    EXPECT_FALSE(fs::exists(mods() / "game/new.txt")) << "nothing is written until it is accepted";
    ASSERT_FALSE(editor.tabs.empty());
    EXPECT_EQ(editor.tabs[editor.active].path, mods() / "game/new.txt");
    // The file doesn't exist yet, so the tab opened for the review is empty.
    EXPECT_EQ(editor.tabs[editor.active].text, "");
    EXPECT_TRUE(editor.shown);
    ASSERT_EQ(editor.tabs.size(), 1u);
    ASSERT_EQ(editor.error_actions.size(), 1u);

    decide("accepted");
    editor.error_action_runs.push_back({"mod game", "boom", 0});
    // Only one action is registered, so index 5 points at nothing. The run is dropped, and just
    // one "fix" line is printed below.
    editor.error_action_runs.push_back({"mod game", "out of range", 5});
    editor.sync_with_world(host.world);
    host.frame();
    // One frame delivers the verdict and the action run and also performs step 2, which adds the
    // two waiting proposals.
    EXPECT_THAT(printed(), UnorderedElementsAre("new accepted", "fix mod game boom", "first waiting", "second waiting"));

    editor.sync_with_world(host.world);
    ASSERT_TRUE(editor.review);
    EXPECT_EQ(editor.review->text, "two\n") << "only the second of two proposals for one file is reviewed";
    decide("rejected");
    // No sync lies between the verdict and this frame, so the rejection is still with the editor
    // and only step 3 prints.
    host.frame();
    EXPECT_THAT(printed(), UnorderedElementsAre("same waiting"));

    editor.sync_with_world(host.world);
    EXPECT_FALSE(editor.review) << "the file's own text is not shown";
    EXPECT_EQ(status(), "mod.rn already has that change");
    host.frame();
    // The sync before this frame carried out both outcomes for two.txt: the first proposal was
    // displaced by the second, and the second was turned down by decide(). The frame itself adds
    // step 4.
    EXPECT_THAT(printed(), UnorderedElementsAre("first replaced", "second rejected", "folder waiting"));

    editor.sync_with_world(host.world);
    EXPECT_FALSE(editor.review) << "a folder can't be reviewed, and must not block the queue";
    EXPECT_EQ(status(), "Couldn't open: Is a directory");
    host.frame();
    // What the editor settles by itself during a sync goes out with the following one. "same" was
    // found unchanged one sync earlier, and the folder's rejection takes one more round in the
    // same way.
    EXPECT_THAT(printed(), UnorderedElementsAre("same unchanged"));
    editor.sync_with_world(host.world);
    host.frame();
    EXPECT_THAT(printed(), UnorderedElementsAre("folder rejected"));
    editor.sync_with_world(host.world);
    host.frame();
    EXPECT_THAT(printed(), UnorderedElementsAre()) << "each when_decided runs once";
}

TEST(EditorModule, ScriptsSeeTheProblemsAndTheActiveTabsUnsavedText) {
    ModHost host;
    const fs::path mods = host.root / "mods";
    editor::Editor editor{mods};
    host.write_mod("game/mod.rn", "pub fn update() {}\n");
    host.write_mod("broken/mod.rn", "pub fn update() {\n    let x = ;\n}\n");
    host.start();
    host.frame();
    ScriptHost script(R"(
pub fn errors() {
    let out = [];
    for e in editor::errors() { if e.source == "mod broken" { out.push(`${e.file}:${e.line}`); } }
    out
}
pub fn file() {
    match editor::file() { Some(f) => `${f.path}|${f.text}|${f.folder}`, None => "none" }
}
)");
    // The exchange test keeps its helper under @morvic as well; the script's calls are made with
    // that folder as the running parent.
    host.world.folders.running_parent = mods / "@morvic";
    auto errors = script.call(host.world, "errors");
    ASSERT_TRUE(errors) << errors.error();
    std::string shown;
    rune::debug(*errors, shown);
    EXPECT_EQ(shown, "[\"broken/mod.rn:2\"]");

    auto file = script.call(host.world, "file");
    ASSERT_TRUE(file) << file.error();
    // Nothing has been opened or synced yet, so the script gets None.
    EXPECT_EQ(*rune::read_text(*file), "none");
    editor.open_file(mods / "game/mod.rn");
    editor.tabs[0].text = "edited\n";
    // The edit reaches scripts through the World only when the editor syncs. The file on disk
    // still holds the old text, so "edited" shows that the tab's text is what gets published.
    editor.sync_with_world(host.world);
    file = script.call(host.world, "file");
    EXPECT_EQ(*rune::read_text(*file), "game/mod.rn|edited\n|game");
}

}  // namespace

namespace {

// Works on the World alone, without an editor, so the requests stay where the script calls left
// them and can be read directly.
TEST(EditorModule, RequestsReplaceEachOtherAndALabelKeepsOneActionPerMod) {
    TempFolder root;
    engine::world::World world;
    world.folders.mods = root / "mods";
    world.folders.running_parent = root / "mods/@morvic";
    // act() hands the label over as the callback too, which is enough here because no action is
    // ever run.
    ScriptHost script(R"(
pub fn open(path) { editor::open(path); }
pub fn read(path) { format!("{:?}", editor::read(path)) }
pub fn act(label) { editor::error_action(label, label); }
pub fn context(name) { editor::context(name); }
)");
    const auto text = [](const char* s) { return rune::make_string(s); };
    ASSERT_TRUE(script.call(world, "open", {text("././game/mod.rn")}));
    EXPECT_EQ(world.open_request, "game/mod.rn");
    // The call itself succeeds even though the path climbs out; the refusal shows only in the
    // emptied request.
    ASSERT_TRUE(script.call(world, "open", {text("game/../../x")}));
    EXPECT_FALSE(world.open_request) << "a refused path cancels the frame's earlier request";
    // A link out of the mods folder is refused as asset paths refuse it, for opening and reading.
    root.write("outside.rn", "secret");
    root.write("mods/game/mod.rn", "pub fn init() {}");
    std::filesystem::create_symlink(root / "outside.rn", root / "mods/game/out.rn");
    // Puts a valid request back first, so that the check after the failing call can tell a cleared
    // request from one that was never made.
    ASSERT_TRUE(script.call(world, "open", {text("game/mod.rn")}));
    EXPECT_EQ(script.call(world, "open", {text("game/out.rn")}).error(),
              "asset path game/out.rn escapes the mods directory");
    EXPECT_FALSE(world.open_request);
    EXPECT_EQ(script.call(world, "read", {text("game/out.rn")}).error(),
              "asset path game/out.rn escapes the mods directory");
    EXPECT_EQ(*rune::read_text(*script.call(world, "read", {text("game/mod.rn")})), "Some(\"pub fn init() {}\")");
    ASSERT_TRUE(script.call(world, "context", {text("not a valid name")}));
    EXPECT_EQ(world.context_request, "not a valid name") << "the editor judges the name";

    for (const auto& [mod, label] : {std::pair{0, "Fix"}, {0, "Explain"}, {0, "Fix"}, {1, "Fix"}}) {
        world.current_mod = mod;
        ASSERT_TRUE(script.call(world, "act", {text(label)}));
    }
    std::vector<std::pair<std::size_t, std::string>> actions;
    for (const engine::world::ErrorAction& action : world.error_actions) actions.emplace_back(action.owner, action.label);
    // Repeating a label removes the mod's older action and appends the new one, which is why
    // "Explain" now comes first. The same label from mod 1 is a separate entry.
    EXPECT_EQ(actions, (std::vector<std::pair<std::size_t, std::string>>{{0, "Explain"}, {0, "Fix"}, {1, "Fix"}}));
    world.remove_mod(0);
    // Removing mod 0 takes both of its actions along and leaves the one of mod 1.
    EXPECT_EQ(world.error_actions.size(), 1u);
}

}  // namespace
