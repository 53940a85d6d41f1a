#pragma once
// Puts the cloud state into one of its three job states, for screens that enable their
// buttons by them: idle (none), a foreground job (false) or a background job (true). The job
// never answers: its sender is gone, which only the poll would notice.
#include <optional>

#include "cloud/cloud_state.h"

inline void set_job_in_flight(cloud::CloudState& cloud, std::optional<bool> background) {
    cloud.job.reset();
    cloud.job_is_background = false;
    if (!background) return;
    cloud.job.emplace(sys::open_one_shot<cloud::CloudEvent>().second);
    cloud.job_is_background = *background;
}
