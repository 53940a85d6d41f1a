#pragma once
// The saved state of a player's error report, as the project page shows it: the state's JSON
// indented with its keys sorted, or the text as stored when it is not one JSON value. The
// text comes from the server, so it is read once per report rather than every frame, and a
// state nested too deeply or too long to lay out is shown as stored.
#include <cstddef>
#include <string>
#include <string_view>

namespace editor {

inline constexpr std::size_t kReportStateMaxDepth = 64;
inline constexpr std::size_t kReportStateMaxBytes = 64 * 1024;
// What the view lays out at most; a longer text is cut there, at a character's start.
inline constexpr std::size_t kReportStateShownBytes = 256 * 1024;

// The pretty form (two spaces per level, object members in byte order of their keys), or the
// state unchanged: not JSON, text after the value, deeper than the depth limit or longer than
// the size limit.
std::string report_state_text(std::string_view state);

// A selectable label in the small text style. `report` names the report whose state this is:
// the shown text is made and laid out once per report (and width and text size) and kept
// while the report is on screen.
void report_state_view(std::string_view report, std::string_view state);

}  // namespace editor
