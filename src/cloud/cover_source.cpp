#include "cloud/cover_source.h"

#include "cloud/cover.h"

namespace cloud {

components::CoverSource cover_source() {
    using Result = components::CoverFetchResult;
    auto fetch = [](const std::string& project_id, const std::string& revision_id) {
        CoverAnswer answer = fetch_revision_cover(project_id, revision_id);
        switch (answer.kind) {
            case CoverAnswer::Kind::Bytes: return Result{Result::Kind::CoverBytes, std::move(answer.bytes)};
            case CoverAnswer::Kind::NoCover: return Result{Result::Kind::NoCover, {}};
            case CoverAnswer::Kind::Failed: break;
        }
        return Result{Result::Kind::CoverFailed, {}};
    };
    return {fetch, session_generation};
}

}  // namespace cloud
