#include "room_client/link.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "base/url.h"

namespace room_client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr std::chrono::seconds connect_limit{5};
constexpr std::chrono::seconds handshake_limit{10};

// Never destroyed: a connection thread may still read it while the program exits.
struct TestAuthority {
    std::mutex lock;
    std::string pem;
};
TestAuthority& test_authority = *new TestAuthority;

// Every completion handler holds the link, so a link its owner has let go of stays alive until
// its last operation has finished; `live_` is what keeps those late completions from reporting.
template <class Socket>
class LinkOver final : public Link, public std::enable_shared_from_this<LinkOver<Socket>> {
public:
    static constexpr bool secure = !std::is_same_v<Socket, websocket::stream<beast::tcp_stream>>;

    LinkOver(asio::io_context& io, RoomAddress address, std::string authorization, Owner owner,
             std::function<bool(std::string_view)> fail_write, std::shared_ptr<asio::ssl::context> tls)
        : resolver_(io), address_(std::move(address)), authorization_(std::move(authorization)),
          owner_(std::move(owner)), fail_write_(std::move(fail_write)), tls_(std::move(tls)),
          socket_(make_socket(io)) {}

    void start() {
        resolver_.async_resolve(address_.host, std::to_string(address_.port),
                                [self = this->shared_from_this()](beast::error_code ec,
                                                                  asio::ip::tcp::resolver::results_type found) {
                                    if (!self->live_) return;
                                    if (ec) return self->fail(ec.message());
                                    if (found.empty()) return self->fail(fmt::format("{} not found", self->address_.host));
                                    self->connect(found.begin()->endpoint());
                                });
    }

    // A WebSocket stream takes one write at a time: messages wait in the outbox, and each
    // completed write starts the next, which also keeps them in order.
    void send(std::string text, bool join) override {
        outbox_.push_back({std::move(text), join});
        if (outbox_.size() == 1) write_next();
    }

    void resume_reading() override {
        if (!live_ || !paused_) return;
        paused_ = false;
        read_next();
    }

    // The stream takes one ping at a time; once the close has begun, there is nothing to keep
    // alive.
    void ping() override {
        if (pinging_ || closing_) return;
        pinging_ = true;
        socket_.async_ping({}, [self = this->shared_from_this()](beast::error_code) { self->pinging_ = false; });
    }

    void close() override {
        live_ = false;
        // A server that never answers the close holds the connection one second at most.
        if (pinging_ || closing_) return drop();
        closing_ = true;
        beast::get_lowest_layer(socket_).expires_after(std::chrono::seconds(1));
        socket_.async_close(websocket::close_reason{}, [self = this->shared_from_this()](beast::error_code) { self->drop(); });
    }

    void drop() override {
        live_ = false;
        resolver_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(socket_).socket().close(ignored);
    }

private:
    struct Outgoing {
        std::string text;
        bool join = false;
    };

    Socket make_socket(asio::io_context& io) {
        if constexpr (secure)
            return Socket(io, *tls_);
        else
            return Socket(io);
    }

    void fail(std::string text) {
        live_ = false;
        drop();
        owner_.opened(std::move(text));
    }

    void connect(const asio::ip::tcp::endpoint& endpoint) {
        auto& tcp = beast::get_lowest_layer(socket_);
        tcp.expires_after(connect_limit);
        tcp.async_connect(endpoint, [self = this->shared_from_this()](beast::error_code ec) {
            if (!self->live_) return;
            if (ec) return self->fail(ec.message());
            auto& tcp = beast::get_lowest_layer(self->socket_);
            // Room frames are small and wanted at once; coalescing them would only delay them.
            beast::error_code ignored;
            tcp.socket().set_option(asio::ip::tcp::no_delay(true), ignored);
            tcp.expires_after(handshake_limit);
            self->secure_then_upgrade();
        });
    }

    void secure_then_upgrade() {
        if constexpr (secure) {
            auto& tls = socket_.next_layer();
            beast::error_code ec;
            // A name for the server's certificate; IP addresses are matched without one.
            asio::ip::make_address(address_.host, ec);
            if (ec) SSL_set_tlsext_host_name(tls.native_handle(), address_.host.c_str());
            tls.set_verify_mode(asio::ssl::verify_peer);
            tls.set_verify_callback(asio::ssl::host_name_verification(address_.host));
            tls.async_handshake(asio::ssl::stream_base::client, [self = this->shared_from_this()](beast::error_code ec) {
                if (!self->live_) return;
                if (ec) return self->fail(ec.message());
                self->upgrade();
            });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        socket_.set_option(websocket::stream_base::decorator(
            [authorization = authorization_](websocket::request_type& request) {
                request.set(beast::http::field::authorization, authorization);
            }));
        // A message past the limit fails the read rather than growing the buffer without end.
        socket_.read_message_max(max_room_message_bytes);
        socket_.async_handshake(answer_, address_.host_header, address_.target,
                                [self = this->shared_from_this()](beast::error_code ec) {
                                    if (!self->live_) return;
                                    if (ec) return self->fail(describe_handshake_error(ec, self->answer_));
                                    // Once open, a read may wait as long as the room is quiet;
                                    // the pings show a connection that has died.
                                    beast::get_lowest_layer(self->socket_).expires_never();
                                    self->owner_.opened(std::nullopt);
                                    if (self->live_) self->read_next();
                                });
    }

    void read_next() {
        socket_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (!self->live_) return;
            if (ec) {
                self->live_ = false;
                self->owner_.lost(ec == websocket::error::closed ? "the server closed the connection" : ec.message());
                return;
            }
            // When the app falls behind, reading stops: what the server sends then waits in the
            // socket, and TCP slows the server down instead of the link queueing without bound.
            // The room protocol is text; binary messages carry nothing for it.
            if (self->socket_.got_text()) {
                const std::string text = beast::buffers_to_string(self->buffer_.data());
                self->buffer_.consume(self->buffer_.size());
                self->paused_ = !self->owner_.text(text);
            } else {
                self->buffer_.consume(self->buffer_.size());
            }
            if (self->live_ && !self->paused_) self->read_next();
        });
    }

    void write_next() {
        auto written = [self = this->shared_from_this()](beast::error_code ec, size_t) {
            // The message's text had to live until its write completed; only now can it go.
            const bool join = self->outbox_.front().join;
            self->outbox_.pop_front();
            if (!self->live_) return;
            if (ec) {
                self->live_ = false;
                self->owner_.write_failed(join);
                return;
            }
            if (!self->outbox_.empty()) self->write_next();
        };
        // A write a test picks out fails as on a broken pipe, without the race of a real
        // failure against the read side seeing the loss first.
        if (fail_write_ && fail_write_(outbox_.front().text))
            return asio::post(socket_.get_executor(), [written = std::move(written)]() mutable {
                written(asio::error::broken_pipe, 0);
            });
        socket_.text(true);
        socket_.async_write(asio::buffer(outbox_.front().text), std::move(written));
    }

    asio::ip::tcp::resolver resolver_;
    RoomAddress address_;
    std::string authorization_;
    Owner owner_;
    std::function<bool(std::string_view)> fail_write_;
    std::shared_ptr<asio::ssl::context> tls_;  // before the socket, which refers to it
    Socket socket_;
    beast::flat_buffer buffer_;
    beast::http::response<beast::http::string_body> answer_;
    std::deque<Outgoing> outbox_;
    bool live_ = true;
    bool pinging_ = false;
    bool closing_ = false;
    bool paused_ = false;
};

}  // namespace

base::Result<RoomAddress> room_address(std::string_view server) {
    while (server.ends_with('/')) server.remove_suffix(1);
    std::string address;
    if (server.starts_with("https://"))
        address = fmt::format("wss://{}/api/v1/connect", server.substr(8));
    else if (server.starts_with("http://"))
        address = fmt::format("ws://{}/api/v1/connect", server.substr(7));
    else
        return base::fail(fmt::format("not a server address: {}", server));
    const auto url = base::parse_url(address);
    if (!url || !url->host || url->host->empty()) return base::fail(fmt::format("invalid server address: {}", address));
    RoomAddress out;
    out.secure = url->scheme == "wss";
    out.host = *url->host;
    if (out.host.starts_with('[')) out.host = out.host.substr(1, out.host.size() - 2);
    out.port = url->port.value_or(out.secure ? 443 : 80);
    out.host_header = url->port ? fmt::format("{}:{}", *url->host, *url->port) : *url->host;
    out.target = url->path + (url->query ? "?" + *url->query : "");
    return out;
}

std::string describe_handshake_error(const boost::system::error_code& error,
                                     const beast::http::response<beast::http::string_body>& answer) {
    const unsigned status = answer.result_int();
    if (error == websocket::error::upgrade_declined && status != 101) {
        const auto known = beast::http::int_to_status(status);
        const std::string_view phrase = known == beast::http::status::unknown
                                            ? std::string_view("<unknown status code>")
                                            : std::string_view(beast::http::obsolete_reason(known));
        return fmt::format("the server refused the connection ({} {})", status, phrase);
    }
    return error.message();
}

void trust_only_ca_for_tests(std::string pem) {
    std::lock_guard lock(test_authority.lock);
    test_authority.pem = std::move(pem);
}

std::shared_ptr<asio::ssl::context> client_tls() {
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    std::string pem;
    {
        std::lock_guard lock(test_authority.lock);
        pem = test_authority.pem;
    }
    beast::error_code ignored;
    if (pem.empty())
        tls->set_default_verify_paths(ignored);
    else
        tls->add_certificate_authority(asio::buffer(pem), ignored);
    return tls;
}

std::shared_ptr<Link> Link::open(asio::io_context& io, const RoomAddress& address, std::string authorization,
                                 Owner owner, std::function<bool(std::string_view)> fail_write) {
    if (address.secure) {
        auto link = std::make_shared<LinkOver<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>>(
            io, address, std::move(authorization), std::move(owner), std::move(fail_write), client_tls());
        link->start();
        return link;
    }
    auto link = std::make_shared<LinkOver<websocket::stream<beast::tcp_stream>>>(
        io, address, std::move(authorization), std::move(owner), std::move(fail_write), nullptr);
    link->start();
    return link;
}

}  // namespace room_client
