// Mod screens seen from the World: one per (mod, name), what `load`, `style` and `css` do to
// the tree and the sheet, where pictures are found, canvas commands and deep trees, and what
// their elements, rules and files count in their mod's budget.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/files.h"
#include "engine/world/clicks.h"
#include "engine/world/native_handles.h"
#include "engine/world/snapshot.h"
#include "engine/world/ui_objects.h"
#include "mod_host.h"
#include "rune/memory.h"
#include "rune/native.h"
#include "script_host.h"
#include "sys/log.h"
#include "temp_folder.h"
#include "ui/components/css.h"
#include "ui/components/markup.h"
#include "modui/screen_files.h"

using namespace engine::world;
namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::path(MORVIC_TEST_FIXTURES) / "modtest" / "screens";

const char* const kScreensScript = R"(
pub fn menu() { ui::screen("menu").open = true; }
pub fn is_open() { ui::screen("menu").open }
pub fn load(path) { ui::screen("menu").load(path) }
pub fn style(path) { ui::screen("menu").style(path) }
pub fn css(text) { ui::screen("menu").css(text) }
pub fn images(srcs) { let root = ui::screen("pictures").root; for src in srcs { root.image(src); } }
pub fn circles() {
    let c = ui::screen("canvas").root;
    c.circle((1.0, 2.5), 3.0, "red");
    c.fill_rect((0.1, 0.0), (4.0, 5.0), "blue");
    c.round_rect((0.1, 0.0), (4.0, 5.0), 0.0, "blue");
}
pub fn fill(n) { let c = ui::screen("canvas").root; for i in 0..n { c.circle((1.0, 2.0), 3.0, "red"); } }
pub fn clear_canvas() { ui::screen("canvas").root.clear_drawing(); }
pub fn many(n) { let r = ui::screen("many").root; for i in 0..n { r.column(); } }
pub fn words(text) { ui::screen("words").root.text(text); }
pub fn reword(text) { ui::screen("words").root.text = text; }
pub fn integer_circle() { ui::screen("canvas").root.circle((1, 2), 3.0, "red"); }
pub fn bad_polygon() { ui::screen("canvas").root.polygon([(0.0, 0.0), (1.0, 2.0, 3.0)], "red"); }
pub fn deep(levels) {
    let s = ui::screen("deep");
    s.open = true;
    let e = s.root;
    for i in 0..levels { e = e.column(); }
    e.button("Bottom").id = "bottom";
    s.find("bottom").is_some()
}
)";

Screen& screen_at(World& world, size_t index) {
    // Tests hold no script borrow while they look, so the plain access is safe here.
    return const_cast<Screen&>(**read_object<Screen>(world.screens.at(index).screen.value()));
}

const Element& element(const rune::Value& value) { return **read_object<Element>(value); }

const Element& root(World& world, size_t index) { return element(screen_at(world, index).root); }

struct ScreenFixture {
    ScriptHost script{kScreensScript};
    World world;
    ScreenFixture() { world.folders.running_mod = kFolder; }
    std::expected<rune::Value, std::string> call(std::string_view f, std::vector<rune::Value> args = {}) {
        return script.call(world, f, std::move(args));
    }
    std::expected<rune::Value, std::string> call(std::string_view f, std::string arg) {
        return call(f, std::vector<rune::Value>{rune::make_string(std::move(arg))});
    }
};

}  // namespace

TEST(Screens, OnePerModAndNameAndARemovedModsScreensGo) {
    ScreenFixture f;
    ASSERT_TRUE(f.call("menu"));
    f.world.current_mod = 1;
    EXPECT_FALSE(f.call("is_open")->as_bool());  // another mod, the same name: its own screen, closed
    ASSERT_EQ(f.world.screens.size(), 2u);
    EXPECT_EQ(f.world.screens[0].owner, 0u);
    EXPECT_EQ(f.world.screens[1].owner, 1u);
    EXPECT_EQ(screen_at(f.world, 0).dir, kFolder);
    EXPECT_TRUE(f.world.any_screen_open());

    f.world.current_mod = 0;
    f.world.remove_mod(0);
    ASSERT_EQ(f.world.screens.size(), 1u);
    EXPECT_FALSE(f.world.any_screen_open());
    EXPECT_FALSE(f.call("is_open")->as_bool());  // made afresh after the reload
}

TEST(Screens, LoadingTwiceKeepsOneCopyOfTheElementsAndTwoOfTheRules) {
    ScreenFixture f;
    ASSERT_TRUE(f.call("load", "menu.ui"));
    const size_t rules = screen_at(f.world, 0).sheet.size();
    EXPECT_EQ(rules, 1u);
    ASSERT_TRUE(f.call("load", "menu.ui"));
    EXPECT_EQ(screen_at(f.world, 0).sheet.size(), 2 * rules);
    const Element& top = root(f.world, 0);
    ASSERT_EQ(top.children.size(), 1u);
    const Element& body = element(top.children[0].value());
    EXPECT_EQ(body.id, "body");
    ASSERT_EQ(body.children.size(), 3u);
    // uids grow in document order, a parent before its children.
    EXPECT_LT(body.uid, element(body.children[0].value()).uid);
    EXPECT_LT(element(body.children[0].value()).uid, element(body.children[2].value()).uid);
    EXPECT_TRUE(element(body.children[2].value()).checked);
}

TEST(Screens, FailedLoadsKeepTheTree) {
    ScreenFixture f;
    ASSERT_TRUE(f.call("load", "menu.ui"));
    for (const char* path : {"broken.ui", "../x.ui", "missing.ui", "outside.ui", "pics"}) {
        auto failed = f.call("load", path);
        ASSERT_FALSE(failed) << path;
        EXPECT_EQ(root(f.world, 0).id, "main") << path;
        EXPECT_EQ(root(f.world, 0).children.size(), 1u) << path;
    }
    EXPECT_EQ(f.call("load", "pics").error(), "Panicked: pics: Is a directory");

    // A root held elsewhere: the file's style rules are added, the tree stays.
    const size_t rules = screen_at(f.world, 0).sheet.size();
    {
        const auto held = write_object<Element>(screen_at(f.world, 0).root);
        ASSERT_TRUE(held);
        EXPECT_EQ(f.call("load", "menu.ui").error(), "Panicked: the screen is busy");
    }
    EXPECT_EQ(screen_at(f.world, 0).sheet.size(), rules + 1);
    EXPECT_EQ(root(f.world, 0).children.size(), 1u);
}

TEST(Screens, CssErrorsReachTheProblemsUnderCssWithTheirLabels) {
    ScreenFixture f;
    const auto css_problem = [] {
        for (const sys::Problem& p : sys::problems())
            if (p.tag == "css") return p.message;
        return std::string("<none>");
    };
    ASSERT_TRUE(f.call("css", "row { gap: 1px } column"));
    EXPECT_EQ(css_problem(), "screen menu: expected { after column");
    ASSERT_TRUE(f.call("style", "bad.css"));
    EXPECT_EQ(css_problem(), "bad.css: @import url(x.css) isn't supported");
    ASSERT_TRUE(f.call("load", "badstyle.ui"));
    EXPECT_EQ(css_problem(), "badstyle.ui: expected { after column");
    // The rules that parsed are added all the same: one from each source.
    EXPECT_EQ(screen_at(f.world, 0).sheet.size(), 3u);
    // Past 50 problems a sheet logs one line for the rest.
    std::string many;
    for (int i = 0; i < 60; ++i) many += "@a;";
    ASSERT_TRUE(f.call("css", many + "row {}"));
    EXPECT_EQ(css_problem(), "and 10 more errors in screen menu");
    EXPECT_EQ(screen_at(f.world, 0).sheet.size(), 4u);
    EXPECT_EQ(root(f.world, 0).children.size(), 1u);
}

TEST(Screens, AStylesheetProblemGoesOnceItsSheetReadsClean) {
    ScreenFixture f;
    const auto css_problem = [] {
        for (const sys::Problem& p : sys::problems())
            if (p.tag == "css") return p.message;
        return std::string("<none>");
    };
    TempFolder mod;
    f.world.folders.running_mod = mod.path();
    // A clean sheet of another name leaves the problem; the same name read clean ends it.
    mod.write("badstyle.ui", "<style>column</style><row/>");
    ASSERT_TRUE(f.call("load", "badstyle.ui"));
    EXPECT_EQ(css_problem(), "badstyle.ui: expected { after column");
    ASSERT_TRUE(f.call("css", "row { gap: 1px }"));
    EXPECT_EQ(css_problem(), "badstyle.ui: expected { after column");
    mod.write("badstyle.ui", "<style>row { gap: 2px }</style><row/>");
    ASSERT_TRUE(f.call("load", "badstyle.ui"));
    EXPECT_EQ(css_problem(), "<none>");
    // The summary line of a sheet of many faults goes the same way, and so does a problem of a
    // .ui file whose style block was taken out.
    std::string many;
    for (int i = 0; i < 60; ++i) many += "@a;";
    ASSERT_TRUE(f.call("css", many));
    EXPECT_EQ(css_problem(), "and 10 more errors in screen menu");
    ASSERT_TRUE(f.call("css", "row {}"));
    EXPECT_EQ(css_problem(), "<none>");
    mod.write("badstyle.ui", "<style>column</style><row/>");
    ASSERT_TRUE(f.call("load", "badstyle.ui"));
    EXPECT_EQ(css_problem(), "badstyle.ui: expected { after column");
    mod.write("badstyle.ui", "<row/>");
    ASSERT_TRUE(f.call("load", "badstyle.ui"));
    EXPECT_EQ(css_problem(), "<none>");
}

TEST(Screens, PicturesAreFilesInsideTheModsFolder) {
    ScreenFixture f;
    const std::vector<std::string> srcs{"pics/cat.png", "./pics/cat.png", "../cat.png", "pics\\cat.png",
                                        "c:pics/cat.png", (kFolder / "pics/cat.png").string(), "", "missing.png",
                                        "pics", "outside.png"};
    std::vector<rune::Value> texts;
    for (const std::string& src : srcs) texts.push_back(rune::make_string(src));
    ASSERT_TRUE(f.call("images", std::vector<rune::Value>{rune::make_vec(texts)}));
    const auto& children = root(f.world, 0).children;
    ASSERT_EQ(children.size(), srcs.size());
    for (size_t i = 0; i < srcs.size(); ++i) {
        const Element& image = element(children[i].value());
        EXPECT_EQ(image.tag, "image");
        EXPECT_EQ(image.src, srcs[i]);
        if (i < 2) EXPECT_EQ(image.image, kFolder / "pics/cat.png") << srcs[i];
        else EXPECT_EQ(image.image, std::nullopt) << srcs[i];
    }
}

TEST(Screens, CanvasCommandsAreFloatsAndARefusedCallDrawsNothing) {
    ScreenFixture f;
    ASSERT_TRUE(f.call("circles"));
    const auto& drawing = root(f.world, 0).drawing;
    ASSERT_EQ(drawing.size(), 3u);
    EXPECT_EQ(drawing[0], DrawCommand(draw_command::Circle{"red", {1.0f, 2.5f}, 3.0f}));
    EXPECT_EQ(drawing[1], DrawCommand(draw_command::Rect{"blue", {0.1f, 0.0f}, {4.0f, 5.0f}, 0.0f}));
    EXPECT_EQ(drawing[1], drawing[2]);  // fill_rect is round_rect with radius 0
    EXPECT_EQ(f.call("integer_circle").error(),
              "Bad argument #1 to `Element::circle` (`at`): Expected type `::std::f64` but found `::std::i64`");
    EXPECT_EQ(f.call("bad_polygon").error(),
              "Bad argument #1 to `Element::polygon` (`points`): Expected type `(f64, f64)` but found `a tuple of 3`");
    EXPECT_EQ(root(f.world, 0).drawing.size(), 3u);
}

// What is drawn is kept and copied every frame, so it counts in the mod's budget until cleared.
TEST(Screens, DrawingCountsInTheBudgetUntilCleared) {
    ScreenFixture f;
    const auto fill = [&](int64_t n) { return f.call("fill", std::vector<rune::Value>{rune::Value::i64(n)}); };
    rune::memory::Scope budget(200'000);
    EXPECT_EQ(fill(100'000).error(), "Panicked: Out of memory: script values exceeded the limit of `200000` bytes");
    ASSERT_TRUE(f.call("clear_canvas"));
    EXPECT_TRUE(fill(10));
    EXPECT_EQ(root(f.world, 0).drawing.size(), 10u);
    // Elements count too, with their copy in every frame's snapshot.
    const auto many = f.call("many", std::vector<rune::Value>{rune::Value::i64(100'000)});
    ASSERT_FALSE(many);
    EXPECT_NE(many.error().find("Out of memory: script values exceeded the limit of `200000` bytes"), std::string::npos)
        << many.error();
}

// An element's texts count twice (it and its copy in every frame's snapshot), exactly, and
// give back what they shrink by.
TEST(Screens, ElementTextsCountInTheBudget) {
    Element e = new_element("text", "");
    {
        rune::memory::Scope budget(1000);
        e.text = std::string(100, 'a');
        e.id = "abc";
        ASSERT_TRUE(count_texts(e));
        EXPECT_EQ(rune::memory::used(), 2 * (4 + 100 + 3));
        e.text = "a";
        ASSERT_TRUE(count_texts(e));
        EXPECT_EQ(rune::memory::used(), 2 * (4 + 1 + 3));
        e.label = std::string(500, 'b');
        EXPECT_EQ(count_texts(e).error(), "Out of memory: script values exceeded the limit of `1000` bytes");
        EXPECT_EQ(rune::memory::used(), 2 * (4 + 1 + 3));
    }

    // From a script: a text past the budget fails the call, and a field keeps its old text.
    ScreenFixture f;
    const std::string big(300'000, 'x');
    rune::memory::Scope budget(500'000);
    EXPECT_EQ(f.call("words", big).error(), "Panicked: Out of memory: script values exceeded the limit of `500000` bytes");
    ASSERT_TRUE(f.call("words", "short"));
    EXPECT_EQ(f.call("reword", big).error(), "Panicked: Out of memory: script values exceeded the limit of `500000` bytes");
    EXPECT_EQ(root(f.world, 0).text, "");
    ASSERT_TRUE(f.call("reword", "fine"));
    EXPECT_EQ(root(f.world, 0).text, "fine");
}

TEST(Screens, ATreeOfAnyDepthIsSearchedClickedAndReleased) {
    ScreenFixture f;
    auto found = f.call("deep", std::vector<rune::Value>{rune::Value::i64(100'000)});
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->as_bool());
    // The frame's snapshot leaves out elements nested deeper than it goes, so what the
    // player cannot see a test cannot click either; a shallower chain's button it can.
    EXPECT_FALSE(run_when_clicked(f.world, "Bottom"));
    ASSERT_TRUE(f.call("deep", std::vector<rune::Value>{rune::Value::i64(200)}));
    EXPECT_TRUE(run_when_clicked(f.world, "Bottom"));
    f.world.remove_mod(0);  // the last handle to the root goes, and with it the whole chain
    EXPECT_TRUE(f.world.screens.empty());
}

TEST(ScreenFiles, LinksOutAreRefusedAndUnresolvablePathsGiveTheSystemsWords) {
    TempFolder temp;
    temp.write("mod/ok.css", "row {}");
    temp.write("mod/latin1.ui", "<text>caf\xe9</text>");
    temp.write("mod/pic.png", "png");
    temp.write("secret.css", "row {}");
    const fs::path mod = temp / "mod";
    fs::create_symlink(mod / "loop.css", mod / "loop.css");
    fs::create_symlink(temp / "secret.css", mod / "out.css");
    fs::create_symlink(temp / "secret.css", mod / "out.png");
    EXPECT_EQ(modui::leads_outside(mod, mod / "ok.css"), false);
    EXPECT_EQ(modui::leads_outside(mod, mod / "out.css"), true);
    // Without a real path for the folder or the file there is nothing to compare.
    EXPECT_EQ(modui::leads_outside(temp / "gone", mod / "ok.css"), std::nullopt);
    EXPECT_EQ(modui::leads_outside(mod, mod / "gone.css"), std::nullopt);
    EXPECT_EQ(modui::leads_outside(mod, mod / "loop.css"), std::nullopt);
    EXPECT_EQ(modui::resolve_mod_file(mod, "latin1.ui").error(), "latin1.ui: the file is not valid UTF-8");
    EXPECT_EQ(modui::resolve_mod_file(mod, "ok.css").value(), "row {}");
    EXPECT_EQ(modui::resolve_mod_file(mod, "gone.css").error(), "gone.css: No such file or directory");
    EXPECT_EQ(modui::resolve_mod_file(mod, "loop.css").error(), "loop.css: Too many levels of symbolic links");
    EXPECT_EQ(modui::resolve_mod_file(mod, "out.css").error(), "out.css: escapes this mod's folder");
    EXPECT_EQ(modui::resolve_image_src(mod, "pic.png"), mod / "pic.png");
    EXPECT_EQ(modui::resolve_image_src(mod, "out.png"), std::nullopt);
    EXPECT_EQ(modui::resolve_image_src(mod, "loop.css"), std::nullopt);  // no regular file behind it
    // A FIFO would hold the frame until a writer came; an oversized file is refused unread.
    for (const char* fifo : {"mod/x.ui", "mod/x.css"}) ASSERT_EQ(::mkfifo((temp / fifo).c_str(), 0600), 0);
    EXPECT_EQ(modui::resolve_mod_file(mod, "x.ui").error(), "x.ui: not a regular file");
    EXPECT_EQ(modui::resolve_mod_file(mod, "x.css").error(), "x.css: not a regular file");
    temp.write("mod/huge.ui", std::string(modui::kMaxScreenFileBytes + 1, ' '));
    EXPECT_EQ(modui::resolve_mod_file(mod, "huge.ui").error(), "huge.ui: larger than the 2097152 byte limit");
}

TEST(ScreenFiles, BinaryDeepAndLargeFilesGiveMessagesOrLoad) {
    TempFolder temp;
    std::string deep;
    for (int i = 0; i < 100'000; ++i) deep += "<row>";
    temp.write("deep.ui", deep);
    temp.write("binary.ui", std::string("<text>\0\x01\x7f</text>\0", 17));
    std::string large;
    for (int i = 0; i < 50'000; ++i) large += fmt::format("<text id=\"t{}\">line</text>\n", i);
    temp.write("large.ui", large);
    temp.write("binary.css", std::string("\0\0{ color: red }\0", 17));

    ScriptHost script(kScreensScript);
    World world;
    world.folders.running_mod = temp.path();
    const auto call = [&](const char* f, const char* arg) {
        return script.call(world, f, {rune::make_string(arg)});
    };
    auto deep_load = call("load", "deep.ui");
    ASSERT_FALSE(deep_load);
    EXPECT_TRUE(deep_load.error().starts_with("Panicked: deep.ui line 1: ")) << deep_load.error();
    EXPECT_TRUE(call("load", "binary.ui"));
    EXPECT_TRUE(call("style", "binary.css"));
    ASSERT_TRUE(call("load", "large.ui"));
    EXPECT_EQ(root(world, 0).children.size(), 50'000u);
}

// A `.ui` counts in its mod's budget as it loads: its text and parse until its elements are
// made, then the elements, exactly. One whose text, parse or elements the budget cannot hold
// fails the call with the budget's message before it replaces the tree, which stays, and the
// budget is left as it was.
TEST(ScreenFiles, ALoadedTreeCountsExactlyAndOneTheBudgetCannotHoldIsNotMade) {
    TempFolder temp;
    temp.write("small.ui",
               "<screen id=\"main\" style=\"gap: 4px\"><text id=\"t\">Hello</text><row><button>Go</button></row></screen>");
    std::string columns, attributes = "<column";
    for (int i = 0; i < 2'000; ++i) columns += "<column/>";
    for (int i = 0; i < 20'000; ++i) attributes += " x=1";
    temp.write("columns.ui", columns);              // 18 kB, parsed in 236 kB, 2.2 MB of elements
    temp.write("attributes.ui", attributes + " />");  // one element, parsed in 1.3 MB
    temp.write("comment.ui", "<!--" + std::string(1'200'000, ' ') + "-->");  // parsed in nothing

    ScriptHost script(kScreensScript);
    World world;
    world.folders.running_mod = temp.path();
    world.mod_memory_budget = 1'000'000;
    // Each call under the mod's budget as the app makes it; the path outlives the call, so the
    // count shows only what the load keeps.
    const auto load = [&](const char* path) {
        const rune::Value arg = rune::make_string(path);
        return under_mod_budget(world, 0, [&] { return script.call(world, "load", {arg}); });
    };
    ASSERT_TRUE(under_mod_budget(world, 0, [&] { return script.call(world, "menu"); }));
    const int64_t before = world.memory_kept[0];
    ASSERT_TRUE(load("small.ui"));
    // Each element: its record, its handle in its parent, its node and index in every frame's
    // snapshot, and its texts twice; the root's texts are now its <screen> tag's.
    const auto element_bytes = [](const Element& e) {
        return int64_t(sizeof(rune::NativeObj<Element>) + sizeof(rune::Shared<Element>) + sizeof(ComponentNode) +
                       sizeof(std::size_t) + 2 * text_bytes(e));
    };
    const Element& top = root(world, 0);
    ASSERT_EQ(top.id, "main");
    int64_t tree = 0;
    std::vector<const Element*> pending{&top};
    while (!pending.empty()) {
        const Element* next = pending.back();
        pending.pop_back();
        for (const rune::Shared<Element>& child : next->children) {
            tree += element_bytes(element(child.value()));
            pending.push_back(&element(child.value()));
        }
    }
    // text#t "Hello", row, button "Go"
    EXPECT_EQ(tree, 3 * element_bytes(new_element("", "")) + 2 * int64_t((4 + 1 + 5) + 3 + (6 + 2)));
    EXPECT_EQ(top.texts_charge.bytes(), 2 * text_bytes(top));
    EXPECT_EQ(world.memory_kept[0] - before, tree + int64_t(top.texts_charge.bytes()));

    const int64_t held = world.memory_kept[0];
    for (const char* path : {"columns.ui", "attributes.ui", "comment.ui"}) {
        EXPECT_EQ(load(path).error(), "Panicked: Out of memory: script values exceeded the limit of `1000000` bytes")
            << path;
        EXPECT_EQ(world.memory_kept[0], held) << path;
        EXPECT_EQ(root(world, 0).id, "main") << path;
        EXPECT_EQ(root(world, 0).children.size(), 2u) << path;
    }
    // With room for them the same columns load, in place of the tree's children.
    world.mod_memory_budget = 10'000'000;
    ASSERT_TRUE(load("columns.ui"));
    EXPECT_EQ(root(world, 0).children.size(), 2'000u);
    EXPECT_EQ(world.memory_kept[0], held - tree + 2'000 * element_bytes(new_element("column", "")));
}

// Through the calls the app makes: a mod whose update loads a `.ui` or stylesheet over 2 MiB
// fails with the limit's message and is unloaded, with its screen, and the mod beside it goes on.
TEST(ScreenFiles, OversizedFilesFailTheCallingModAndTheOtherGoesOn) {
    ModHost host;
    const std::string oversized(modui::kMaxScreenFileBytes + 1, ' ');
    host.write_mod("markup/mod.rn",
                   "pub fn init() { 0 }\npub fn update(dt, state) { ui::screen(\"s\").load(\"big.ui\"); }\n");
    host.write_mod("markup/big.ui", oversized);
    host.write_mod("sheet/mod.rn",
                   "pub fn init() { 0 }\npub fn update(dt, state) { ui::screen(\"s\").style(\"big.css\"); }\n");
    host.write_mod("sheet/big.css", oversized);
    host.write_mod("calm/mod.rn",
                   "pub fn init() { #{ frames: 0 } }\n"
                   "pub fn update(dt, state) {\n"
                   "    state.frames += 1;\n"
                   "    ui::screen(\"s\").root.text = `${state.frames}`;\n"
                   "}\n");
    host.start();
    for (int frame = 0; frame < 3; ++frame) host.frame();
    EXPECT_EQ(ModHost::problem("mod markup"),
              "error in update(): mod.rn:2: Panicked: big.ui: larger than the 2097152 byte limit");
    EXPECT_EQ(ModHost::problem("mod sheet"),
              "error in update(): mod.rn:2: Panicked: big.css: larger than the 2097152 byte limit");
    EXPECT_FALSE(host.mod("markup").loaded());
    EXPECT_FALSE(host.mod("sheet").loaded());
    ASSERT_TRUE(host.mod("calm").loaded()) << ModHost::problem("mod calm");
    const auto& mods = host.runner->mods;
    const auto calm = std::ranges::find(mods, "calm", &scripting::RunningMod::name);
    ASSERT_EQ(host.world.screens.size(), 1u);
    EXPECT_EQ(host.world.screens[0].owner, std::size_t(calm - mods.begin()));
    EXPECT_EQ(root(host.world, 0).text, "3");
}

// A screen's rules count in its mod's budget, twice (with the style cache's copy), for as long
// as the screen holds them: exactly what `css`, `style` and a `.ui` file's <style> blocks add.
// A call whose rules do not fit fails with the budget's message, and the screen keeps the sheet
// (and tree) it had; when the screen goes, its rules' bytes come back to the budget.
TEST(ScreenFiles, StylesheetRulesCountWhileTheScreenHoldsThem) {
    TempFolder temp;
    const std::string file_css = "row { gap: 1px } #t.a:hover > text { color: red }";
    const std::string style_css = "text { color: blue } @media (min-width: 10px) { row {} }";
    const std::string styled = "<style>" + style_css + "</style><row/>";
    temp.write("menu.css", file_css);
    temp.write("styled.ui", styled);
    ScriptHost script(kScreensScript);
    World world;
    world.folders.running_mod = temp.path();
    world.mod_memory_budget = 1'000'000;
    // The argument is made and dropped under the budget too, so the count shows what the call keeps.
    const auto call = [&](const char* f, const std::string& arg) {
        return under_mod_budget(world, 0, [&] { return script.call(world, f, {rune::make_string(arg)}); });
    };
    const auto rules_bytes = [](std::string_view text) {
        return 2 * int64_t(ui::components::css::held_bytes(ui::components::css::parse_stylesheet(text).rules));
    };
    const int64_t unused = world.memory_kept[0];
    ASSERT_TRUE(under_mod_budget(world, 0, [&] { return script.call(world, "menu"); }));
    const int64_t made = world.memory_kept[0];
    ASSERT_TRUE(call("css", "row.a > b { gap: 1px }"));
    ASSERT_TRUE(call("style", "menu.css"));
    EXPECT_EQ(world.memory_kept[0] - made, rules_bytes("row.a > b { gap: 1px }") + rules_bytes(file_css));
    const Screen& screen = screen_at(world, 0);
    EXPECT_EQ(int64_t(screen.sheet_charge.bytes()), 2 * int64_t(ui::components::css::held_bytes(screen.sheet)));

    // A load holds its text and parse meanwhile, and its row element after.
    ui::components::markup::MarkupParser parser;
    parser.source = styled;
    const auto nodes = ui::components::markup::parse(parser);
    ASSERT_TRUE(nodes);
    const int64_t parse = int64_t(styled.size() + ui::components::markup::held_bytes(*nodes) + parser.css.size());
    const int64_t row = int64_t(sizeof(rune::NativeObj<Element>) + element_footprint() + 2 * 3);

    // Each call with a budget one byte short of what it needs with its rules.
    const struct {
        const char* function;
        std::string arg;
        int64_t bytes;
    } calls[] = {
        {"css", "column#x.y.z { padding: 4px 8px }", rules_bytes("column#x.y.z { padding: 4px 8px }")},
        {"style", "menu.css", rules_bytes(file_css)},
        {"load", "styled.ui", parse + rules_bytes(style_css)},
    };
    for (const auto& c : calls) {
        const int64_t held = world.memory_kept[0];
        const size_t rules = screen.sheet.size();
        world.mod_memory_budget = held + c.bytes - 1;
        const auto failed = call(c.function, c.arg);
        ASSERT_FALSE(failed) << c.function;
        EXPECT_EQ(failed.error(), fmt::format("Panicked: Out of memory: script values exceeded the limit of `{}` bytes",
                                              world.mod_memory_budget))
            << c.function;
        EXPECT_EQ(world.memory_kept[0], held) << c.function;
        EXPECT_EQ(screen.sheet.size(), rules) << c.function;
        EXPECT_TRUE(root(world, 0).children.empty()) << c.function;
    }
    // A `.ui` whose rules fit but whose elements do not leaves the sheet as it was as well.
    const int64_t held = world.memory_kept[0];
    const size_t rules = screen.sheet.size();
    world.mod_memory_budget = held + parse + rules_bytes(style_css) + row - 1;
    EXPECT_EQ(call("load", "styled.ui").error(),
              fmt::format("Panicked: Out of memory: script values exceeded the limit of `{}` bytes",
                          world.mod_memory_budget));
    EXPECT_EQ(world.memory_kept[0], held);
    EXPECT_EQ(screen.sheet.size(), rules);
    EXPECT_TRUE(root(world, 0).children.empty());

    world.mod_memory_budget = 1'000'000;
    ASSERT_TRUE(call("load", "styled.ui"));
    EXPECT_EQ(screen.sheet.size(), rules + 2);
    EXPECT_EQ(int64_t(screen.sheet_charge.bytes()), 2 * int64_t(ui::components::css::held_bytes(screen.sheet)));
    EXPECT_EQ(world.memory_kept[0], held + rules_bytes(style_css) + row);

    // The mod's screens go (as when it is unloaded), under its budget: all they counted comes back.
    under_mod_budget(world, 0, [&] { world.remove_mod(0); });
    EXPECT_TRUE(world.screens.empty());
    EXPECT_EQ(world.memory_kept[0], unused);
}
