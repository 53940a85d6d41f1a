/*
 * Passes lines of text from a newly started process to the app already running with the same log
 * file, over a local stream socket. Both sides derive the socket's name from the log file's path,
 * so they meet without any other arrangement. The app's LinkInbox runs a thread that accepts one
 * sender at a time and calls `take` for each line; send_to_running_app is the other end. Each side
 * checks that its peer runs as the same user before any text is sent or read.
 */
#include "sys/link_inbox.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "base/sha256.h"

namespace sys {
namespace {

// What one start may hand over; anything longer is cut off there.
constexpr std::size_t kMostBytes = 64 << 10;

// A name in the abstract namespace (no file anywhere), one per log file.
sockaddr_un address_for(const std::filesystem::path& log_file, socklen_t& length) {
    std::error_code ignored;  // a path that cannot be resolved is named as given
    // Resolving links and dots lets two processes that spell the path differently reach the same
    // name; the log file need not exist yet.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(log_file, ignored);
    if (resolved.empty()) resolved = std::filesystem::absolute(log_file, ignored);
    const std::string name = "morvic-links-" + base::sha256_hex(resolved.string()).substr(0, 32);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] stays 0: abstract
    // In an abstract name every byte within the length counts, so the length must be exact: 13
    // characters of prefix and 32 of hash, plus the leading zero and the offset of sun_path. With
    // sizeof address the trailing zeros would become part of the name.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// Reads errno, so it must be called before anything else that may change it.
std::string system_error(std::string_view action) { return fmt::format("{}: {}", action, std::strerror(errno)); }

// The system itself supplies the peer's user id. A failed query counts as another user.
bool peer_is_this_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Reads one sender's lines, giving up on a sender that stalls for a second.
void read_lines(int fd, const std::function<void(std::string)>& take) {
    const timeval patience{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string text;
    char buffer[4096];
    while (text.size() < kMostBytes) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // End of stream, an error and the one-second timeout all stop the reading, and what has
        // arrived by then is still handed over.
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // The last read may overshoot: 65000 bytes and then 4096 more make 69096, cut back to 65536.
    // The line at the cut is passed on shortened.
    if (text.size() > kMostBytes) text.resize(kMostBytes);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Empty lines are skipped, and a last line without a newline still counts.
        if (end > start) take(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

// Lives on the heap at a fixed address, as its thread holds a plain pointer to it. `take` runs on
// that thread and must not destroy the inbox, or the thread would be joining itself.
struct LinkInbox::Listener {
    int socket = -1;
    int wake = -1;  // written once to end the thread's wait
    std::function<void(std::string)> take;
    std::thread thread;

    ~Listener() {
        // When listen failed partway no thread was started, and only the descriptors that were
        // opened need closing. Otherwise the thread must be joined first, because it uses both of
        // them until it ends.
        if (thread.joinable()) {
            const uint64_t one = 1;
            (void)!write(wake, &one, sizeof one);  // an eventfd write only fails when full, which one write is not
            thread.join();
        }
        if (socket >= 0) close(socket);
        if (wake >= 0) close(wake);
    }

    void run() {
        for (;;) {
            pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Checked before the socket, so that ending the inbox wins over senders still waiting
            // to be accepted.
            if (fds[1].revents) return;
            const int sender = accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (sender < 0) continue;
            if (peer_is_this_user(sender)) read_lines(sender, take);
            close(sender);
        }
    }
};

// These members are defined below Listener because destroying a unique_ptr needs the complete
// type.
LinkInbox::LinkInbox(std::unique_ptr<Listener> listener) : listener_(std::move(listener)) {}
LinkInbox::LinkInbox(LinkInbox&&) noexcept = default;
LinkInbox& LinkInbox::operator=(LinkInbox&&) noexcept = default;
LinkInbox::~LinkInbox() = default;

base::Result<LinkInbox> LinkInbox::listen(const std::filesystem::path& log_file,
                                          std::function<void(std::string)> take) {
    auto listener = std::make_unique<Listener>();
    listener->take = std::move(take);
    listener->socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener->socket < 0) return base::fail(system_error("socket"));
    socklen_t length = 0;
    const sockaddr_un address = address_for(log_file, length);
    if (bind(listener->socket, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return base::fail(system_error("bind"));
    // The :: is needed, since a plain listen here would name this member function.
    if (::listen(listener->socket, 8) != 0) return base::fail(system_error("listen"));
    listener->wake = eventfd(0, EFD_CLOEXEC);
    if (listener->wake < 0) return base::fail(system_error("eventfd"));
    // The thread starts last, when `take` and both descriptors are set, because run reads them
    // without a lock. Moving the unique_ptr afterwards leaves the Listener where it is.
    Listener* raw = listener.get();
    listener->thread = std::thread([raw] { raw->run(); });
    return LinkInbox(std::move(listener));
}

base::Status send_to_running_app(const std::filesystem::path& log_file, const std::vector<std::string>& texts) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::fail(system_error("socket"));
    socklen_t length = 0;
    const sockaddr_un address = address_for(log_file, length);
    base::Status sent;
    // Fails when no app is listening under this name. With no texts, a successful connection to
    // the same user's app is already success.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        sent = base::fail(system_error("connect"));
    } else if (!peer_is_this_user(fd)) {
        sent = base::fail("the listener belongs to another user");
    } else {
        std::string text;
        for (const std::string& line : texts) text += line + "\n";
        for (std::size_t at = 0; at < text.size() && sent;) {
            // send may take only part of the text, so the loop goes on from `at`. MSG_NOSIGNAL
            // turns a closed connection into an error instead of a signal that would end the
            // process.
            const ssize_t put = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (put <= 0) sent = base::fail(system_error("send"));
            else at += static_cast<std::size_t>(put);
        }
    }
    close(fd);
    return sent;
}

}  // namespace sys
