/*
 * Loads a mod folder's dependency manifest, starting from a default one that stays in place when
 * there is no file, and validates whichever results before returning it.
 */
#include "cloud/dependency_manifest.h"

#include <fmt/format.h>

#include "base/files.h"
#include "protocol/package_limits.h"

namespace cloud {

base::Result<protocol::DependencyManifest> read_dependency_manifest(const std::filesystem::path& mod_folder) {
    const std::filesystem::path file = mod_folder / "morvic.json";
    std::error_code error;
    protocol::DependencyManifest manifest;
    // The error_code form reports a failed status call through `error` instead of throwing.
    if (std::filesystem::exists(std::filesystem::status(file, error))) {
        const std::string bytes = TRY(base::read_file(file, protocol::limits::dependency_file_bytes));
        auto parsed = protocol::from_json<protocol::DependencyManifest>(bytes);
        if (!parsed) return base::fail(fmt::format("morvic.json: {}", parsed.error()));
        manifest = std::move(*parsed);
    }
    TRY_VOID(manifest.validate());
    return manifest;
}

}  // namespace cloud
