#pragma once
// How a job turns a request's outcome into its one event.
#include <string>
#include <utility>

#include "base/result.h"
#include "cloud/cloud_event.h"

namespace cloud {

// The event `make` builds from the answer, or Failed with the request's error text.
template <typename T, typename Make>
CloudEvent event_of(base::Result<T> result, Make make) {
    if (!result) return CloudEvent::Failed{std::move(result.error())};
    return make(std::move(*result));
}

// Saved when the request succeeded (its answer, if any, checked and dropped).
template <typename T>
CloudEvent saved_or_failed(const base::Result<T>& result) {
    if (!result) return CloudEvent::Failed{result.error()};
    return CloudEvent::Saved{};
}

}  // namespace cloud
