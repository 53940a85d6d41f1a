/*
 * Reads script files under a size limit and lets through only valid UTF-8, so the text can be
 * decoded later without another check.
 */
#include "mod_runtime/file_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/files.h"
#include "base/text.h"

namespace mod_runtime {

base::Result<std::string> utf8_text(std::string bytes) {
    if (!base::is_valid_utf8(bytes)) return base::fail("stream did not contain valid UTF-8");
    return bytes;
}

base::Result<std::string> read_text(const std::filesystem::path& path) {
    return utf8_text(TRY(base::read_file(path, kMaxSourceBytes)));
}

bool is_existing_file(const std::filesystem::path& path) {
    // The error_code overload makes a failed lookup count as false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace mod_runtime
