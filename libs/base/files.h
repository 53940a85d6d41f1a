#pragma once
// File access used across the libraries. Writes are atomic: the content goes to a
// temporary sibling that is renamed over the target, so a crash never leaves half a file.
// No writer follows a symbolic link at the file it writes: a link planted there is replaced
// (atomic writes) or refused, never written through.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// An open file for reading, when `path` names a regular file (after links); else the system's
// reason, "Is a directory" or "not a regular file". A FIFO or device never blocks the caller.
Result<std::FILE*> open_regular_file(const std::filesystem::path& path);

// The whole file as bytes, or the system's reason when it can't be opened or read (such as
// "No such file or directory"), for messages that name the file themselves. Only a regular
// file is read (see open_regular_file); one over `max_bytes` fails with "larger than the N
// byte limit" before it is read.
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// As read_file, but a symbolic link at `path` itself is refused ("Too many levels of symbolic
// links"), not followed, for files that a planted link must not stand in for. Links among the
// folders above it are still followed.
Result<std::string> read_file_not_followed(const std::filesystem::path& path,
                                           std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// Writes `content` to a new temporary sibling, then renames it over `path`, which replaces a
// link standing there. The error names the path and the system's reason.
Status write_file_atomic(const std::filesystem::path& path, std::string_view content);

// Writes `content` straight over `path`, for the few files that are meant to be plain writes. A
// failure can leave the file half written; the error names the path and the system's reason.
// A link at `path` is refused ("Too many levels of symbolic links"), and so is anything but a
// regular file ("Is a directory", "not a regular file"), which is left as it was.
Status write_file_direct(const std::filesystem::path& path, std::string_view content);

// Creates `path` and writes `content` into it, failing when anything is already there, so a
// file that appears between a caller's check and the write is never overwritten. A write that
// fails after the creation removes the new file again.
Status write_file_new(const std::filesystem::path& path, std::string_view content);

// Creates the parent folders of `path` and then writes it atomically.
Status write_file_creating_folders(const std::filesystem::path& path, std::string_view content);

// Whether a symbolic link stands anywhere on the way from `root` (itself not judged) down to
// `root / relative`, the last component included, for writes that must stay where the path
// says. Components that don't exist yet are no links.
bool passes_through_link(const std::filesystem::path& root, const std::filesystem::path& relative);

// The system's reason alone in an error of the writers above for `path` ("Not a directory"),
// for messages that name what they wrote in their own words.
std::string write_error_reason(std::string_view error, const std::filesystem::path& path);

// A path's text as UTF-8 (file names on this platform are bytes; invalid bytes are replaced).
std::string path_to_utf8(const std::filesystem::path& path);
// The path a UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace base
