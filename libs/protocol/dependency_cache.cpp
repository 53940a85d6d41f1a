#include "protocol/dependency_cache.h"

#include <fstream>
#include <system_error>

#include "base/files.h"
#include "base/uuid.h"
#include "protocol/names.h"

namespace protocol {
namespace {

base::Status write_new_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (out) out.close();
    if (!out) return base::fail(std::system_category().message(errno));
    return {};
}

}  // namespace

std::optional<std::filesystem::path> dependency_cache_path(const std::filesystem::path& mod_folder,
                                                           const LockedDependency& locked) {
    if (!is_hex_digest(locked.hash)) return std::nullopt;
    return mod_folder / dependency_cache_folder / (locked.hash + ".json");
}

base::Status write_dependency_cache(const std::filesystem::path& mod_folder, std::string_view name,
                                    const LockedDependency& locked, const DownloadPackage& download) {
    TRY_VOID(verify_locked_package(locked, name, download));
    const auto target = dependency_cache_path(mod_folder, locked);
    if (!target) return base::fail("invalid dependency hash");
    const std::filesystem::path folder = target->parent_path();

    std::error_code ec;
    const auto status = std::filesystem::symlink_status(folder, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return base::fail("dependency cache must be an ordinary directory");
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::fail(ec.message());

    const std::filesystem::path temporary = folder / ("." + base::random_uuid_v4() + ".tmp");
    if (auto written = write_new_file(temporary, to_json(download)); !written) {
        std::filesystem::remove(temporary, ec);
        return written;
    }
    std::filesystem::rename(temporary, *target, ec);
    if (ec) {
        const std::string reason = ec.message();
        std::filesystem::remove(temporary, ec);
        return base::fail(reason);
    }
    return {};
}

std::optional<DownloadPackage> read_dependency_cache(const std::filesystem::path& mod_folder, std::string_view name,
                                                     const LockedDependency& locked) {
    const auto path = dependency_cache_path(mod_folder, locked);
    if (!path) return std::nullopt;
    const auto bytes = base::read_file(*path);
    if (!bytes) return std::nullopt;
    auto download = from_json<DownloadPackage>(*bytes);
    if (!download || !verify_locked_package(locked, name, *download)) return std::nullopt;
    return std::move(*download);
}

}  // namespace protocol
