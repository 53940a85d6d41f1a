// The new mod / new experience dialog in headless frames over a real mods folder: what Create
// writes and opens, every refusal in the form's red line, and how the dialog closes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "api_server.h"
#include "base/files.h"
#include "base/text.h"
#include "child_process.h"
#include "editor/new_mod_dialog.h"
#include "mods_panel_harness.h"

namespace {

// Written out here rather than taken from the code, so a slip in either shows.
constexpr std::string_view kExpectedScript =
    "pub fn init() {\n    let m = Mesh::new();\n    m.color(0.95, 0.45, 0.15);\n    let a = m.vertex(-0.5, 0.0, -0.5);\n"
    "    let b = m.vertex(0.5, 0.0, -0.5);\n    let c = m.vertex(0.0, 1.0, 0.5);\n    m.triangle(a, b, c);\n"
    "    let spin = spawn(m);\n    spin\n}\n\npub fn update(dt, spin) {\n    spin.yaw += 1.0 * dt;\n}\n";
constexpr std::string_view kExpectedTests =
    "// Tests: functions marked #[test]. Run them with the Tests button in the editor's bar,\n"
    "// the \u25b6 beside each one, or Run on save. This file is only compiled for tests.\n\n#[test]\nfn it_turns() {\n"
    "    let spin = crate::init();\n    let before = spin.yaw;\n    crate::update(0.5, spin);\n"
    "    assert!(spin.yaw > before, \"update should turn the actor\");\n}\n";

std::size_t characters(std::string_view utf8) {
    return std::size_t(std::ranges::count_if(utf8, [](char c) { return !base::is_utf8_continuation(c); }));
}

// Starts with one mod, home, on disk before the runner's first scan. It keeps the panel from being
// empty and gives the refusal test a name that is already in use.
struct DialogHarness : ModsPanelHarness {
    // The body inside init returns an empty block, so the mod loads without spawning anything.
    DialogHarness() : ModsPanelHarness(std::vector<std::pair<std::string, std::string>>{{"home/mod.rn", "pub fn init() { {} }\n"}}) {}

    // Opens a fresh form, fills it and presses Enter; the form's error afterwards, if it stays.
    std::optional<std::string> create(const editor::NewModForm& fields) {
        // Opening comes first because it fills new_form, which the next line dereferences. The
        // assignment then replaces the whole form, error included, so a refusal from an earlier
        // call can't be mistaken for this one's.
        editor.open_new_dialog(fields.experience);
        *editor.new_form = fields;
        // The dialog must have been drawn with these fields before Enter can act on them.
        frames();
        press(ImGuiKey_Enter);
        // An empty optional means the form closed, which is how success shows. A form that stays
        // gives its error text, and even an empty string there counts as not closed.
        return editor.new_form ? std::optional(editor.new_form->error) : std::nullopt;
    }
    std::string read(std::string_view rel) const { return base::read_file(mods() / rel).value_or("<none>"); }
};

// An empty name_space puts the mod straight in the mods folder; with one, plain("dup", "studio")
// stands for @studio/dup.
editor::NewModForm plain(std::string folder, std::string name_space = "") {
    editor::NewModForm form;
    form.folder_name = std::move(folder);
    form.name_space = std::move(name_space);
    return form;
}
// With the folder left empty, its name is derived from the title, so a title can also cause a
// folder name error.
editor::NewModForm experience(std::string title, std::string folder = "", std::string name_space = "") {
    editor::NewModForm form = plain(std::move(folder), std::move(name_space));
    form.title = std::move(title);
    form.experience = true;
    return form;
}

}  // namespace

TEST(NewModDialog, MakesAModReadyToRunAndTestAndOpensIt) {
    DialogHarness h;
    h.editor.open_new_dialog(false);
    h.frames();
    ASSERT_TRUE(h.shows("New mod"));
    EXPECT_TRUE(h.shows("None (your own folder)"));
    EXPECT_TRUE(h.shows("No account needed to make mods. To submit, sign in (Account & Sharing) and use a namespace you own."));
    // The folder name field has the keyboard: typing goes straight into it.
    h.frame({ui::gui::input::Text{"my_mod"}});
    // The form is read only after a further frame, once the typed text has gone through the field.
    h.frame();
    EXPECT_EQ(h.editor.new_form->folder_name, "my_mod");
    h.press(ImGuiKey_Enter);

    EXPECT_FALSE(h.editor.new_form);
    // The lengths pin the templates themselves, apart from the comparison of the written files
    // with the copies above.
    EXPECT_EQ(characters(editor::kNewModScript), 302u);
    EXPECT_EQ(characters(editor::kNewModTests), 346u);
    EXPECT_EQ(h.read("my_mod/mod.rn"), kExpectedScript);
    EXPECT_EQ(h.read("my_mod/tests.rn"), kExpectedTests);
    ASSERT_TRUE(h.editor.status);
    EXPECT_EQ(h.editor.status->text, "Made my_mod");
    EXPECT_FALSE(h.editor.status->is_error);
    EXPECT_TRUE(h.editor.shown);
    ASSERT_EQ(h.editor.tabs.size(), 1u);
    EXPECT_EQ(h.editor.tabs[h.editor.active].path, h.mods() / "my_mod/mod.rn");
    // Creating the mod clears the time of the last scan, so the runner doesn't wait for its usual
    // turn to find the new folder.
    EXPECT_FALSE(h.host.runner->last_scan) << "the runner rescans at its next update";
    h.host.frame();
    // Ages the editor's last look at the disk by a second, so recheck_disk in the next frame is
    // due again without the test having to sleep.
    h.editor.last_disk_check -= std::chrono::seconds(1);
    h.frames();
    EXPECT_FALSE(h.shows("New mod"));
    EXPECT_TRUE(h.shows("my_mod")) << "listed after the next mod update";

    // The new mod's own test passes as a mod maker runs it.
    ChildProcess run({MORVIC_EXECUTABLE, "test", "my_mod"}, {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}},
                     h.mods().string());
    // The wait is bounded, and the child's output is attached to the check so a failure can be
    // read from the log.
    const ChildResult result = run.wait(std::chrono::seconds(60));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // Status 0 alone would not show that a test ran; the name of the generated test in the output
    // does.
    EXPECT_NE(result.out.find("it_turns"), std::string::npos) << result.out;
}

TEST(NewModDialog, RefusesWhatItCannotMakeInTheFormsRedLine) {
    DialogHarness h;
    // A single-file mod takes the name too: taken.rn blocks a new folder called taken, though no
    // such folder exists.
    h.host.write_mod("taken.rn", "");
    // This name is in use only inside @studio, so the case that meets it has to give that
    // namespace.
    h.host.write_mod("@studio/dup/mod.rn", "");
    struct Case {
        editor::NewModForm form;
        std::string error;
    };
    const std::string bad_namespace = "A namespace is lowercase letters, digits and single hyphens.";
    const std::string bad_folder = "The folder name can use letters, numbers, _ and -.";
    // The namespace cases use the valid folder x, so the error can only come from the namespace.
    // Titles fail through the folder derived from them: "My game!" keeps its exclamation mark and
    // "   " leaves nothing. A typed capital is refused for an experience, as with Shout, while a
    // plain mod may have one.
    const Case cases[] = {
        {plain("x", "-studio"), bad_namespace},
        {plain("x", "studio-"), bad_namespace},
        {plain("x", "a--b"), bad_namespace},
        {plain("x", "Studio"), bad_namespace},
        {plain("x", std::string(33, 'a')), bad_namespace},
        {plain("x", "../up"), bad_namespace},
        {plain("x", "morvic"), "@morvic is reserved for built-in mods."},
        {experience("Home", "x", "morvic"), "@morvic is reserved for built-in mods."},
        {plain("my mod"), bad_folder},
        {plain(""), bad_folder},
        {plain("../escape"), bad_folder},
        {plain("a/b"), bad_folder},
        {plain("caf\xc3\xa9"), bad_folder},
        {plain("bad\xff"), bad_folder},
        {experience("My game!"), bad_folder},
        {experience("   "), bad_folder},
        {plain("taken"), "taken already exists."},
        {plain("dup", "studio"), "@studio/dup already exists."},
        {experience("Game", "home"), "home already exists."},
        {experience("Shout", "Shout"), "Couldn't make Shout."},
    };
    for (const Case& c : cases) {
        // A form that closed gives an empty optional, which equals no string, so a case that is
        // wrongly accepted fails here.
        EXPECT_EQ(h.create(c.form), c.error) << c.form.folder_name << " in " << c.form.name_space;
        // The frame for the key's release has already drawn the form again, so the message can be
        // looked up without another one.
        EXPECT_TRUE(h.shows(c.error));
    }
    // Nothing was made anywhere, inside the mods folder or above it.
    EXPECT_FALSE(std::filesystem::exists(h.mods() / "@morvic"));
    // The namespace cases all asked for x; finding it here would mean the namespace had been
    // dropped and the mod made without it.
    EXPECT_FALSE(std::filesystem::exists(h.mods() / "x"));
    // This is where ../escape would land if it were joined to the mods folder unchecked.
    EXPECT_FALSE(std::filesystem::exists(h.host.root / "escape"));
    EXPECT_FALSE(std::filesystem::exists(h.host.root / "up"));

    // A namespace folder that links out of the mods folder gets nothing written through it.
    std::filesystem::create_directories(h.host.root / "elsewhere");
    // The name link passes the namespace rule, so the refusal has to come from where the folder
    // really leads.
    std::filesystem::create_directory_symlink(h.host.root / "elsewhere", h.mods() / "@link");
    for (const bool as_experience : {false, true}) {
        editor::NewModForm form = plain("x", "link");
        // The experience has no title here, and the answer is still the one about the namespace
        // folder.
        form.experience = as_experience;
        EXPECT_EQ(h.create(form), "Couldn't make @link/x: the namespace folder leads out of the mods folder");
    }
    // The error text alone would not prove that nothing was written before the refusal.
    EXPECT_TRUE(std::filesystem::is_empty(h.host.root / "elsewhere"));

    // A mods folder that is a file: the system's reason, and the form stays.
    std::filesystem::remove_all(h.mods());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the form is tried.
    std::ofstream(h.mods()) << "x";
    const std::optional<std::string> error = h.create(plain("fine"));
    ASSERT_TRUE(error);
    // Only the start is compared, because the rest is the system's own wording and differs between
    // platforms.
    EXPECT_TRUE(error->starts_with("Couldn't make fine: ")) << *error;
}

TEST(NewModDialog, DerivesFoldersFromTitlesAndKeepsTypedCapitals) {
    DialogHarness h;
    EXPECT_EQ(h.create(plain("My_Mod")), std::nullopt);
    EXPECT_EQ(h.read("My_Mod/mod.rn"), kExpectedScript);
    // Spaces around both fields are trimmed before the names are checked and used, and the missing
    // @studio folder is made on the way.
    EXPECT_EQ(h.create(plain(" spaced ", " studio ")), std::nullopt);
    EXPECT_EQ(h.read("@studio/spaced/tests.rn"), kExpectedTests);
    EXPECT_EQ(h.editor.status->text, "Made @studio/spaced");

    // An experience from a two-word title, switched to at the next mod update.
    EXPECT_EQ(h.create(experience("  Space Race ")), std::nullopt);
    EXPECT_NE(h.read("space_race/morvic.md").find("title: Space Race"), std::string::npos);
    EXPECT_EQ(h.editor.tabs[h.editor.active].path, h.mods() / "space_race/mod.rn");
    // Creating only leaves a request in the world; the experience changes when the next host frame
    // acts on it.
    EXPECT_EQ(h.host.world.open_experience_request, "space_race");
    h.host.frame();
    EXPECT_EQ(h.host.world.experience_name, "space_race");
    ASSERT_TRUE(h.host.runner->settings);
    // The switch is also recorded in the runner's settings, not just in the world.
    EXPECT_EQ(h.host.runner->settings->experience, "space_race");
}

TEST(NewModDialog, TheNewExperienceDialogTakesTheTitleAsItOpens) {
    DialogHarness h;
    h.editor.open_new_dialog(true);
    h.frames();
    ASSERT_TRUE(h.shows("New experience"));
    // Typed at once, the title lands in its field and names the folder.
    h.frame({ui::gui::input::Text{"Space Race"}});
    h.frame();
    EXPECT_EQ(h.editor.new_form->title, "Space Race");
    // The folder field stays empty while typing, since the name is derived from the title when the
    // experience is made.
    EXPECT_EQ(h.editor.new_form->folder_name, "");
    h.press(ImGuiKey_Enter);
    EXPECT_FALSE(h.editor.new_form);
    EXPECT_NE(h.read("space_race/morvic.md").find("title: Space Race"), std::string::npos);

    // The title's claim on the keyboard leaves the namespace list open to pick from.
    h.host.write_mod("@local/a.rn", "");
    h.editor.open_new_dialog(true);
    h.frames();
    // The list is labelled with its current choice, so this click opens it and the one on @local
    // picks from it.
    h.click("None (your own folder)");
    h.frames();
    h.click("@local");
    h.frames();
    EXPECT_EQ(h.editor.new_form->name_space, "local");
    // The earlier title is gone, as each opening starts from a blank form.
    EXPECT_EQ(h.editor.new_form->title, "");
}

TEST(NewModDialog, NamespaceListAndWhatItSaysAboutSubmitting) {
    DialogHarness h;
    h.host.write_mod("@local/a.rn", "");
    std::filesystem::create_directories(h.mods() / "@bad\xff");
    h.host.write_mod("@notafolder", "");
    // The folder with an invalid UTF-8 name and the plain file starting with @ are both left out,
    // and the name comes back without its @.
    EXPECT_EQ(editor::local_namespaces(h.mods()), (std::vector<std::string>{"local"}));
    EXPECT_TRUE(editor::local_namespaces(h.mods() / "missing").empty());

    // The account and its namespaces are set by hand, so no sign-in request is needed.
    h.editor.cloud.account = protocol::Account{"id-ana", "ana"};
    h.editor.cloud.namespaces = {"ana", "local"};
    h.editor.open_new_dialog(false);
    h.frames();
    EXPECT_TRUE(h.shows("Signed in as ana. To submit, pick a namespace you own (@ana is yours)."));
    EXPECT_FALSE(h.shows("Sign in or create an account"));
    // local is among the account's namespaces, which is what turns the hint into "you can submit
    // this".
    h.editor.new_form->name_space = "local";
    h.frames();
    EXPECT_TRUE(h.shows("@local"));
    EXPECT_TRUE(h.shows("Signed in as ana: you can submit this."));

    // A new namespace is typed in; the folder name is filled in before the field takes the keyboard.
    h.press(ImGuiKey_Escape);
    h.editor.open_new_dialog(false);
    h.editor.new_form->folder_name = "first";
    h.editor.new_form->namespace_is_new = true;
    h.frames();
    EXPECT_TRUE(h.shows("New namespace\u2026"));
    EXPECT_TRUE(h.shows("Claim it on the server too, to submit into it"));
    // fresh is not in the account's list, so the hint asks for a claim.
    h.editor.new_form->name_space = "fresh";
    h.frames();
    EXPECT_TRUE(h.shows("Submitting needs a namespace you own: claim this one, or pick one marked yours."));
    ApiServer api;
    // The reply is queued and the address set before Enter, because making the mod sends the
    // claim. The claim option itself is left as the form opened with it.
    api.reply_next({200, {}, R"(["ana","local","fresh"])"});
    h.editor.cloud.server = api.url();
    h.press(ImGuiKey_Enter);
    EXPECT_FALSE(h.editor.new_form) << h.editor.new_form->error;
    // The mod's files are on disk before the test waits for the server's answer.
    EXPECT_EQ(h.read("@fresh/first/mod.rn"), kExpectedScript);
    // The claim goes to the server, whose answer becomes the account's list.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The claim runs as a job whose result is taken in by poll. The deadline turns a hung request
    // into failed checks instead of an endless loop.
    while (h.editor.cloud.job && std::chrono::steady_clock::now() < give_up) {
        h.editor.cloud.poll(h.mods());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(api.requests()[0].path, "/api/v1/namespaces");
    EXPECT_EQ(api.requests()[0].body, R"({"name":"fresh"})");
    // The list is the reply's, in the reply's order, with the claimed name included.
    EXPECT_EQ(h.editor.cloud.namespaces, (std::vector<std::string>{"ana", "local", "fresh"}));
    EXPECT_EQ(h.editor.cloud.status, "Namespace claimed");

    // Signed out: the sign-in button opens the account window.
    h.editor.cloud.account.reset();
    h.editor.open_new_dialog(true);
    h.frames();
    EXPECT_TRUE(h.shows("New experience"));
    h.click("Sign in or create an account");
    EXPECT_TRUE(h.editor.cloud.account_open);
}

TEST(NewModDialog, EscapeCloseAndAClickOutsideCancelAndForgetTheFields) {
    DialogHarness h;
    // An ASSERT inside the lambda leaves only the lambda, so the test itself would go on after a
    // failure here.
    const auto half_filled = [&] {
        h.editor.open_new_dialog(false);
        h.editor.new_form->folder_name = "half";
        h.frames();
        ASSERT_TRUE(h.shows("New mod"));
    };
    half_filled();
    h.press(ImGuiKey_Escape);
    EXPECT_FALSE(h.editor.new_form);

    half_filled();
    // The point is in the window's top left corner, away from the dialog.
    h.click_at(2, 2);
    EXPECT_FALSE(h.editor.new_form);

    half_filled();
    h.click("Close");
    EXPECT_FALSE(h.editor.new_form);

    half_filled();
    h.click("Cancel");
    EXPECT_FALSE(h.editor.new_form);
    // The lookup reads the last frame's tree, so new frames are drawn before checking that the
    // dialog is gone.
    h.frames();
    EXPECT_FALSE(h.shows("New mod"));
    EXPECT_FALSE(std::filesystem::exists(h.mods() / "half"));

    // Opening again shows that "half" was dropped with the form and not kept for next time.
    h.editor.open_new_dialog(false);
    EXPECT_EQ(h.editor.new_form->folder_name, "");
}

TEST(NewModDialog, SigningInFromItSetsTheFormAsideUntilTheAccountWindowCloses) {
    DialogHarness h;
    h.editor.open_new_dialog(false);
    h.editor.new_form->folder_name = "half";
    h.frames();
    h.click("Sign in or create an account");
    EXPECT_TRUE(h.editor.cloud.account_open);
    // While account_open is set the dialog isn't drawn, but new_form keeps its value, so what was
    // typed survives.
    h.frames();
    EXPECT_FALSE(h.shows("New mod"));
    ASSERT_TRUE(h.editor.new_form);
    // Clearing the flag stands in for closing the account window, which this harness doesn't draw.
    h.editor.cloud.account_open = false;
    h.frames();
    EXPECT_TRUE(h.shows("New mod"));
    EXPECT_EQ(h.editor.new_form->folder_name, "half");
}
