// The `app` module as scripts meet it: the registration order, who may call what, argument
// errors before the built-in check, the requests and mirrors it leaves in and reads from the
// World, the experiences of a data folder, and the report list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/files.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "opened_links.h"
#include "protocol/link_file.h"
#include "rune/json.h"
#include "script_host.h"
#include "temp_folder.h"
#include "modui/app_api/app_module.h"
#include "modui/app_api/report_list.h"

using namespace engine::world;
using modui::app_api::ReportRequest;
namespace fs = std::filesystem;

namespace {

// `args` is Rune source pasted between the call's parentheses, which is why strings carry their
// own escaped quotes. `open` marks the functions a mod outside `@morvic` may call. The
// registration test compares `name` and the order of the table with the module, so a newly
// registered function needs its row at the same position.
struct AppCall {
    const char* name;
    const char* args;
    bool open;
};

// Every function in registration order, with arguments of the right kinds.
constexpr AppCall kCalls[] = {
    {"editor", "", false},
    {"log", "", false},
    {"keyboard", "", false},
    {"touch_screen", "", true},
    {"show_editor", "true", false},
    {"show_log", "true", false},
    {"show_keyboard", "true", false},
    {"open_panel", "\"Tools\"", false},
    {"experiences", "", false},
    {"experience", "", true},
    {"mods", "", false},
    {"mods_folder", "", false},
    {"show_mods", "", false},
    {"show_new", "true", false},
    {"show_account", "", true},
    {"show_groups", "", false},
    {"account", "", true},
    {"signing_in", "", true},
    {"version", "", true},
    {"update", "", false},
    {"open_update", "", false},
    {"moderator", "", false},
    {"recent_experiences", "", false},
    {"recommend_experience", "\"x\", true", false},
    {"staff_recommend_experience", "\"x\", true", false},
    {"not_interested_experience", "\"x\", true", false},
    {"recommend_filters", "", false},
    {"set_recommend_filters", "true, false, true", false},
    {"public_experiences", "", false},
    {"open_experience", "\"x\"", false},
    {"remote_experiences", "", false},
    {"download", "\"p\", \"r\"", false},
    {"pin", "\"x\", true", false},
    {"update_now", "\"x\"", false},
    {"add_version", "\"p\", \"r\"", false},
    {"remove_copy", "\"x\"", false},
    {"refresh_remote", "", false},
    {"report_experience", "\"t\", \"l\"", true},
    {"report_player", "\"x\"", true},
    {"report_room", "\"t\", \"l\"", true},
    {"block_player", "\"x\"", false},
    {"downloading", "", false},
    {"cloud_error", "", false},
    {"clear_cloud_error", "", false},
    {"always_on", "", false},
    {"set_always_on", "\"x\", true", false},
    {"workspace_mode", "", true},
    {"trusted_namespaces", "", false},
    {"create_experience", "\"Not Allowed\", \"t\"", false},
};

// One script function `call_{name}` per entry of the table.
std::string calls_script() {
    std::string text;
    // The name is used twice and the doubled braces come out as single ones, so the row for `pin`
    // becomes `pub fn call_pin() { app::pin("x", true) }`.
    for (const AppCall& call : kCalls) text += fmt::format("pub fn call_{0}() {{ app::{0}({1}) }}\n", call.name, call.args);
    return text;
}

// Turns a failed call and a value that has no JSON form into an "error: ..." text, so a test can
// compare one string and see the reason when it differs.
std::string json_of(const std::expected<rune::Value, std::string>& value) {
    if (!value) return "error: " + value.error();
    const auto json = rune::to_json(*value);
    return json ? json->dump() : "error: " + json.error();
}

// A World whose running mod is built in (in mods/@morvic) or not (directly in mods).
World world_in(const fs::path& data, bool built_in) {
    // Just paths are set, and no folder is created. A test that needs files writes them itself,
    // and one that needs none can check that nothing appeared on disk.
    World world;
    world.folders.mods = data / "mods";
    world.folders.saves = data / "saves";
    // This is what the two kinds of World differ in: the parent folder of the running mod is
    // `mods/@morvic` for a built-in mod and `mods` for another. `running_mod` follows from it, so
    // it has to be set afterwards.
    world.folders.running_parent = built_in ? data / "mods/@morvic" : data / "mods";
    world.folders.running_mod = world.folders.running_parent / "caller";
    return world;
}

// `notes` is left at its default, which the update test relies on when it expects an empty text.
protocol::ClientRelease client_release(std::string version, std::string url) {
    protocol::ClientRelease release;
    release.platform = "windows";
    release.version = std::move(version);
    release.url = std::move(url);
    return release;
}


}  // namespace

TEST(AppModule, RegistersItsFunctionsInTheirOrder) {
    const auto module = modui::app_api::register_app_module();
    ASSERT_TRUE(module) << module.error();
    std::vector<std::string> paths, expected;
    for (const rune::Module::Item& item : module->items()) {
        paths.push_back(item.path);
        // Asserted per item, so a path registered without a function behind it stops the test at
        // once.
        ASSERT_NE(item.entry, nullptr);
    }
    for (const AppCall& call : kCalls) expected.push_back(fmt::format("app::{}", call.name));
    // Comparing the whole lists catches a missing, an added and a swapped function alike.
    EXPECT_EQ(paths, expected);
}

TEST(AppModule, OtherModsMeetTheBuiltInCheckExceptForTheTenOpenFunctions) {
    TempFolder data;
    // One host serves both rounds: who is calling is decided by the World passed to each call, not
    // by the script.
    ScriptHost script(calls_script());
    for (const bool built_in : {false, true}) {
        World world = world_in(data.path(), built_in);
        int refused = 0;
        for (const AppCall& call : kCalls) {
            const auto result = script.call(world, fmt::format("call_{}", call.name));
            // Success here means that the call returned without an error. A function may still
            // answer false, as `create_experience` does for the name "Not Allowed".
            if (call.open || built_in) {
                EXPECT_TRUE(result) << call.name << ": " << result.error();
            } else {
                ++refused;
                EXPECT_EQ(result.error(),
                          fmt::format("Panicked: app::{} is only available to built-in @morvic mods", call.name));
            }
        }
        // The table has 49 rows, ten of them open, which leaves 39 refusals. A new row that isn't
        // open raises this number.
        EXPECT_EQ(refused, built_in ? 0 : 39);
        // The refused calls changed nothing; the open ones asked for the account window.
        if (!built_in) {
            EXPECT_FALSE(world.app_flags.editor_shown || world.open_experience_request || world.download_request);
            EXPECT_TRUE(world.package_requests.empty() && world.always_on_changes.empty());
            // `show_account` is one of the open functions, so this flag is set even though the
            // World belongs to an outside mod.
            EXPECT_TRUE(world.app_flags.show_account);
        }
    }
    // Reports wait in a queue outside the World, so they outlive this test. Taking them here keeps
    // them out of the tests that compare the queue.
    modui::app_api::take_report_requests();
    // `world_in` creates nothing and the name "Not Allowed" is turned down even for a built-in
    // mod, so the mods folder must not have come into being.
    EXPECT_FALSE(fs::exists(data / "mods"));
}

TEST(AppModule, ArgumentErrorsComeBeforeTheBuiltInCheck) {
    TempFolder data;
    ScriptHost script(R"(
pub fn no_argument() { app::show_editor() }
pub fn two_arguments() { app::show_editor(true, true) }
pub fn number_for_bool() { app::show_editor(1) }
pub fn number_for_second() { app::set_always_on("x", 1) }
pub fn number_for_first() { app::set_always_on(1, true) }
pub fn text_for_bool() { app::set_recommend_filters(true, "yes", true) }
pub fn bool_for_text() { app::report_player(true) }
pub fn unit_for_text() { app::create_experience("racer", ()) }
)");
    // A wrong count is reported without naming the function; a wrong kind names the function, the
    // parameter and both types. Arguments are counted from 0, so `#1` is the second one. The texts
    // are matched as a part of the error, so words around them don't matter.
    const std::pair<const char*, const char*> cases[] = {
        {"no_argument", "Wrong number of arguments 0, expected 1"},
        {"two_arguments", "Wrong number of arguments 2, expected 1"},
        {"number_for_bool", "Bad argument #0 to `app::show_editor` (`on` takes a bool, not an integer): "
                            "Expected type `::std::bool` but found `::std::i64`"},
        {"number_for_second", "Bad argument #1 to `app::set_always_on` (`on` takes a bool, not an integer): "
                              "Expected type `::std::bool` but found `::std::i64`"},
        {"number_for_first", "Bad argument #0 to `app::set_always_on` (`name` takes a string, not an integer): "
                             "Expected type `::std::string::String` but found `::std::i64`"},
        {"text_for_bool", "Bad argument #1 to `app::set_recommend_filters` (`exclude_hated_liked` takes a bool, not a string): "
                          "Expected type `::std::bool` but found `::std::string::String`"},
        {"bool_for_text", "Bad argument #0 to `app::report_player` (`name` takes a string, not a bool): "
                          "Expected type `::std::string::String` but found `::std::bool`"},
        {"unit_for_text", "Bad argument #1 to `app::create_experience` (`title` takes a string, not `()`): "
                          "Expected type `::std::string::String` but found `::std::tuple::Tuple`"},
    };
    // The outside mod has to get the very same messages. If the built-in check came first, it
    // would see that refusal in place of the argument error.
    for (const bool built_in : {false, true}) {
        World world = world_in(data.path(), built_in);
        for (const auto& [function, error] : cases) {
            const auto result = script.call(world, function);
            ASSERT_FALSE(result) << function;
            EXPECT_THAT(result.error(), testing::HasSubstr(error)) << function;
        }
        // A call with a bad argument must stop before it has any effect, whoever makes it.
        EXPECT_FALSE(world.app_flags.editor_shown);
        EXPECT_TRUE(world.always_on_changes.empty());
    }
    // `report_player` is open to all mods, so its bad argument is what kept a report from being
    // queued.
    EXPECT_TRUE(modui::app_api::take_report_requests().empty());
}

TEST(AppModule, ShellFlagsAndRequestsAreReadAndLeftInTheWorld) {
    TempFolder data;
    ScriptHost script(R"(
pub fn flags() { [app::editor(), app::log(), app::keyboard(), app::touch_screen(), app::signing_in(),
                  app::moderator(), app::downloading()] }
pub fn flip() {
    app::show_editor(false); app::show_log(true); app::show_keyboard(true);
    let read_back = [app::editor(), app::log(), app::keyboard()];
    app::show_new(true); app::show_new(false); app::show_account(); app::show_groups(); app::show_mods();
    app::refresh_remote();
    app::open_experience("first"); app::open_experience("second");
    app::download("p1", "r1"); app::download("p2", "r2");
    app::set_always_on("@team/tool", true); app::set_always_on("@team/tool", false);
    read_back
}
pub fn marks() {
    app::recommend_experience("a", true); app::recommend_experience("b", false);
    app::staff_recommend_experience("c", true); app::not_interested_experience("d", false);
    app::pin("racer", true); app::update_now("@team/racer"); app::add_version("p", "r"); app::remove_copy("../x");
}
pub fn filters() {
    let before = app::recommend_filters();
    app::set_recommend_filters(false, true, false);
    [before, app::recommend_filters()]
}
pub fn names() { [app::experience(), app::mods(), app::always_on(), app::account(), app::version()] }
pub fn errors() { let before = app::cloud_error(); app::clear_cloud_error(); [before, app::cloud_error()] }
pub fn update() { app::update() }
)");
    World world = world_in(data.path(), true);
    // Three flags are set so that the list read by `flags` isn't uniform: editor is first, touch
    // screen fourth and moderator sixth. A swapped pair of getters would show.
    world.app_flags.editor_shown = true;
    world.app_flags.touch_screen = true;
    world.app_flags.moderator = true;
    EXPECT_EQ(json_of(script.call(world, "flags")), "[true,false,false,true,false,true,false]");
    // The getters already give the new values within the same script call; nothing has to be taken
    // up by the app in between.
    EXPECT_EQ(json_of(script.call(world, "flip")), "[false,true,true]");
    // A reference, so it shows the World's current flags and not a copy from before.
    const AppFlags& f = world.app_flags;
    EXPECT_TRUE(!f.editor_shown && f.log_shown && f.keyboard_shown && f.show_account && f.show_groups && f.show_mods &&
                f.refresh_remote);
    // Of the two `show_new` calls the later one wins. The same goes for the experience to open and
    // the download below, where a second request replaces the first.
    EXPECT_EQ(f.show_new, false);
    EXPECT_EQ(world.open_experience_request, "second");
    EXPECT_EQ(world.download_request, (std::pair<std::string, std::string>("p2", "r2")));
    // These changes are kept as a list in call order, so switching the same mod on and then off
    // leaves two entries.
    EXPECT_EQ(world.always_on_changes, (std::vector<std::pair<std::string, bool>>{{"@team/tool", true}, {"@team/tool", false}}));

    ASSERT_TRUE(script.call(world, "marks"));
    // The flag is stored with the name, so taking a mark back (false) is a request of its own and
    // isn't dropped.
    EXPECT_EQ(world.recommend_requests, (std::vector<ExperienceMark>{{"a", true}, {"b", false}}));
    EXPECT_EQ(world.staff_recommend_requests, (std::vector<ExperienceMark>{{"c", true}}));
    EXPECT_EQ(world.not_interested_requests, (std::vector<ExperienceMark>{{"d", false}}));
    // Names are handed on unchecked: the taker checks them before it touches a file.
    EXPECT_EQ(world.package_requests, (std::vector<PackageRequest>{{PackageRequest::Pin{"racer", true}},
                                                                   {PackageRequest::UpdateNow{"@team/racer"}},
                                                                   {PackageRequest::AddVersion{"p", "r"}},
                                                                   {PackageRequest::RemoveCopy{"../x"}}}));

    // All three filters start as true. The arguments (false, true, false) then go to the fields in
    // the order shown, and the second read already gives the new values.
    EXPECT_EQ(json_of(script.call(world, "filters")),
              R"([{"exclude_liked_hidden":true,"exclude_hated_liked":true,"taste_boost":true},)"
              R"({"exclude_liked_hidden":false,"exclude_hated_liked":true,"taste_boost":false}])");
    // Setting the filters also raises this flag, next to the changed values themselves.
    EXPECT_TRUE(world.app_flags.filters_changed);

    // In an untouched World the experience is an empty text, the lists are empty and the account
    // is null. The version is there from the start and stays the same below, as it doesn't come
    // from the fields set here.
    EXPECT_EQ(json_of(script.call(world, "names")), R"(["",[],[],null,"0.4.0"])");
    world.experience_name = "@morvic/home";
    world.installed_mods = {"a", "@team/b"};
    world.always_on_mods = {"@morvic/guide"};
    world.account_name = "sam";
    EXPECT_EQ(json_of(script.call(world, "names")), R"(["@morvic/home",["a","@team/b"],["@morvic/guide"],"sam","0.4.0"])");

    world.cloud_error = "Could not connect: refused";
    // The script reads the error, clears it and reads again, so the second entry must be null
    // within the same call.
    EXPECT_EQ(json_of(script.call(world, "errors")), R"(["Could not connect: refused",null])");
    EXPECT_FALSE(world.cloud_error);

    // Without a newer release the answer is null, not an empty object.
    EXPECT_EQ(json_of(script.call(world, "update")), "null");
    world.client_update = client_release("0.5.0", "https://example.test/morvic");
    // Scripts get the version and the notes; the release's platform and link are not handed to
    // them.
    EXPECT_EQ(json_of(script.call(world, "update")), R"({"version":"0.5.0","notes":""})");
    world.client_update->notes = "Faster";
    EXPECT_EQ(json_of(script.call(world, "update")), R"({"version":"0.5.0","notes":"Faster"})");
}

TEST(AppModule, OpensOnlyWebLinksOfANewerRelease) {
    TempFolder data;
    // `open` returns the result of the call, while the semicolon in `ignored` throws it away.
    ScriptHost script("pub fn open() { app::open_update() }\npub fn ignored() { app::open_update(); }\n");
    World world = world_in(data.path(), true);
    OpenedLinks opened;
    EXPECT_EQ(json_of(script.call(world, "open")), "false");  // no newer release
    const std::pair<std::string, bool> links[] = {
        {"https://example.test/morvic.zip", true}, {"HTTP://example.test/x", true},
        {"file:///C:/Windows/system32/calc.exe", false}, {"morvic-helper://run", false},
        {"javascript:alert(1)", false}, {std::string("https://a\0b", 11), false}, {"", false}, {"https", false},
    };
    std::vector<std::string> expected;
    for (const auto& [url, opens] : links) {
        world.client_update = client_release("0.5.0", url);
        EXPECT_EQ(json_of(script.call(world, "open")), opens ? "true" : "false") << url;
        // Collected in the order of the calls, so the comparison at the end covers order as well
        // as content. A refused link must leave no entry.
        if (opens) expected.push_back(url);
    }
    world.client_update = client_release("0.5.0", "https://example.test/again");
    ASSERT_TRUE(script.call(world, "ignored"));  // the result unused, the link still opens
    expected.push_back("https://example.test/again");
    // Three links in all: two from the table and the one opened with its result unused.
    EXPECT_EQ(opened.urls, expected);
}

TEST(AppModule, OpensTheFirstWindowPanelOfATitle) {
    TempFolder data;
    ScriptHost script(R"(
pub fn make() {
    let fill = ui::panel("Fill"); fill.fill = true;
    let modal = ui::panel("Modal"); modal.modal = true;
    let tools = ui::panel("Tools"); tools.docked = false;
}
pub fn open(title) { app::open_panel(title) }
)");
    World world = world_in(data.path(), true);
    ASSERT_TRUE(script.call(world, "make"));
    // The titles that must not be found come first. "Fill" and "Modal" exist but are not window
    // panels, "tools" differs in case, and the empty title must not match just anything. "Tools"
    // is last, so the checks below see what the whole series did.
    const std::pair<const char*, bool> cases[] = {{"Fill", false}, {"Modal", false}, {"tools", false}, {"", false},
                                                  {"Tools", true}};
    for (const auto& [title, found] : cases)
        EXPECT_EQ(json_of(script.call(world, "open", {rune::make_string(title)})), found ? "true" : "false") << title;
    ASSERT_EQ(world.panels.size(), 3u);
    for (const PanelEntry& entry : world.panels) {
        // The read access ends with each turn of the loop, so no panel stays borrowed longer than
        // its two checks.
        const auto panel = entry.panel.try_read();
        // Just the panel that was found may be open; the failed attempts must not have opened
        // another one.
        EXPECT_EQ((*panel)->open, entry.title == "Tools") << entry.title;
        // The script had undocked "Tools" and left the other two alone, and opening must not
        // change that.
        EXPECT_EQ((*panel)->docked, entry.title != "Tools") << entry.title;
    }
}

TEST(AppModule, ReportsQueueInCallOrderAndOnlyBuiltInModsBlock) {
    TempFolder data;
    ScriptHost script(R"(
pub fn reports() {
    app::report_player(""); app::report_room("room-1", "Room one"); app::report_experience("@team/racer", "Racer");
    app::report_player("sam");
}
pub fn block() { app::block_player("sam"); }
)");
    World outsider = world_in(data.path(), false);
    World built_in = world_in(data.path(), true);
    // The queue is shared by the whole process, so anything queued earlier is thrown away before
    // the order is compared.
    modui::app_api::take_report_requests();
    ASSERT_TRUE(script.call(outsider, "reports"));
    // The outside mod's reports went through, but its block must be refused and must not reach the
    // queue. The one `Block` expected below is the built-in mod's.
    EXPECT_FALSE(script.call(outsider, "block"));
    ASSERT_TRUE(script.call(built_in, "block"));
    using Report = ReportRequest::Report;
    using protocol::ReportKind;
    // Both Worlds feed the same queue, with reports and blocks together in call order. A player's
    // title is made by putting "@" before the name, so "sam" gives "@sam" and an empty name gives
    // "@" alone.
    EXPECT_EQ(modui::app_api::take_report_requests(),
              (std::vector<ReportRequest>{{Report{ReportKind::Player, "", "@"}},
                                          {Report{ReportKind::Room, "room-1", "Room one"}},
                                          {Report{ReportKind::Experience, "@team/racer", "Racer"}},
                                          {Report{ReportKind::Player, "sam", "@sam"}},
                                          {ReportRequest::Block{"sam"}}}));
    // Taking the requests empties the queue, so none is handed out twice.
    EXPECT_TRUE(modui::app_api::take_report_requests().empty());
}

namespace {

// A copy of the fixture data folder, since creating experiences writes into it.
void copy_data_folder(const fs::path& to) {
    fs::copy(fs::path(MORVIC_TEST_FIXTURES) / "app_module/data", to, fs::copy_options::recursive);
}

// The project is fixed to "proj-1", which the listing test expects back. A failed ASSERT in a
// helper leaves the helper and not the test, so the test goes on after a failed write and fails in
// its later checks.
void write_link(const fs::path& folder, std::string version, bool pinned) {
    protocol::Installed link;
    link.project = "proj-1";
    link.version = std::move(version);
    link.pinned = pinned;
    ASSERT_TRUE(protocol::write_link_file(protocol::link_file_path(folder, true), link));
}

// Shared by the tests that work on a data folder. `names` keeps the order of the listing, so it
// serves to check sorting, while `rows` returns the whole objects.
const char* const kExperienceScript = R"(
pub fn rows() { app::experiences() }
pub fn names() { let names = []; for row in app::experiences() { names.push(row.name); } names }
pub fn create(name, title) { app::create_experience(name, title) }
pub fn recent() { app::recent_experiences() }
pub fn folder() { app::mods_folder() }
)";

}  // namespace

TEST(AppModule, ListsTheExperiencesOfTheDataFolderWithTheirLinks) {
    TempFolder data;
    copy_data_folder(data.path());
    // The two links cover both cases of the version: `racer` takes the link's 1.2.0, while
    // `@arcade/kart` has a link without a version and falls back to another one. Links must be
    // written after the copy, into folders that already exist.
    write_link(data / "mods/racer", "1.2.0", true);
    write_link(data / "mods/@arcade/kart", "", false);
    // Unreadable files leave their experience out or its link fields at their defaults.
    data.write("mods/broken/morvic.md", std::string("---\ntitle: \xff\xfe\n---\n"));
    // Two things are wrong with this link file: a byte that isn't UTF-8, and padding that takes it
    // past 1 MiB (1 << 20 bytes). The experience itself stays in the list.
    data.write("mods/@morvic/home/.morvic-cloud.json", std::string("{\"project\": \"\xff\"") + std::string(1 << 20, ' '));
    // The text after the front matter is longer than 1 MiB, yet the experience is still listed.
    // Its order of 200 puts it last.
    data.write("mods/huge/morvic.md", "---\ntitle: Huge\norder: 200\n---\n" + std::string((1 << 20) + 1, 'x'));
    ScriptHost script(kExperienceScript);
    World world = world_in(data.path(), true);

    // `broken` is the one left out, because the bytes in its title aren't UTF-8.
    EXPECT_EQ(json_of(script.call(world, "names")), R"(["racer","@arcade/kart","@morvic/home","huge"])");
    const auto rows = rune::Json::parse(json_of(script.call(world, "rows")));
    ASSERT_EQ(rows.size(), 4u);
    // Comparing the dumped text also pins the order of the fields, which a comparison field by
    // field would miss. The folder depends on the temporary path and so is put in at run time.
    EXPECT_EQ(rows[0].dump(),
              R"({"version":"1.2.0","client_version":">=0.4","pinned":true,"project":"proj-1","shipped":false,)"
              R"("scope":"","name":"racer","folder":")" + (data / "mods/racer").string() +
                  R"(","title":"Racer","description":"Fast cars.","details":"Fast cars.",)"
                  R"("image":"racer/cover.png"})");
    EXPECT_EQ(rows[1]["version"], "0.2.0");  // the link's version is empty
    // The scope is the part of the name before the slash; `racer` above has none and gets an empty
    // text.
    EXPECT_EQ(rows[1]["scope"], "@arcade");
    EXPECT_EQ(rows[1]["project"], "proj-1");
    // Its link file couldn't be read, so version, project and pinned are at their defaults.
    // `shipped` is true as it lies under `@morvic`.
    EXPECT_EQ(rows[2].dump(),
              R"({"version":"","client_version":"","pinned":false,"project":"","shipped":true,"scope":"@morvic",)"
              R"("name":"@morvic/home","folder":")" + (data / "mods/@morvic/home").string() +
                  R"(","title":"home","description":"Start here","details":"The home screen.",)"
                  R"("image":""})");

    // Outside @morvic the list is refused before the folder is read.
    World outsider = world_in(data.path(), false);
    EXPECT_FALSE(script.call(outsider, "rows"));
}

// Run on a mods folder without built-in mods of its own, the app lists the built-in experiences
// that run in place from beside it; the mods folder is named whole, wherever the app runs.
TEST(AppModule, ListsTheBuiltInExperiencesRunInPlaceAndNamesTheModsFolderWhole) {
    TempFolder data;
    // A second root apart from the data folder, so that the built-in experiences can't be found by
    // way of the mods folder.
    TempFolder builtin;
    data.write("mods/cube/morvic.md", "---\ntitle: Cube\n---\n");
    builtin.write("@morvic/home/morvic.md", "---\ntitle: Home\n---\n");
    builtin.write("@morvic/pairs/morvic.md", "---\ntitle: Pairs\norder: 1\n---\n");
    ScriptHost script(kExperienceScript);
    World world = world_in(data.path(), true);
    // `folders.builtin` isn't set yet, so the two experiences beside the mods folder are not
    // listed.
    EXPECT_EQ(json_of(script.call(world, "names")), R"(["cube"])");
    world.folders.builtin = builtin.path();
    // Both roots are sorted as one list: `@morvic/pairs` has order 1 and comes ahead of `cube`
    // from the other folder, and `@morvic/home`, which gives no order, comes last.
    EXPECT_EQ(json_of(script.call(world, "names")), R"(["@morvic/pairs","cube","@morvic/home"])");
    // Row 0 is `@morvic/pairs`, which counts as shipped although it isn't in the mods folder.
    EXPECT_EQ(rune::Json::parse(json_of(script.call(world, "rows")))[0]["shipped"], true);

    // The expected path goes through `rune::Json` as well, so that it is quoted and escaped the
    // same way as the script's answer.
    EXPECT_EQ(json_of(script.call(world, "folder")), rune::Json((data / "mods").string()).dump());
    // The path takes a detour through "." and "..", and the answer has to be the plain path
    // without either and without a trailing slash.
    world.folders.mods = data / "mods/./cube/..";
    EXPECT_EQ(json_of(script.call(world, "folder")), rune::Json((data / "mods").string()).dump());
    World outsider = world_in(data.path(), false);
    EXPECT_FALSE(script.call(outsider, "folder"));
}

TEST(AppModule, CreatesAnExperienceFromTheTemplatesOnlyUnderAnAllowedNewName) {
    TempFolder data;
    copy_data_folder(data.path());
    ScriptHost script(kExperienceScript);
    World world = world_in(data.path(), true);
    // Gives "true" or "false" for a call that ran, and an "error: ..." text for one that failed. A
    // refused name must therefore be answered with false and not with a panic.
    const auto create = [&](std::string name, std::string title) {
        return json_of(script.call(world, "create", {rune::make_string(name), rune::make_string(title)}));
    };
    // The templates themselves are the experience reader's (experience_create_test.cpp).
    ASSERT_EQ(create("my-game_2", "  "), "true");
    // The title was made of blanks, so the name takes its place.
    EXPECT_TRUE(data.read("mods/my-game_2/morvic.md").starts_with("---\ntitle: my-game_2\n# The mods"));
    // The exact size in bytes fixes the generated script, so a change to the template has to be
    // carried over here.
    EXPECT_EQ(data.read("mods/my-game_2/mod.rn").size(), 154u);

    // A line break can't add front-matter lines of the title's own.
    ASSERT_EQ(create("@studio/quest", " Quest\nmods: *\r\norder: -1 "), "true");
    // Blanks at the ends are cut and each line break character becomes one space: "\n" gives one
    // before "mods:" and "\r\n" gives two before "order:". All of it stays on the title's line.
    EXPECT_TRUE(data.read("mods/@studio/quest/morvic.md").starts_with("---\ntitle: Quest mods: *  order: -1\n# The"));
    EXPECT_THAT(json_of(script.call(world, "names")), testing::HasSubstr(R"("@studio/quest")"));

    // A single-file mod already uses the name "snake", so a folder of that name must be refused
    // too.
    data.write("mods/snake.rn", "");
    // A folder counts as taken even with nothing in it.
    fs::create_directories(data / "mods/empty");
    // The first four names are in use, `my-game_2` since the call above. The others are not
    // allowed as names: a capital letter, the built-in scope, a second slash, an empty text, and
    // paths with "..", an absolute start, a drive or a backslash.
    for (const char* refused : {"racer", "snake", "empty", "my-game_2", "Racer", "@morvic/new", "@studio/a/b", "",
                                "..", "../outside", "/tmp/abs", "C:/x", "a\\b", "@studio/..", "@studio/../../x"}) {
        EXPECT_EQ(create(refused, "Title"), "false") << refused;
    }
    // Where "../outside" and "@studio/../../x" would end up if they were followed from the mods
    // folder. Both places lie inside the temporary folder, so a slip would be seen here.
    EXPECT_FALSE(fs::exists(data / "outside") || fs::exists(data / "x"));
    // The refusal must come before the first write, or the existing folder would be left with half
    // an experience.
    EXPECT_TRUE(fs::is_empty(data / "mods/empty"));
    EXPECT_FALSE(fs::exists(data / "mods/empty/morvic.md"));
}

TEST(AppModule, RecentExperiencesLeaveOutHomeAndBlankLines) {
    TempFolder data;
    copy_data_folder(data.path());
    ScriptHost script(kExperienceScript);
    World world = world_in(data.path(), true);
    EXPECT_EQ(json_of(script.call(world, "recent")), R"(["@arcade/kart","racer"])");
    // Without the file the answer is an empty list and not an error.
    fs::remove(data / "saves/recent_experiences.txt");
    EXPECT_EQ(json_of(script.call(world, "recent")), "[]");
}

TEST(AppModule, WorkspaceModeAndTrustedNamespacesComeFromTheEnvironment) {
    ScriptHost script("pub fn mode() { app::workspace_mode() }\npub fn trusted() { app::trusted_namespaces() }\n");
    TempFolder data;
    World world = world_in(data.path(), true);
    // The variables may be set where the tests are run, so they are removed before the defaults
    // are checked.
    unsetenv("MORVIC_WORKSPACE_MODE");
    unsetenv("MORVIC_TRUSTED_NAMESPACES");
    EXPECT_EQ(json_of(script.call(world, "mode")), "false");
    // "morvic" is in the list even when the variable isn't set.
    EXPECT_EQ(json_of(script.call(world, "trusted")), R"(["morvic"])");
    // Set to an empty text on purpose: being set is what turns the mode on, not the value.
    setenv("MORVIC_WORKSPACE_MODE", "", 1);
    setenv("MORVIC_TRUSTED_NAMESPACES", " @@Team ,team,, x ,@morvic", 1);
    EXPECT_EQ(json_of(script.call(world, "mode")), "true");
    // The text is split at the commas; blanks and leading "@" are removed and capitals lowered. "
    // @@Team " and "team" become one entry, the empty part is dropped, and "@morvic" is already
    // there as the first.
    EXPECT_EQ(json_of(script.call(world, "trusted")), R"(["morvic","team","x"])");
    // The environment belongs to the whole process, so the values would otherwise reach the tests
    // that run after this one.
    unsetenv("MORVIC_WORKSPACE_MODE");
    unsetenv("MORVIC_TRUSTED_NAMESPACES");
}

TEST(AppModule, TheWorldsRowsBecomeObjectsAtEveryCall) {
    TempFolder data;
    ScriptHost script("pub fn rows() { [app::public_experiences(), app::remote_experiences()] }\n");
    World world = world_in(data.path(), true);
    // Called once with empty lists, so the next call shows that rows are built afresh from the
    // World and not kept from the first time.
    EXPECT_EQ(json_of(script.call(world, "rows")), "[[],[]]");
    engine::world::PublicExperience published;
    published.mod_id = "@team/racer";
    world.public_experiences = {published};
    engine::world::RemoteExperience mine;
    mine.mod_id = "maze";
    // The third value is the draft flag, read back as `draft` in the last check.
    mine.versions = {{"r2", "2.0.0", true}};
    world.remote_experiences = {mine};
    const auto rows = rune::Json::parse(json_of(script.call(world, "rows")));
    ASSERT_EQ(rows.size(), 2u);
    // The size of a JSON object is its number of fields, so a field added to or dropped from the
    // row fails here even if no other check names it.
    EXPECT_EQ(rows[0][0].size(), 18u);
    // Derived from the id: "@team/racer" gives "@team".
    EXPECT_EQ(rows[0][0]["scope"], "@team");
    EXPECT_EQ(rows[0][0]["state"], "missing");
    EXPECT_EQ(rows[1][0].size(), 10u);
    // No title was set, so the id stands in for it.
    EXPECT_EQ(rows[1][0]["title"], "maze");
    EXPECT_EQ(rows[1][0]["versions"][0]["draft"], true);
}
