#pragma once
// The process-wide application log. Every line goes to the console, to morvic.log (problem
// lines prefixed "ERROR "; 16 MiB a run at most, the last line saying so) and to a ring of
// recent lines for the log overlay; problems are also kept per tag until their source reports
// success again. Any thread may log.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace sys {

struct LogLine {
    bool is_error = false;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

struct Problem {
    std::string tag;
    std::string message;
    bool operator==(const Problem&) const = default;
};

inline constexpr size_t kRecentLogLines = 200;

// Empties the file at `path` (creating it when missing) and writes every later line to it, until
// another is opened; a link at `path` is not followed, and anything but a regular file is left
// as it was. On failure ("Could not write <path>: <reason>") lines go to the console and the
// ring only. Whether another app runs on the same data folder is for the caller to find out
// first (sys::InstanceLock), so that this never cuts a running app's log.
base::Status open_log_file(const std::filesystem::path& path);

void log_info(std::string_view text);

// A name (of a mod, an experience, a problem's tag) as log lines show it: control characters,
// line and paragraph separators, bidirectional overrides and marks, and the characters that
// draw as nothing (zero-width ones, U+00AD, U+FEFF) are escaped ("\n", "\u{1b}", "\u{200b}"),
// so a folder name can neither start a line of its own nor reorder what surrounds it.
// Ordinary names come back unchanged.
std::string log_name(std::string_view name);

// Logs "[tag] message" as problem lines and keeps the message as the tag's latest problem.
void log_problem(std::string_view tag, std::string_view message);
void clear_problem(std::string_view tag);
// The outcome of saving something the user will miss only later (settings, history): a
// failure becomes the tag's problem, a success clears it.
void log_outcome(std::string_view tag, const base::Status& status);

std::vector<Problem> problems();
// The same as problems().size(), without the copy: the mod update reads it every frame.
size_t problem_count();
std::vector<LogLine> recent_log_lines(size_t count);

}  // namespace sys
