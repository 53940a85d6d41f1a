#pragma once
// Reading a mod's files for a package: an asset is hashed in 64 KiB pieces and never held
// whole; a script or other file is read whole, but never past a bound, so a file that grows
// while it is read cannot grow the package without limit.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/hex.h"
#include "base/result.h"

namespace cloud::install {

// Lowercase hexadecimal text, two digits per byte: the form of every digest shown or compared.
using base::to_hex;

}  // namespace cloud::install

namespace cloud::install {

struct FileHash {
    std::string sha256;  // lowercase hex
    uint64_t size = 0;   // the bytes that went through the digest
};

// Fails with the system's text when the file can't be opened or read, "Asset too large" when
// its length would not fit the 64-bit count.
base::Result<FileHash> hash_file(const std::filesystem::path& file);

// At most `limit` bytes of the file from its start, or the system's text of a failed open or read.
base::Result<std::string> read_file_up_to(const std::filesystem::path& file, uint64_t limit);

}  // namespace cloud::install
