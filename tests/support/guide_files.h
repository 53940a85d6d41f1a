#pragma once
// The files a guide spells out whole: each fenced code block that follows a line holding only
// the file's name as bold code (**`cube/mod.rn`**), so that a test can copy them out of the
// guide as a reader would.
#include <map>
#include <string>
#include <string_view>

#include "base/files.h"
#include "temp_folder.h"

// The named files of `guide`, by name; a name given twice keeps its last block.
inline std::map<std::string, std::string> guide_files(std::string_view guide) {
    std::map<std::string, std::string> files;
    std::string name, block;
    bool in_block = false, named = false;
    for (std::size_t start = 0; start < guide.size();) {
        std::size_t end = guide.find('\n', start);
        if (end == std::string_view::npos) end = guide.size();
        const std::string_view line = guide.substr(start, end - start);
        start = end + 1;
        if (in_block) {
            if (line.starts_with("```")) {
                if (named) files[name] = block;
                in_block = named = false;
            } else {
                block.append(line).push_back('\n');
            }
        } else if (line.starts_with("```")) {
            in_block = true;
            block.clear();
        } else if (line.size() > 6 && line.starts_with("**`") && line.ends_with("`**")) {
            name = std::string(line.substr(3, line.size() - 6));
            named = true;
        } else if (!line.empty()) {
            named = false;  // a name stands right above its block, blank lines apart
        }
    }
    return files;
}

// Writes the guide's named files under `folder` of `into`, only those of `mod` (the names that
// start with it and a slash) when one is given; the names they were written under.
inline std::map<std::string, std::string> write_guide_files(const TempFolder& into, std::string_view folder,
                                                            std::string_view mod = {}) {
    const auto guide = base::read_file(MORVIC_MODS "/README.md");
    if (!guide) return {};
    std::map<std::string, std::string> files = guide_files(*guide);
    if (!mod.empty())
        std::erase_if(files, [&](const auto& file) { return !file.first.starts_with(std::string(mod) + "/"); });
    for (const auto& [name, text] : files) into.write(std::string(folder) + "/" + name, text);
    return files;
}
