#pragma once
// The limits that the client and the server both hold packages to.
#include <cstddef>
#include <cstdint>

namespace protocol::limits {

inline constexpr size_t project_name_bytes = 64;
inline constexpr size_t version_bytes = 64;
inline constexpr size_t requirement_bytes = 128;
inline constexpr size_t permissions = 6;
inline constexpr size_t entries = 512;  // files and assets together
inline constexpr uint64_t file_bytes = 16 * 1024 * 1024;
// The Base64 length of 16 MiB, rounded down, plus one group: refused before decoding.
inline constexpr size_t file_base64_chars = file_bytes * 4 / 3 + 4;
inline constexpr uint64_t entry_bytes = 512 * 1024;
inline constexpr uint64_t asset_bytes = 64 * 1024 * 1024;
inline constexpr uint64_t assets_bytes = 256 * 1024 * 1024;
inline constexpr size_t dependency_file_bytes = 64 * 1024;  // morvic.lock, morvic.json
inline constexpr size_t dependencies = 64;
inline constexpr size_t locked_packages = 64;
// A DownloadPackage's JSON, as large as the server may answer; a dependency cache file holds one.
inline constexpr size_t download_bytes = 24 * 1024 * 1024;

}  // namespace protocol::limits
