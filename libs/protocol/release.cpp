/*
 * Decides whether an app version meets a release's version requirement, answering no when either
 * text does not parse.
 */
#include "protocol/release.h"

#include "base/semver.h"

namespace protocol {

bool ModRelease::supports_client_version(std::string_view app_version) const {
    // Without a requirement any app version is accepted, even one that would not parse.
    if (!client_version || client_version->empty()) return true;
    const auto requirement = base::VersionReq::parse(*client_version);
    const auto app = base::SemVer::parse(app_version);
    return requirement && app && requirement->matches(*app);
}

}  // namespace protocol
