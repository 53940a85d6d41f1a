/*
 * Describes a sync as two lists of the same SaveEntry type, one sent by the device and one
 * answered by the server, so both directions share a single set of traits for the entries.
 */
#pragma once
// The one exchange that keeps per-mod saves the same on every device.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/json.h"

namespace protocol {

struct SaveEntry {
    std::string mod_id;
    std::string key;
    std::string value;
    // Times from two devices compare only as well as their clocks agree. A value of 90000 means 90
    // seconds after the start of 1970.
    int64_t updated_at = 0;  // milliseconds since 1970 on the changing device's clock
    bool operator==(const SaveEntry&) const = default;
};

struct SyncSavesRequest {
    std::vector<SaveEntry> entries;
};

struct SyncSavesResponse {
    std::vector<SaveEntry> entries;
    bool operator==(const SyncSavesResponse&) const = default;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<SaveEntry> {
    using R = SaveEntry;
    static constexpr std::string_view name = "SaveEntry";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("mod_id", &R::mod_id), required("key", &R::key),
                                                   required("value", &R::value), required("updated_at", &R::updated_at));
};

template <>
struct RecordTraits<SyncSavesRequest> {
    static constexpr std::string_view name = "SyncSavesRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("entries", &SyncSavesRequest::entries));
};

template <>
struct RecordTraits<SyncSavesResponse> {
    static constexpr std::string_view name = "SyncSavesResponse";
    static constexpr bool reject_unknown = false;
    // Unlike the request, where the list is required, an answer without "entries" is read as an
    // empty list and not as an error.
    static constexpr auto fields = std::make_tuple(defaulted("entries", &SyncSavesResponse::entries));
};

}  // namespace protocol::json
