// The frame's exchange of the shell flags with the World around the mod update, with a
// built-in mod that changes them: the script's value lands before the GUI frame, and what the
// user does in that GUI frame is what the next update reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell_flags.h"
#include "mod_host.h"

using app::EditorChange;
using app::ShellFlags;
using testing::Contains;

TEST(ShellFlags, AUserReopeningTheEditorAfterAScriptClosedItIsNotUndone) {
    ModHost host;
    host.write_mod("@morvic/home/mod.rn",
                   "pub fn update() { println!(\"editor {}\", app::editor()); }\n"
                   "pub fn on_close() { app::show_editor(false); app::show_log(true); }\n");
    host.start();
    ShellFlags shell{.editor_shown = true, .touch_mode = true};
    const auto frame = [&] {
        app::give_flags(host.world, shell);
        host.frame();
        return app::take_flags_back(host.world, shell);
    };
    EXPECT_EQ(frame(), EditorChange::None);
    EXPECT_THAT(host.logged(), Contains("[@morvic/home] editor true"));
    EXPECT_TRUE(host.world.app_flags.touch_screen);

    host.world.events.emplace_back("close", rune::Value());
    EXPECT_EQ(frame(), EditorChange::Closed);
    EXPECT_FALSE(shell.editor_shown);
    EXPECT_TRUE(shell.log_shown);

    shell.editor_shown = true;  // the user opens it again in that frame's GUI pass
    EXPECT_EQ(frame(), EditorChange::None);
    EXPECT_THAT(host.logged(), Contains("[@morvic/home] editor true"));
    EXPECT_TRUE(shell.editor_shown);

    // The touch mode is the shell's own: a World that says otherwise is not read back.
    host.world.app_flags.touch_screen = false;
    EXPECT_TRUE(app::take_flags_back(host.world, shell) == EditorChange::None && shell.touch_mode);
}
