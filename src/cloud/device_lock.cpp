// The device lock's store: until it lands, no lock is ever found and keeping one stores
// nothing, so every run starts unlocked.
#include "cloud/cloud_state.h"

namespace cloud {

std::optional<DeviceLock> load_device_lock(const std::filesystem::path& saves) {
    (void)saves;  // the lock's files and secret come with the device lock's store
    return std::nullopt;
}

base::Status save_device_lock(const std::filesystem::path& saves, const std::optional<DeviceLock>& lock) {
    (void)saves;  // as above
    (void)lock;
    return {};
}

}  // namespace cloud
