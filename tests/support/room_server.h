#pragma once
// The room server's side for room client tests: a WebSocket server on 127.0.0.1 at a free
// port that records every upgrade request (target and headers) and every text message it
// receives, sends scripted text messages (on each new connection, in answer to each message
// received, or at any time), and can instead refuse the upgrade with an HTTP status, close the
// connection after the request, or go silent and never answer. It stops when dropped.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct SeenUpgrade {
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;

    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [key, value] : headers)
            if (boost::beast::iequals(key, boost::beast::string_view(name.data(), name.size()))) return value;
        return std::nullopt;
    }
};

class RoomServer {
public:
    enum class Upgrade { accept, refuse, close, silent };
    // The messages to send in answer to one received text message.
    using Responder = std::function<std::vector<std::string>(const std::string& received)>;

    RoomServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~RoomServer() {
        io_.stop();
        thread_.join();
    }
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    int port() const { return acceptor_.local_endpoint().port(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }

    // How later upgrade requests are answered; `status` is the refusal's.
    void answer(Upgrade how, unsigned status = 401) {
        std::lock_guard lock(mutex_);
        upgrade_ = how;
        refusal_status_ = status;
    }
    // Sent on every connection as soon as it is accepted.
    void greet_with(std::vector<std::string> texts) {
        std::lock_guard lock(mutex_);
        greeting_ = std::move(texts);
    }
    void respond_with(Responder responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }
    // On the latest accepted connection, if it is still open.
    void send(std::string text) {
        boost::asio::post(io_, [this, text = std::move(text)]() mutable {
            if (auto session = current_.lock()) session->queue(std::move(text));
        });
    }
    // A close frame on the latest accepted connection.
    void close() {
        boost::asio::post(io_, [this] {
            if (auto session = current_.lock()) session->close();
        });
    }

    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<SeenUpgrade> upgrades() {
        std::lock_guard lock(mutex_);
        return upgrades_;
    }
    size_t accepted() {
        std::lock_guard lock(mutex_);
        return accepted_;
    }
    bool wait_for_messages(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
    }
    bool wait_for_upgrades(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return upgrades_.size() >= count; });
    }
    bool wait_for_accepted(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return accepted_ >= count; });
    }

private:
    using Tcp = boost::beast::tcp_stream;
    using Socket = boost::beast::websocket::stream<Tcp>;

    class Session : public std::enable_shared_from_this<Session> {
    public:
        Session(RoomServer& server, boost::asio::ip::tcp::socket socket) : server_(server), tcp_(std::move(socket)) {}

        void start() {
            boost::beast::http::async_read(tcp_, buffer_, request_,
                                           [self = shared_from_this()](boost::beast::error_code ec, size_t) {
                                               if (!ec) self->on_request();
                                           });
        }
        void queue(std::string text) {
            outbox_.push_back(std::move(text));
            if (outbox_.size() == 1) write_next();
        }
        void close() {
            socket_->async_close(boost::beast::websocket::close_code::normal,
                                 [self = shared_from_this()](boost::beast::error_code) {});
        }

    private:
        void on_request() {
            const auto [how, status] = server_.record_upgrade(request_);
            switch (how) {
                case Upgrade::accept: {
                    socket_.emplace(std::move(tcp_));
                    socket_->read_message_max(64 << 20);
                    socket_->async_accept(request_, [self = shared_from_this()](boost::beast::error_code ec) {
                        if (!ec) self->on_open();
                    });
                    break;
                }
                case Upgrade::refuse: {
                    auto response = std::make_shared<boost::beast::http::response<boost::beast::http::string_body>>(
                        static_cast<boost::beast::http::status>(status), request_.version());
                    response->keep_alive(false);
                    response->prepare_payload();
                    boost::beast::http::async_write(
                        tcp_, *response, [self = shared_from_this(), response](boost::beast::error_code, size_t) {
                            boost::beast::error_code ignored;
                            self->tcp_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
                        });
                    break;
                }
                case Upgrade::close: tcp_.close(); break;
                case Upgrade::silent: server_.held_.push_back(shared_from_this()); break;
            }
        }
        void on_open() {
            for (std::string& text : server_.opened(shared_from_this())) queue(std::move(text));
            read_next();
        }
        void read_next() {
            socket_->async_read(buffer_, [self = shared_from_this()](boost::beast::error_code ec, size_t) {
                if (ec) return;
                std::string text = boost::beast::buffers_to_string(self->buffer_.data());
                self->buffer_.consume(self->buffer_.size());
                if (self->socket_->got_text())
                    for (std::string& answer : self->server_.received(std::move(text))) self->queue(std::move(answer));
                self->read_next();
            });
        }
        void write_next() {
            socket_->text(true);
            socket_->async_write(boost::asio::buffer(outbox_.front()),
                                 [self = shared_from_this()](boost::beast::error_code ec, size_t) {
                                     self->outbox_.pop_front();
                                     if (!ec && !self->outbox_.empty()) self->write_next();
                                 });
        }

        RoomServer& server_;
        Tcp tcp_;
        std::optional<Socket> socket_;
        boost::beast::flat_buffer buffer_;
        boost::beast::http::request<boost::beast::http::string_body> request_;
        std::deque<std::string> outbox_;
    };

    void accept() {
        acceptor_.async_accept([this](boost::beast::error_code ec, boost::asio::ip::tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(*this, std::move(socket))->start();
            accept();
        });
    }

    std::pair<Upgrade, unsigned> record_upgrade(const boost::beast::http::request<boost::beast::http::string_body>& request) {
        SeenUpgrade seen{std::string(request.target()), {}};
        for (const auto& field : request) seen.headers.emplace_back(field.name_string(), field.value());
        std::lock_guard lock(mutex_);
        upgrades_.push_back(std::move(seen));
        changed_.notify_all();
        return {upgrade_, refusal_status_};
    }
    std::vector<std::string> opened(std::shared_ptr<Session> session) {
        current_ = session;
        std::lock_guard lock(mutex_);
        ++accepted_;
        changed_.notify_all();
        return greeting_;
    }
    std::vector<std::string> received(std::string text) {
        std::unique_lock lock(mutex_);
        messages_.push_back(text);
        changed_.notify_all();
        Responder responder = responder_;
        lock.unlock();
        return responder ? responder(text) : std::vector<std::string>{};
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::weak_ptr<Session> current_;                 // on the server's thread only
    std::vector<std::shared_ptr<Session>> held_;     // silent connections, kept open
    std::mutex mutex_;
    std::condition_variable changed_;
    Upgrade upgrade_ = Upgrade::accept;
    unsigned refusal_status_ = 401;
    std::vector<std::string> greeting_;
    Responder responder_;
    std::vector<std::string> messages_;
    std::vector<SeenUpgrade> upgrades_;
    size_t accepted_ = 0;
    std::thread thread_;
};
