// The device lock's record, check value and store, and the Account screen's set-up and
// unlock steps.
#include "cloud/device_lock.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/files.h"
#include "base/pbkdf2.h"
#include "base/text.h"
#include "base/uuid.h"
#include "cloud/session_jobs.h"
#include "sys/secrets.h"

namespace cloud {
namespace fs = std::filesystem;

namespace {

// Every build must keep these two: stored locks are checked against them.
constexpr std::string_view kPinTag = "morvic-device-lock1";
static_assert(kPinTag.size() == 19);
constexpr std::uint32_t kPinRounds = 150000;

// The automated screenshot runs keep their lock beside the saves and never write the store.
bool screenshot_mode() { return std::getenv("MORVIC_SCREENSHOT") != nullptr; }

std::string_view trimmed(std::string_view text) { return base::trim_unicode(text); }

bool is_pin(std::string_view pin) {
    if (pin.size() < 4) return false;
    for (char c : pin)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<DeviceLock> stored_lock() {
    auto text = sys::secrets::get(kDeviceLockKey);
    if (!text) return std::nullopt;
    auto lock = parse_device_lock(*text);
    return lock ? std::optional(std::move(*lock)) : std::nullopt;
}

void remove_ignoring_errors(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace

std::string device_lock_pin_hash(std::string_view salt, std::string_view pin) {
    return base::pbkdf2_sha256_hex(pin, std::string(kPinTag) + std::string(salt), kPinRounds);
}

DeviceLock new_device_lock(std::string username, std::string_view pin) {
    std::string salt = base::random_uuid_v4();
    std::string check = device_lock_pin_hash(salt, pin);
    return DeviceLock{std::move(username), std::move(salt), std::move(check), {}};
}

std::string device_lock_json(const DeviceLock& lock) { return protocol::to_json(lock); }

base::Result<DeviceLock> parse_device_lock(std::string_view text) { return protocol::from_json<DeviceLock>(text); }

std::optional<DeviceLock> read_device_lock_file(const fs::path& file) {
    // A name, a salt and a check, with room to spare.
    constexpr std::size_t kDeviceLockFileBytes = 65536;
    auto bytes = base::read_file_not_followed(file, kDeviceLockFileBytes);
    if (!bytes) return std::nullopt;
    auto lock = parse_device_lock(*bytes);
    return lock ? std::optional(std::move(*lock)) : std::nullopt;
}

std::optional<DeviceLock> load_device_lock(const fs::path& saves) {
    const fs::path file = saves / kDeviceLockFile;
    // A lock in the store holds in every mode, so the screenshot variable cannot lift it.
    if (auto lock = stored_lock()) {
        if (!screenshot_mode()) remove_ignoring_errors(file);
        return lock;
    }
    auto lock = read_device_lock_file(file);
    if (lock && !screenshot_mode()) (void)save_device_lock(saves, lock);  // the file stays until a save works
    return lock;
}

base::Status save_device_lock(const fs::path& saves, const std::optional<DeviceLock>& lock) {
    const fs::path file = saves / kDeviceLockFile;
    if (screenshot_mode()) {
        if (lock) return base::write_file_creating_folders(file, device_lock_json(*lock));
        std::error_code failure;
        if (!fs::remove(file, failure) && failure && failure != std::errc::no_such_file_or_directory)
            return base::fail(failure.message());
        return {};
    }
    TRY_VOID(sys::secrets::set(kDeviceLockKey, lock ? device_lock_json(*lock) : std::string()));
    remove_ignoring_errors(file);
    return {};
}

bool can_set_up_device(const CloudState& state, std::string_view pin, std::string_view pin_again,
                       std::string_view password) {
    const std::string_view typed = trimmed(pin);
    // A background refresh holds nothing up: the sign-in waits for it in the queue slot.
    return is_pin(typed) && trimmed(pin_again) == typed && !password.empty() && !state.busy();
}

void set_up_device(CloudState& state, std::string& pin, std::string& pin_again, std::string& password) {
    if (!state.device_setup_for || !can_set_up_device(state, pin, pin_again, password)) return;
    std::string child = std::move(*state.device_setup_for);
    state.device_setup_for.reset();
    state.pending_device_lock = new_device_lock(child, trimmed(pin));
    state.start_job(job_sign_in(std::move(child), std::exchange(password, {})));
    pin.clear();
    pin_again.clear();
}

void unlock_device(CloudState& state, const fs::path& saves, std::string& typed_pin) {
    const std::string pin = std::exchange(typed_pin, {});
    if (!state.device_lock) return;
    if (!base::equal_in_constant_time(device_lock_pin_hash(state.device_lock->salt, trimmed(pin)),
                                      state.device_lock->pin)) {
        state.status = "That isn't the PIN";
        return;
    }
    if (auto removed = save_device_lock(saves, std::nullopt); !removed) {
        state.status = fmt::format("Couldn't unlock: {}", removed.error());
        return;
    }
    state.device_lock.reset();
    state.status = "Unlocked: anyone can sign in on this device again";
}

}  // namespace cloud
