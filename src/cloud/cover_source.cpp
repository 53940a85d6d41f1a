/*
 * Translates the result of a cover download into the picture cache's own result type and hands the
 * cache that fetch together with the session counter.
 */
#include "cloud/cover_source.h"

#include "cloud/cover.h"

namespace cloud {

::ui::components::CoverSource cover_source() {
    using Result = ::ui::components::CoverFetchResult;
    auto fetch = [](const std::string& project_id, const std::string& revision_id) {
        CoverFetch answer = fetch_revision_cover(project_id, revision_id);
        switch (answer.kind) {
            case CoverFetch::Image: return Result{Result::Kind::CoverBytes, std::move(answer.bytes)};
            case CoverFetch::NoCover: return Result{Result::Kind::NoCover, {}};
            // Leaves the switch for the CoverFailed return below, which carries no bytes.
            case CoverFetch::Failed: break;
        }
        return Result{Result::Kind::CoverFailed, {}};
    };
    return {fetch, session_generation};
}

}  // namespace cloud
