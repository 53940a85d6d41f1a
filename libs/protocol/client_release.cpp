/*
 * Decides whether an offered release is newer than the running app by version precedence; equal or
 * unparsable versions give false.
 */
#include "protocol/client_release.h"

#include "base/semver.h"
#include "base/text.h"

namespace protocol {

bool ClientRelease::is_update_over(std::string_view app_version) const {
    const auto offered = base::SemVer::parse(base::trim_unicode(version));
    const auto own = base::SemVer::parse(app_version);
    return offered && own && offered->precedence(*own) == std::strong_ordering::greater;
}

}  // namespace protocol
