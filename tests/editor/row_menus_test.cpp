// The file tree's row menus and the dialogs' close button, in headless GUI frames over a real
// mods folder and mod runner.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "editor/editor.h"
#include "editor/row_menus.h"
#include "gui_frame_harness.h"
#include "mod_host.h"

namespace fs = std::filesystem;

namespace {

// Clicks entries of the row menus and follows each request to its effect. A menu entry does no
// work itself: it fills toggle or remove in RowRequests, and carry_out then applies that to the
// editor, the world and the mod runner. A toggle reaches the runner at once, while a removal only
// puts a ConfirmDelete into editor.confirm. Before each test the fixture writes one folder mod and
// one single-file mod and starts the host, and host is declared before editor because the editor
// is built from its root. The close button is tested apart, with just a frame harness.
struct RowMenus : ::testing::Test {
    ModHost host;
    GuiFrameHarness h;
    editor::Editor editor{host.root / "mods"};
    editor::RowRequests requests;

    void SetUp() override {
        host.write_mod("racer/mod.rn", "pub fn init() { #{} }\n");
        host.write_mod("solo.rn", "pub fn init() { #{} }\n");
        host.start();
        host.frame();
    }
    // Reads the folders afresh on each call. A missing name records a failure and yields an empty
    // entry, so the end iterator is never dereferenced.
    editor::ModListEntry row(std::string_view name) {
        const auto rows = editor::read_mod_folders(*host.runner);
        const auto it = std::ranges::find(rows, name, &editor::ModListEntry::name);
        EXPECT_NE(it, rows.end()) << name;
        return it == rows.end() ? editor::ModListEntry{} : *it;
    }
    // Opens the menu in the first frame and keeps drawing it while it stays open.
    std::function<void()> menu(std::function<void()> entries) {
        // The flag lives in the closure, so OpenPopup runs on its first call alone. Asking again
        // in later frames would reopen a menu that a click had just closed.
        return [this, entries, opened = false]() mutable {
            if (!std::exchange(opened, true)) ImGui::OpenPopup("row_menu");
            if (ImGui::BeginPopup("row_menu")) {
                entries();
                ImGui::EndPopup();
            }
        };
    }
    void pick(std::function<void()> entries, std::string_view entry) {
        const auto body = menu(std::move(entries));
        // The popup opens in the first of these frames, so the entry is on screen before the click
        // looks for it by its label.
        h.frame(body);
        h.frame(body);
        h.click(body, entry);
    }
};

TEST_F(RowMenus, TurnOffGoesThroughTheModRunnerAndRelistsTheMods) {
    const editor::ModListEntry racer = row("racer");
    // The menu's wording follows this flag: a mod that is on offers "Turn off", and the same menu
    // offers "Turn on" once the flag is false.
    ASSERT_TRUE(racer.on);
    pick([&] { editor::mod_menu(racer, requests); }, "Turn off");
    ASSERT_EQ(requests.toggle, (editor::ModToggle{"racer", false}));
    EXPECT_FALSE(requests.remove);

    // Marks the disk as checked just now, so a re-check would not fall due through elapsed time.
    // The relisting below therefore has to come from carry_out making it due.
    editor.last_disk_check = editor::Clock::now();
    editor::carry_out(requests, editor, host.world, *host.runner);
    EXPECT_FALSE(host.runner->is_active("racer"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(editor.confirm));
    // The next frame's disk re-check is due at once and shows the mod switched off.
    editor.recheck_disk(*host.runner, editor::Clock::now());
    // Looks in the editor's own list and not through row(), which reads the folders itself and
    // would find the change even if the editor had not relisted.
    const auto listed = std::ranges::find(editor.mods_list, "racer", &editor::ModListEntry::name);
    ASSERT_NE(listed, editor.mods_list.end());
    EXPECT_FALSE(listed->on);

    // Clears the first pick's toggle, so the next expectation can be met only by the second pick.
    requests = {};
    pick([&] { editor::mod_menu(*listed, requests); }, "Turn on");
    EXPECT_EQ(requests.toggle, (editor::ModToggle{"racer", true}));
}

TEST_F(RowMenus, DeleteEntriesOnlyOpenTheConfirmation) {
    const fs::path mods = host.root / "mods";
    host.write_mod("racer/parts/wheel.rn", "1\n");
    struct Case {
        std::function<void()> entries;
        std::string_view entry;
        fs::path path;
    };
    const editor::ModListEntry racer = row("racer"), solo = row("solo");
    // The third member tells the two kinds apart: a list of children, even an empty one, for the
    // folder and nullopt for the file.
    const editor::DirEntry folder{mods / "racer/parts", "parts", std::vector<editor::DirEntry>{}};
    const editor::DirEntry file{mods / "racer/parts/wheel.rn", "wheel.rn", std::nullopt};
    const Case cases[] = {
        {[&] { editor::mod_menu(racer, requests); }, "Delete mod", mods / "racer"},
        // A single-file mod is its file, never the mods folder it sits in.
        {[&] { editor::mod_menu(solo, requests); }, "Delete mod", mods / "solo.rn"},
        {[&] { editor::folder_menu(folder, requests); }, "Delete folder", mods / "racer/parts"},
        {[&] { editor::file_menu(file, requests); }, "Delete", mods / "racer/parts/wheel.rn"},
    };
    for (const Case& c : cases) {
        requests = {};
        // Drops the confirmation left by the previous case, which would otherwise satisfy the
        // check below even if carry_out had done nothing.
        editor.confirm = std::monostate{};
        pick(c.entries, c.entry);
        ASSERT_EQ(requests.remove, c.path) << c.entry;
        EXPECT_FALSE(requests.toggle);
        editor::carry_out(requests, editor, host.world, *host.runner);
        ASSERT_TRUE(std::holds_alternative<editor::ConfirmDelete>(editor.confirm)) << c.entry;
        EXPECT_EQ(std::get<editor::ConfirmDelete>(editor.confirm).path, c.path);
        // The path is still on disk after carry_out, so the deletion itself waits for the dialog.
        EXPECT_TRUE(fs::exists(c.path)) << c.entry;
    }
}

TEST(CloseButton, IsASquareOfTheButtonHeightThatOnlySetsItsFlag) {
    GuiFrameHarness h;
    bool close = false;
    float side = 0;
    const auto body = [&] {
        // Read inside the body, where a GUI context is current, and kept for the comparison after
        // the frame.
        side = ui::gui::GuiContext::current().style().interaction_height;
        editor::close_button(close);
    };
    h.frame(body);
    const ui::gui::AccessNode& node = h.node("Close");
    ASSERT_TRUE(node.bounds);
    // Bounds hold left, top, right and bottom, so these two differences are the width and the
    // height.
    EXPECT_FLOAT_EQ((*node.bounds)[2] - (*node.bounds)[0], side);
    EXPECT_FLOAT_EQ((*node.bounds)[3] - (*node.bounds)[1], side);
    EXPECT_FALSE(close);
    h.click(body, "Close");
    EXPECT_TRUE(close);
    // Draws once more without a click: the button leaves a set flag alone, so clearing it is up to
    // the caller.
    h.frame(body);
    EXPECT_TRUE(close) << "never cleared here";
}

}  // namespace
