// rune: the engine's developer command line.
//   rune check FILE...   parse each file and print its diagnostics; exit 1 on any error
#include <cstdio>
#include <fmt/format.h>
#include <string_view>

#include "base/files.h"
#include "rune/diagnostics.h"
#include "rune/parser.h"
#include "rune/render_diagnostics.h"
#include "rune/source.h"

namespace {

constexpr std::string_view kUsage = "usage: rune check FILE...\n";

int check(int count, char** files) {
    rune::Sources sources;
    rune::Diagnostics diagnostics;
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path path(files[i]);
        auto text = base::read_file(path);
        if (!text) {
            fmt::print(stderr, "error: Could not read `{}`\n", files[i]);
            failed = true;
            continue;
        }
        const rune::SourceId id = sources.add(rune::Source(base::path_to_utf8(path), std::move(*text), path));
        rune::parse_file(sources, id, diagnostics);
    }
    fmt::print("{}", rune::render_diagnostics(diagnostics, sources));
    return failed || diagnostics.has_errors() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "check" && argc > 2) return check(argc - 2, argv + 2);
    fmt::print(stderr, "{}", kUsage);
    return 2;
}
