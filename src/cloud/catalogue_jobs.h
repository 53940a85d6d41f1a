#pragma once
// The jobs behind the public catalogue's marks and filters and the claim of a namespace.
// Each change is followed by a fetch of the catalogue path the starter built when it was
// asked, so a job that waited in the queue fetches with the filters of that moment. The
// starters are members of CloudState, defined in catalogue_jobs.cpp.
#include <string>

#include "cloud/cloud_state.h"
#include "protocol/release.h"

namespace cloud {

// POST "/mods/not-interested", then GET `mods_path`: Mods.
CloudJob job_not_interested(std::string experience, std::string mods_path, bool on);
// POST "/mods/recommend", then GET `mods_path`: Mods.
CloudJob job_recommend(std::string experience, std::string mods_path, bool on);
// POST "/moderation/recommend", then GET `mods_path`: Mods.
CloudJob job_staff_recommend(std::string experience, std::string mods_path, bool on);
// POST "/mods/filters", then GET `mods_path` (built from the same filters): Mods.
CloudJob job_set_filters(std::string mods_path, protocol::RecommendFilters filters);
// POST "/namespaces": NamespaceClaimed with the account's namespaces as the server answers them.
CloudJob job_claim_namespace(std::string name);

}  // namespace cloud
