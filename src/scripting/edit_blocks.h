#pragma once
// Edit blocks: the plain-text notation in which a reply proposes changes to a mod's files.
// A block opens with a line of seven '<' and a kind word (FILE, FIND or DELETE) with a path,
// a FIND block splits its lines to find from their replacement at a line of seven '=', and a
// line of seven '>' closes the block. Lines outside blocks are prose and are ignored.
#include <string>
#include <string_view>
#include <vector>

namespace scripting {

struct EditBlock {
    enum class Kind { File, Find, Delete };
    Kind kind = Kind::File;
    std::string path;
    std::string text;     // FILE: the whole new content
    std::string find;     // FIND: the lines to look for
    std::string replace;  // FIND: the lines to put in their place
};

// One find/replace edit, read without kind words or paths.
struct FindReplace {
    std::string find;
    std::string replace;
};

// Complete blocks in the order of their closing markers; a block without a path gets
// `default_path`. Blocks that can't be used are dropped without a trace.
std::vector<EditBlock> parse_edit_blocks(std::string_view text, std::string_view default_path);

// Every opening marker opens an edit, whatever follows it; edits without a separator are dropped.
std::vector<FindReplace> parse_find_replace(std::string_view text);

}  // namespace scripting
