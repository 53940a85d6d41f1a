#pragma once
// How a job turns the outcome of its last request into its one event.
#include <string>
#include <utility>

#include "base/result.h"
#include "cloud/cloud_event.h"

namespace cloud {

// The event `make` builds from the answer, or Failed with the request's text unchanged.
template <typename T, typename Make>
CloudEvent event_of(base::Result<T> result, Make make) {
    if (!result) return CloudEvent::Failed{std::move(result.error())};
    return make(std::move(*result));
}

inline CloudEvent saved_or_failed(const base::Status& status) {
    if (!status) return CloudEvent::Failed{status.error()};
    return CloudEvent::Saved{};
}

}  // namespace cloud
