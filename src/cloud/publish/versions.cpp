/*
 * Picks, raises and compares version texts by parsing them first, so the order is numeric rather
 * than alphabetical. One scan serves both ways of finding the highest version, and next_version
 * feeds its result into bump_version.
 */
#include "cloud/publish/versions.h"

#include <fmt/format.h>

#include "base/semver.h"
#include "base/text.h"

namespace cloud::publish {
namespace {

// The entry with the highest version by `version_of`; a later entry wins a tie.
template <typename T, typename VersionOf>
std::optional<std::string> highest(std::span<const T> items, VersionOf version_of) {
    // Points into `items` rather than copying, so `version_of` must return a reference that
    // outlives the loop pass.
    const std::string* kept_text = nullptr;
    std::optional<base::SemVer> kept;
    for (const T& item : items) {
        const std::string& text = version_of(item);
        auto version = base::SemVer::parse(text);
        // From "1.9.0", "abc" and "1.10.0", the second is skipped and the third replaces the
        // first, since 10 is above 9.
        if (!version || (kept && *version < *kept)) continue;
        kept = std::move(version);
        kept_text = &text;
    }
    if (!kept_text) return std::nullopt;
    return *kept_text;
}

std::optional<base::SemVer> parse_trimmed(std::string_view text) {
    if (!base::is_valid_utf8(text)) return std::nullopt;
    return base::SemVer::parse(base::trim_unicode(text));
}

}  // namespace

std::optional<std::string> latest_version(std::span<const protocol::ModRelease> releases) {
    // The written return type matters: without it the lambda would return a copy, and `highest`
    // would keep a pointer to a dead string.
    return highest(releases, [](const protocol::ModRelease& release) -> const std::string& {
        return release.attribution.version;
    });
}

std::optional<std::string> latest_version_text(std::span<const std::string> versions) {
    return highest(versions, [](const std::string& version) -> const std::string& { return version; });
}

std::string bump_version(std::string_view version, VersionBump which) {
    const base::SemVer parsed = base::SemVer::parse(version).value_or(base::SemVer{});
    switch (which) {
        case VersionBump::Major: return fmt::format("{}.0.0", parsed.major + 1);
        case VersionBump::Minor: return fmt::format("{}.{}.0", parsed.major, parsed.minor + 1);
        case VersionBump::Patch: break;
    }
    // "1.4.2-rc.1" gives "1.4.3", not "1.4.2".
    return fmt::format("{}.{}.{}", parsed.major, parsed.minor, parsed.patch + 1);
}

std::string next_version(const protocol::Project* project) {
    if (project)
        if (const auto latest = latest_version(project->versions)) return bump_version(*latest, VersionBump::Patch);
    return "0.1.0";
}

bool compare_versions(std::string_view a, std::string_view b) {
    const auto newer = parse_trimmed(a);
    const auto older = parse_trimmed(b);
    return newer && older && *newer > *older;
}

}  // namespace cloud::publish
