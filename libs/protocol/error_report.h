#pragma once
// Problem reports that a mod's runs send to its project by themselves, and the entries in
// which the server gathers them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/json.h"

namespace protocol {

// Body of POST /projects/{}/revisions/{}/errors.
struct ErrorReport {
    std::string message;
    std::optional<std::string> state;  // compact JSON; left out when none
    std::string platform;
    std::string engine;
    bool operator==(const ErrorReport&) const = default;
};

// The longest state text a report carries; a longer one is left out.
inline constexpr size_t error_report_state_limit = 32768;

// A report of `problem` in the mod at `mod_folder`: the folder's path (followed by "/") is
// removed from the text so that file paths read relative to the mod, and a state text over
// the limit is dropped.
ErrorReport make_error_report(std::string_view problem, std::string_view mod_folder,
                              std::optional<std::string> state);

struct ErrorReportView {
    std::string id;
    std::string release_id;
    std::string version;
    std::string message;
    std::optional<std::string> state;
    std::string platform;
    std::string engine;
    int64_t count = 0;
    int64_t first_at = 0;
    int64_t last_at = 0;  // whole seconds since 1970-01-01 UTC
    bool operator==(const ErrorReportView&) const = default;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<ErrorReport> {
    using R = ErrorReport;
    static constexpr std::string_view name = "ErrorReport";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("message", &R::message), optional_default("state", &R::state, Omit::when_none),
                        required("platform", &R::platform), required("engine", &R::engine));
};

template <>
struct RecordTraits<ErrorReportView> {
    using R = ErrorReportView;
    static constexpr std::string_view name = "ErrorReportView";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("release_id", &R::release_id), required("version", &R::version),
        required("message", &R::message), optional("state", &R::state), required("platform", &R::platform),
        required("engine", &R::engine), required("count", &R::count), required("first_at", &R::first_at),
        required("last_at", &R::last_at));
};

}  // namespace protocol::json
