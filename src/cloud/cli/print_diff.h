#pragma once
// The `--diff` report of `morvic submit` for one mod, on standard output: a line diff of each
// changed text file against the server's latest revision, the start of each new text file,
// and the names of changed binary files and of removed files.
#include <optional>
#include <span>
#include <string>

#include "cloud/api/client.h"
#include "cloud/publish/file_changes.h"
#include "protocol/package.h"

namespace cloud::cli {

// `files` are the package's files built from the mod folder. The revision's package is only
// downloaded when both ids are given; without it, or when the download fails (which prints
// nothing), each changed text file is diffed against the empty text.
void print_diff(const api::CloudClient& client, const std::optional<std::string>& project_id,
                const std::optional<std::string>& revision_id, std::span<const protocol::PackageFile> files,
                const publish::FileChanges& changes);

}  // namespace cloud::cli
