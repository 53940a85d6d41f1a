#pragma once
// The guardian's lock of this device to a child's account: its record, the PIN check value,
// where it is kept, and the set-up and unlock steps of the Account screen. The record type
// and load_device_lock / save_device_lock are declared with the cloud state.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cloud/cloud_state.h"
#include "protocol/json.h"

namespace cloud {

inline constexpr std::string_view kDeviceLockKey = "device-lock";
inline constexpr std::string_view kDeviceLockFile = "device_lock.json";

// The check value of `pin` under `salt`: 64 lowercase hex digits, slow on purpose so that a
// read-back record does not give a short PIN away.
std::string device_lock_pin_hash(std::string_view salt, std::string_view pin);
// A lock for `username` with a fresh salt and no server yet.
DeviceLock new_device_lock(std::string username, std::string_view pin);

// The compact JSON of a lock, and a lock read back from JSON text or file bytes (either
// form; a missing or repeated member makes it unreadable).
std::string device_lock_json(const DeviceLock& lock);
base::Result<DeviceLock> parse_device_lock(std::string_view text);
// The lock in a device_lock.json; none for a missing, unreadable or malformed file.
std::optional<DeviceLock> read_device_lock_file(const std::filesystem::path& file);

// Whether "Set up and sign in" may be pressed with these field texts.
bool can_set_up_device(const CloudState& state, std::string_view pin, std::string_view pin_again,
                       std::string_view password);
// "Set up and sign in": a pending lock for the set-up target and its sign-in job; the
// password moves into the job, both PIN fields are emptied, the target cleared.
void set_up_device(CloudState& state, std::string& pin, std::string& pin_again, std::string& password);
// "Unlock": the typed PIN (cleared in every case) lifts the lock in force when it matches.
void unlock_device(CloudState& state, const std::filesystem::path& saves, std::string& typed_pin);

}  // namespace cloud

template <>
struct protocol::json::RecordTraits<cloud::DeviceLock> {
    using R = cloud::DeviceLock;
    static constexpr std::string_view name = "DeviceLock";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("username", &R::username), required("salt", &R::salt),
                                                   required("pin", &R::pin), required("server", &R::server));
};
