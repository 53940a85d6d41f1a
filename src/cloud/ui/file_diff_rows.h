#pragma once
// The file list of a comparison with the server: a row per new, changed and removed file
// with its inline diff behind "Diff", the unchanged files behind a toggle, and the pieces the
// rows are made of. Drawn every frame; each open row's diff is kept until its inputs change.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cloud/publish/file_changes.h"
#include "cloud/publish/inline_diff.h"
#include "cloud/publish/local_mod.h"
#include "ui/gui/style.h"

namespace cloud::ui {

inline constexpr std::size_t kRowDiffContext = 2, kRowDiffEntries = 160;

// One open row's diff and what it was made from.
struct RowDiff {
    std::string server_text;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    std::optional<publish::InlineDiff> diff;  // none: the local file is not UTF-8 text
};
using RowDiffs = std::map<std::string, RowDiff, std::less<>>;

// What the list reads this frame, and the two requests its rows hand back.
struct FileDiffList {
    const publish::FileChanges& changes;
    const publish::LocalMod& mod;
    const std::set<std::string>& expanded;
    bool& unchanged_open;
    bool may_leave_out = false;
    const std::map<std::string, std::string>* server_texts = nullptr;  // none until they arrive
    bool fetching = false;
    RowDiffs& diffs;
    std::optional<std::string> flip_request{};       // a path whose diff is to open or close
    std::optional<std::string> leave_out_request{};  // a path's first component to leave out
};

// 14-point monospace text in `color`, on one line; it senses nothing.
void mono_label(std::string_view text, ::ui::gui::Color32 color);

// A file row's header: mark, path, label, "Diff"/"Hide" and "Leave out".
void file_row_header(FileDiffList& list, std::string_view mark, ::ui::gui::Color32 color, const std::string& path,
                     std::string_view label, bool expandable, bool expanded, bool leave_out);
// "Loading server file for diff…", with a spinner while the fetch runs.
void diff_loading_row(bool fetching);
// The diff's lines; "···" for a gap, "… (truncated)" after a cut list.
void diff_lines(const publish::InlineDiff& diff);
// The scroll area "file-diff" of one path, at most 180 points high, holding its lines.
void diff_scroll_area(const std::string& path, const publish::InlineDiff& diff);

void file_diff_row(FileDiffList& list, std::string_view mark, std::string_view label, const std::string& path,
                   ::ui::gui::Color32 color, bool may_leave_out, bool expandable);
void file_diff_list(FileDiffList& list);

// The diff of a row against its server text, made again only when that text, the local
// file's size or time, or nothing kept yet says so. None when the local file is not text.
const std::optional<publish::InlineDiff>& row_diff(RowDiffs& diffs, const publish::LocalMod& mod, const std::string& path,
                                                   bool removed, std::string_view server_text);

}  // namespace cloud::ui
