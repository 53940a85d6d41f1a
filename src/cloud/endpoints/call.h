#pragma once
// What every endpoint function shares: identifiers become path segments, and answers that
// carry nothing become a status.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/url.h"

namespace cloud::endpoints {

// `pattern` with each "{}" filled by one identifier as a single percent-encoded segment, so
// that an id holding "/", "?", "#" or ".." can never reach another path of the server; an
// id of letters, digits, "-", "_" and "~" goes in unchanged.
template <typename... Ids>
std::string path_with(std::string_view pattern, const Ids&... ids) {
    return fmt::format(fmt::runtime(pattern), base::percent_encode_segment(ids)...);
}

// The call's outcome without its value: for answers that are only checked, never used.
template <typename T>
base::Status status_of(const base::Result<T>& result) {
    if (!result) return base::fail(result.error());
    return {};
}

}  // namespace cloud::endpoints
