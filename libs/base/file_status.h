#pragma once
// Reading a file together with its status, for callers that keep what they read and tell by
// the status whether the file changed since, without asking the system for it twice. Kept
// apart from files.h, which most of the code includes, as only a few callers need the status.
#include <sys/stat.h>

#include <cstddef>
#include <limits>
#include <string>

#include "base/result.h"

namespace base {

// As read_file, for a path in the system's bytes; `status` receives the status of the file it
// opened, whatever kind of file that is, or zeros when none was opened.
Result<std::string> read_file_with_status(const char* path, struct stat& status,
                                          std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace base
