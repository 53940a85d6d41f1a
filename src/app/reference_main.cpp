// The build step that writes the script reference into the mod author's guide:
// `morvic_reference <mods/README.md>` replaces the file's "## Reference" section with the one
// made from the registered modules, keeping the hand-written rest.
#include <fmt/format.h>

#include <cstdio>

#include "base/files.h"
#include "base/text.h"
#include "scripting/reference_markdown.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: morvic_reference <mods/README.md>\n");
        return 2;
    }
    const std::filesystem::path path = base::path_from_utf8(argv[1]);
    const base::Result<std::string> readme = base::read_file(path);
    if (!readme) {
        fmt::print(stderr, "reading {}: {}\n", argv[1], readme.error());
        return 1;
    }
    const base::Result<std::string> section = scripting::script_reference();
    if (!section) {
        fmt::print(stderr, "building the script context: {}\n", section.error());
        return 1;
    }
    if (const base::Status written = base::write_file_atomic(path, scripting::with_reference(*readme, *section)); !written) {
        fmt::print(stderr, "writing {}: {}\n", argv[1], written.error());
        return 1;
    }
    return 0;
}
