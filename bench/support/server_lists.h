#pragma once
// Public releases and account projects as the server lists them, for the benchmarks of what
// reads those lists each frame. Releases take `distinct` mod ids between them, so with more
// releases than that some ids come twice; a tenth carry a client requirement.
#include <string>

#include "protocol/project.h"
#include "protocol/release.h"

inline protocol::ModRelease sample_release(int i, int distinct) {
    protocol::ModRelease r;
    r.project_id = "project-" + std::to_string(i % distinct);
    r.attribution = {"release-" + std::to_string(i), "@team/experience-" + std::to_string(i % distinct),
                     "1.0." + std::to_string(i), "hash"};
    r.publisher = {"u" + std::to_string(i), "publisher-" + std::to_string(i)};
    r.changelog = "Changes of release " + std::to_string(i);
    r.published_at = 1700000000 + i;
    r.recommended_by_friends = {"friend-one", "friend-two"};
    if (i % 10 == 0) r.client_version = ">=0.4";
    return r;
}

// Project `i` of the account, with three versions of its own, the last one its latest.
inline protocol::Project sample_project(int i, int distinct) {
    protocol::Project p;
    p.id = "project-" + std::to_string(i);
    p.owner = {"u1", "me"};
    for (int v = 0; v < 3; ++v) p.versions.push_back(sample_release(i * 3 + v, distinct));
    p.latest = p.versions.back();
    return p;
}
