#pragma once
// One WebSocket connection to the room endpoint, over TCP or TLS, driven asynchronously on
// the connection thread's io_context: opening (name lookup, a 5 s connect, a 10 s handshake),
// whole text messages in, text messages and pings out in order. A link reports to its owner
// until it is dropped or closed; after that its operations wind down on their own.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "room_client/settings.h"

namespace room_client {

// Where the room WebSocket of a server is.
struct RoomAddress {
    bool secure = false;
    std::string host;    // without brackets for IPv6
    uint16_t port = 80;
    std::string host_header;
    std::string target;  // "/api/v1/connect" under the server's own path
    bool operator==(const RoomAddress&) const = default;
};

// "https://h" gives wss on 443, "http://h:8080" ws on 8080; the schemes are matched exactly.
base::Result<RoomAddress> room_address(std::string_view server);

// The text of a failed opening handshake: "the server refused the connection (401
// Unauthorized)" for an ordinary HTTP answer, else the failure's own text.
std::string describe_handshake_error(const boost::system::error_code& error,
                                     const boost::beast::http::response<boost::beast::http::string_body>& answer);

// Tests only, never reachable from files or variables: from now on wss servers are checked
// against this PEM text alone. An empty text restores the system's store.
void trust_only_ca_for_tests(std::string pem);
// The TLS settings of a new connection attempt: the system's authorities (or the test's).
std::shared_ptr<boost::asio::ssl::context> client_tls();

class Link {
public:
    struct Owner {
        std::function<void(std::optional<std::string> failure)> opened;  // nullopt: open
        // False: no more reading until resume_reading().
        std::function<bool(std::string_view text)> text;
        std::function<void(std::string reason)> lost;                    // read failure or close
        std::function<void(bool join)> write_failed;
    };

    virtual ~Link() = default;
    // Starts opening; `owner.opened` reports the outcome. `fail_write` is ConnectionSettings'.
    static std::shared_ptr<Link> open(boost::asio::io_context& io, const RoomAddress& address,
                                      std::string authorization, Owner owner,
                                      std::function<bool(std::string_view text)> fail_write);

    // One text message, after those sent before it; `join` is handed back if it fails.
    virtual void send(std::string text, bool join) = 0;
    // Reading goes on after a `text` report that paused it.
    virtual void resume_reading() = 0;
    // An empty ping; a failure is ignored (the next read shows a broken connection).
    virtual void ping() = 0;
    // A close frame without code or reason, then the connection ends. No more reports.
    virtual void close() = 0;
    // Ends at once, an opening in progress included. No more reports.
    virtual void drop() = 0;
};

}  // namespace room_client
