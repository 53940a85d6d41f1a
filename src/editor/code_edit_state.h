#pragma once
// The code editor's state that lives in the editor for its whole life: the extra cursors of
// the multi-cursor model, the scroll request the code view serves, and the find bar's fields.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace editor {

struct FindState {
    std::string query;
    std::string replacement;
    bool match_case = false;
    bool whole_words = false;
    bool replace_shown = false;
    bool focus_request = false;
    bool field_focused = false;  // a field of the find bar holds the keyboard focus
};

struct ScrollRequest {
    bool set = false;
    std::uint64_t position = 0;  // byte offset to bring into view
};

struct CodeEditState {
    ScrollRequest scroll_request;
    // (anchor, head) byte offsets; the primary cursor lives in the text edit itself.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extra_cursors;
    std::optional<FindState> find;
    std::uint64_t owner = 0;  // the text edit the extra cursors belong to

    // Opens the find bar (keeping an open one's fields) and asks for its focus.
    void open_find(bool with_replace, const std::optional<std::string>& initial_query);
};

}  // namespace editor
