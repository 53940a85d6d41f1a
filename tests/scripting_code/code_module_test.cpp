// The `code` module as mods call it: from a script compiled against the app's context, with a
// World lent for the functions that need its mods folder.
#include <gtest/gtest.h>

#include "render/builtin_shaders.h"
#include "rune/objects.h"
#include "script_host.h"
#include "temp_folder.h"

using rune::Value;

namespace {

// The app's context, with a World of the script's own lent to each call.
class Script : public ScriptHost {
public:
    using ScriptHost::ScriptHost;
    // Hides the base class's call of the same name, so tests leave out the world. Each call lends
    // the same world, and what a test sets on it holds for the calls that follow.
    std::expected<Value, std::string> call(std::string_view name, std::vector<Value> args = {}) {
        return ScriptHost::call(world, name, std::move(args));
    }
    // Public so that a test can change its folders between calls.
    engine::world::World world;
};

Value text(std::string s) { return rune::make_string(std::move(s)); }

}  // namespace

TEST(CodeModule, TextToolsFromAScript) {
    // The raw string leaves escapes such as \n for the script's own compiler to read. In the
    // second apply_edits call, edits counts the blocks that were parsed and not those that
    // matched: "  a" replaces the line "a", "zz" is not found, and the count is still 2.
    Script script(R"rn(
pub fn run() {
    let fences = code::blocks("prose\n```rn\nfn a() {}\n```\n```\nopen");
    assert_eq!(fences.len(), 2);
    assert_eq!(fences[0].lang, "rn");
    assert_eq!(fences[0].code, "fn a() {}\n");
    assert_eq!(fences[1].code, "open\n");

    let none = code::apply_edits("a\r\nb\r\n", "no edits here");
    assert_eq!(none.text, "a\nb\n");
    assert_eq!(none.edits, 0);
    assert_eq!(none.missed.len(), 0);
    let some = code::apply_edits("a\nb\n", "<<<<<<<\n  a\n=======\nA\n>>>>>>>\n<<<<<<< x\nzz\n=======\ny\n>>>>>>>\n");
    assert_eq!(some.text, "A\nb\n");
    assert_eq!(some.edits, 2);
    assert_eq!(some.missed, ["zz\n"]);

    assert_eq!(code::reads("READ: game/mod.rn\nread x\nREAD `a b`\nREAD ../x\nREAD game/ui.ui"), ["game/mod.rn", "game/ui.ui"]);
    assert_eq!(code::functions("pub fn init() {}\nfn update(dt) {}\npub async fn later() {}"), ["init", "update"]);
    assert_eq!(code::prose("Done.\n<<<<<<< FILE a.rn\nx\n>>>>>>>\n", "(edit)"), "Done.\n(edit)");
    assert_eq!(code::check("pub fn ok() {}"), []);
    let issues = code::check("pub fn bad() {\n    nope();\n}");
    assert_eq!(issues.len(), 1);
    assert_eq!(issues[0].line, 2);
    assert!(issues[0].message.starts_with("error"));
}
)rn");
    // The checks run inside the script, so a failed assert_eq! comes back as the error of this
    // call and is printed below.
    const auto result = script.call("run");
    EXPECT_TRUE(result) << result.error();
}

TEST(CodeModule, ArgumentsAreCheckedByTheEngine) {
    Script script("pub fn check(x) { code::check(x) }\npub fn prose(a, b) { code::prose(a, b) }\n");
    // A wrong argument type makes the call itself fail, unlike bad code, which gives a list of
    // issues.
    const auto wrong = script.call("check", {Value::i64(5)});
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("String"), std::string::npos) << wrong.error();
    EXPECT_FALSE(script.call("prose", {text("a"), Value::i64(1)}));
}

TEST(CodeModule, ChangesAndReferenceUseTheLentWorldsModsFolder) {
    TempFolder mods;
    mods.write("racer/mod.rn", "pub fn init() {}\n");
    // A second heading follows the reference, so the test sees where the section ends.
    mods.write("README.md", "# Mods\n## Reference\nspawn(path)\n## Tips\nHave fun.\n");
    Script script(R"rn(
pub fn changes(list) { code::check_changes(list) }
pub fn reference() { code::reference() }
)rn");
    // Setting the folder after the script is compiled is enough, as the world is handed over with
    // each call.
    script.world.folders.mods = mods.path();

    const auto reference = script.call("reference");
    ASSERT_TRUE(reference) << reference.error();
    // The section keeps its own heading and stops before "## Tips", without the line feed in
    // between.
    EXPECT_EQ(reference->as<rune::StringObj>()->s, "## Reference\nspawn(path)");

    // Builds a script object from just the pairs given, so a test can leave out a key or give it a
    // value of the wrong type.
    auto change = [](std::vector<std::pair<std::string, Value>> fields) {
        Value object = Value::adopt(new rune::ObjectObj());
        for (auto& [key, value] : fields) object.as<rune::ObjectObj>()->map.insert(key, value);
        return object;
    };
    const auto issues = script.call(
        "changes", {rune::make_vec({change({{"path", text("racer/mod.rn")}, {"text", text("pub fn init() {\n  x();\n}")}}),
                                    change({{"path", text("racer/gone.rn")}, {"deleted", Value::boolean(true)}}),
                                    change({{"path", text("racer/notes.rn")}, {"text", Value::i64(3)},
                                            {"deleted", text("yes")}})})});
    ASSERT_TRUE(issues) << issues.error();
    const auto& items = issues->as<rune::VecObj>()->items;
    // Must be an ASSERT, since the next line reads the first item.
    ASSERT_EQ(items.size(), 1u);
    auto& issue = items[0].as<rune::ObjectObj>()->map;
    EXPECT_EQ(issue.get("path")->as<rune::StringObj>()->s, "racer/mod.rn");
    EXPECT_EQ(issue.get("line")->as_i64(), 2);
    EXPECT_TRUE(issue.get("message")->as<rune::StringObj>()->s.starts_with("error"));

    // Here the list is refused: an element that is no object, an object without a path, and a path
    // that is no string. All three give the same message.
    for (const Value& bad : {Value::i64(1), change({{"text", text("x")}}), change({{"path", Value::i64(1)}})}) {
        const auto refused = script.call("changes", {rune::make_vec({bad})});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "each change is #{ path, text, deleted }");
    }
    // A bare string in place of the list fails too.
    EXPECT_FALSE(script.call("changes", {text("racer/mod.rn")}));

    // Built-in mods run from beside the executable bring their guide with them.
    TempFolder shipped;
    shipped.write("README.md", "## Reference\nplay(name)\n");
    script.world.folders.builtin = shipped.path();
    // The guide beside the built-in mods wins although the mods folder still has its README. This
    // section runs to the end of the file and keeps its last line feed.
    EXPECT_EQ(script.call("reference")->as<rune::StringObj>()->s, "## Reference\nplay(name)\n");
    // Without this reset the last check would still find the shipped guide.
    script.world.folders.builtin.reset();

    // Without a README the reference is empty.
    std::filesystem::remove(mods / "README.md");
    EXPECT_EQ(script.call("reference")->as<rune::StringObj>()->s, "");
}

TEST(CodeModule, ShaderCheck) {
    Script script("pub fn shader(stage, source) { code::check_shader(stage, source) }\n");
    // The long and short stage names both work: "frag" and "vertex" here, "fragment" further down.
    const auto fine = script.call("shader", {text("frag"), text(render::builtin_shaders::pbr_fragment())});
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_TRUE(fine->as<rune::VecObj>()->items.empty());
    const auto vertex = script.call("shader", {text("vertex"), text(render::builtin_shaders::default_vertex())});
    ASSERT_TRUE(vertex) << vertex.error();
    EXPECT_TRUE(vertex->as<rune::VecObj>()->items.empty());

    // The undeclared name stands on the fourth line, counted from #version as the first. A shader
    // that does not compile is a successful call with one issue.
    const auto broken = script.call(
        "shader", {text("fragment"), text("#version 330 core\nout vec4 color;\nvoid main() {\n    color = nothing;\n}\n")});
    ASSERT_TRUE(broken) << broken.error();
    const auto& items = broken->as<rune::VecObj>()->items;
    ASSERT_EQ(items.size(), 1u);
    auto& issue = items[0].as<rune::ObjectObj>()->map;
    EXPECT_EQ(issue.get("line")->as_i64(), 4);
    EXPECT_NE(issue.get("message")->as<rune::StringObj>()->s.find("fragment shader: line 4"), std::string::npos)
        << issue.get("message")->as<rune::StringObj>()->s;

    // The stage is named as a script would write it; case counts.
    for (const auto& [stage, shown] : {std::pair{"geom", "\"geom\""}, std::pair{"Frag", "\"Frag\""},
                                       std::pair{"a\"b\n", "\"a\\\"b\\n\""}}) {
        // An unknown stage fails the call instead of giving an issue. The message shows the stage
        // quoted and escaped, so a quote and a line feed inside it appear as \" and \n.
        const auto refused = script.call("shader", {text(stage), text("")});
        ASSERT_FALSE(refused) << stage;
        EXPECT_EQ(refused.error(), std::string("stage is \"vert\" or \"frag\", not ") + shown);
    }
}
