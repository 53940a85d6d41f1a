#include "sys/data_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#include "base/files.h"
#include "sys/log.h"
#include "sys/rename.h"

namespace sys {

namespace fs = std::filesystem;

namespace {

// The links already said to lead out, so that each is said once however often it is met.
struct RefusedLinks {
    std::mutex mutex;
    std::set<fs::path> said;
};

RefusedLinks& refused_links() {
    static RefusedLinks links;
    return links;
}

bool lies_within(const fs::path& inner, const fs::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// What `link` leads to when that is out of the data folder `root` (canonical) or nowhere: the
// reason, else nothing.
std::optional<std::string> leads_out(const fs::path& link, const fs::path& root) {
    std::error_code error;
    const fs::path target = fs::canonical(link, error);
    if (error) return fmt::format("a link to {}, which leads nowhere", base::path_to_utf8(fs::read_symlink(link, error)));
    if (lies_within(target, root)) return std::nullopt;
    return fmt::format("a link to {}, out of the data folder {}", base::path_to_utf8(target), base::path_to_utf8(root));
}

void say_once(const fs::path& link, std::string_view reason) {
    RefusedLinks& links = refused_links();
    {
        std::lock_guard lock(links.mutex);
        if (!links.said.insert(link).second) return;
    }
    log_problem("data folder", fmt::format("{} is {}: nothing is written into it", base::path_to_utf8(link), reason));
}

}  // namespace

base::Status check_data_path(const fs::path& data_folder, const fs::path& file) {
    const fs::path data = data_folder.empty() ? fs::path(".") : data_folder;
    std::error_code error;
    const fs::path root = fs::canonical(data, error);
    if (error) return {};  // nothing below a data folder that isn't there yet can be a link
    const fs::path below = data_folder.empty() ? file.parent_path() : file.parent_path().lexically_relative(data_folder);
    fs::path at = data;
    for (const fs::path& part : below) {
        if (part.empty() || part == ".") continue;
        at /= part;
        const fs::file_status status = fs::symlink_status(at, error);
        if (error || !fs::exists(status)) return {};
        if (!fs::is_symlink(status)) continue;
        if (const std::optional<std::string> reason = leads_out(at, root)) {
            say_once(at, *reason);
            return base::fail(fmt::format("Could not write {}: {} is {}", base::path_to_utf8(file),
                                          base::path_to_utf8(at), *reason));
        }
    }
    return {};
}

base::Status write_data_file(const fs::path& data_folder, const fs::path& file, std::string_view content) {
    TRY_VOID(check_data_path(data_folder, file));
    std::error_code ignored;  // a folder that cannot be made fails the write, which says why
    fs::create_directories(file.parent_path(), ignored);
    return base::write_file_atomic(file, content);
}

std::optional<std::string> read_data_file(const fs::path& data_folder, const fs::path& file, std::size_t max_bytes) {
    base::Result<std::string> bytes = base::read_file_not_followed(file, max_bytes);
    if (bytes) return std::move(*bytes);
    // A folder standing at the name is no file that was damaged: it stays, and the writers
    // report that they can't replace it.
    if (bytes.error() != std::strerror(ENOENT) && bytes.error() != std::strerror(ENOTDIR) &&
        bytes.error() != std::strerror(EISDIR))
        set_aside_unread(data_folder, file, bytes.error());
    return std::nullopt;
}

void set_aside_unread(const fs::path& data_folder, const fs::path& file, std::string_view reason) {
    if (!check_data_path(data_folder, file)) return;
    const std::string shown = base::path_to_utf8(file);
    const base::Result<fs::path> aside = set_aside(file);
    if (aside)
        log_info(fmt::format("{} could not be read ({}): it was kept as {}, and the app goes on without it", shown,
                             reason, base::path_to_utf8(*aside)));
    else
        log_info(fmt::format("{} could not be read ({}) nor set aside ({}): the app goes on without it", shown, reason,
                             aside.error()));
}

}  // namespace sys
