#pragma once
// Checking proposed changes before they are written: every mod the changes touch is compiled
// as if they were applied, and only the errors the changes bring in are reported; errors the
// files on disk already have are left out.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "rune/value.h"
#include "scripting/change_overlay.h"

namespace scripting {

struct ChangeIssue {
    std::string path;  // the error's file, relative to the mods folder when it lies inside it
    int64_t line = 0;  // 0 when the error has no location
    std::string message;
};

std::vector<ChangeIssue> check_mod_changes(const ChangeOverlay& overlay, const std::vector<ProposedChange>& changes,
                                           const std::filesystem::path& mods_dir);

// The same for changes as scripts name them: a change whose path would leave the mods folder
// (absolute, with a drive or a ".." part) is not compiled but reported as an issue of its own.
std::vector<ChangeIssue> check_changes(const std::vector<ProposedChange>& changes,
                                       const std::filesystem::path& mods_dir);

// An array of #{ path, line, message }; fails only when the values can't be allocated.
base::Result<rune::Value> change_issues_value(const std::vector<ChangeIssue>& issues);

}  // namespace scripting
