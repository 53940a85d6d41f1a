#pragma once
// Which app runs on a data folder: the one holding the folder's lock file, a file of its own
// that nothing writes to, held until the app ends (the system lets go of it however the app
// ends), so that a second app on the same folder finds it held and leaves the folder alone.
#include <filesystem>
#include <optional>
#include <string>

namespace sys {

class InstanceLock {
public:
    // Takes the lock on `file`, creating it when missing. A link, a folder or a file that can't
    // be opened standing there is set aside (sys::set_aside_unread) and a fresh file made. A file
    // system without locks still lets the app run, unheld.
    static InstanceLock take(const std::filesystem::path& file);
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

    // Another app holds the lock: this one must leave the folder as it is.
    bool held_elsewhere() const { return held_elsewhere_; }
    // Why no lock could be taken, when none was (and none is held elsewhere).
    const std::optional<std::string>& failure() const { return failure_; }

private:
    InstanceLock() = default;
    int fd_ = -1;
    bool held_elsewhere_ = false;
    std::optional<std::string> failure_;
};

}  // namespace sys
