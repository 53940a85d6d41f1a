#pragma once
// The versions of uploads: which of the server's versions is the highest, which comes next,
// and whether one version is newer than another. Versions are strict semantic versions
// (Semantic Versioning 2.0.0, build metadata breaking the last tie); a text that does not
// parse is never the highest and never newer.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cloud/version_bump.h"
#include "protocol/project.h"
#include "protocol/release.h"

namespace cloud::publish {

// The highest version among the releases' `attribution.version`, as the server wrote it;
// among equal versions the later one. None when no version parses.
std::optional<std::string> latest_version(std::span<const protocol::ModRelease> releases);
// The same choice over plain version texts.
std::optional<std::string> latest_version_text(std::span<const std::string> versions);

// The version with one part raised and the parts after it zeroed; pre-release and build parts
// are dropped, and a text that does not parse counts as 0.0.0.
std::string bump_version(std::string_view version, VersionBump which);

// The patch after the project's highest version, else "0.1.0" (also without a project).
std::string next_version(const protocol::Project* project);

// Whether `a` is a newer version than `b`, each trimmed of white space first; false when
// either does not parse, and for equal versions.
bool compare_versions(std::string_view a, std::string_view b);

}  // namespace cloud::publish
