#pragma once
// Texts handed to the running app by another start of it on the same data folder: a join link
// opened while the app runs starts the program again, and that second start passes the link on
// and ends. The running app listens on a local socket named after its log file (which names
// its data folder), hears only processes of its own user, and a second start sends only to a
// listener of its own user.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace sys {

class LinkInbox {
public:
    // Listens for the app whose log is `log_file`; every line received is handed to `take`, on
    // the inbox's own thread, until the inbox goes.
    static base::Result<LinkInbox> listen(const std::filesystem::path& log_file,
                                          std::function<void(std::string)> take);
    LinkInbox(LinkInbox&&) noexcept;
    LinkInbox& operator=(LinkInbox&&) noexcept;
    ~LinkInbox();

private:
    struct Listener;
    explicit LinkInbox(std::unique_ptr<Listener> listener);
    std::unique_ptr<Listener> listener_;
};

// Sends `texts`, a line each, to the app listening for `log_file`; fails when no app of this
// user listens there.
base::Status send_to_running_app(const std::filesystem::path& log_file, const std::vector<std::string>& texts);

}  // namespace sys
