// The editor's mods tree and the new mod dialog in a real headless run, compared with a
// reference image: a top-level mod, the open namespace of the active file, a mod switched off
// in this experience, and the dialog a built-in mod asked for.
#include <gtest/gtest.h>

#include "app_runs.h"

TEST(ModsTreeRun, TreeWithANamespaceAnOffModAndTheNewModDialog) {
    TempFolder data;
    write_home(data);
    data.write("mods/shapes/mod.rn", "pub fn init() { {} }\n");
    data.write("mods/Notes/mod.rn", "pub fn init() { {} }\n");
    data.write("mods/@n/racer/mod.rn", "pub fn init() { {} }\n");
    data.write("mods/@n/racer/tracks/oval.rn", "pub fn oval() {}\n");
    data.write("mods/@n/track.rn", "pub fn init() { {} }\n");
    data.write("mods/readme.txt", "hello\n");
    data.write("mods/@morvic/opener/mod.rn", "pub fn init() {\n    app::show_new(false);\n    {}\n}\n");
    data.write("saves/experiences/@morvic~home.txt", "off = Notes\n");
    // The active tab unfolds its namespace and mod.
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = @n/racer/tracks/oval.rn\nactive = 0\n");
    expect_screen(data, "editor-mods-tree",
                  {{"MORVIC_EDITOR", "1"}, {"MORVIC_WINDOW", "1280x720"}, {"MORVIC_SCREENSHOT_AT", "20"}});
}
