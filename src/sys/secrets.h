#pragma once
// The secret store: a small process-wide map from text keys to text values (session tokens,
// the device lock, the assistant's API keys) that must survive a restart but never lie on disk
// in the clear. It is loaded once, on first use, and every change is written back at once
// through a temporary file that replaces the store file. One mutex guards the map, the loaded
// flag and every file operation, for the whole of each call.
//
// On this platform the file's bytes are sealed with AES-256-GCM under a random key kept in a
// key file beside the store; both files are readable by their owner only, in a folder only the
// owner may enter when the store makes it; a key file found open to others is made the
// owner's alone before use. A store that cannot be read back is moved aside, beside any kept
// before it, before the first write of the run, so its entries are never overwritten.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sys::secrets {

// The value stored under `key` (a copy), or nothing.
std::optional<std::string> get(std::string_view key);

// Stores `value` under `key`; an empty value removes the key. Writing nothing is success when
// the map does not change. After a failure the map in memory keeps the change.
base::Status set(std::string_view key, std::string_view value);

// "secrets.dpapi" in the product folder of the user's private application data, or nothing
// when the environment names no such folder.
std::optional<std::filesystem::path> file_path();

// Seals and opens the store's bytes: the one place that knows how they are protected.
base::Result<std::string> protect(std::string_view bytes);
base::Result<std::string> unprotect(std::string_view bytes);

// Forgets the map and the loaded flag, as a new process starts: for tests that point the
// environment at another folder.
void reset();

}  // namespace sys::secrets
