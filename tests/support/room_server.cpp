/*
 * Plays the far end of a WebSocket client from one background thread, while the RoomServer methods
 * forward to a State that owns the io_context, the acceptor and that thread. An accepted socket
 * becomes a Session, which does a TLS handshake if there is a certificate, reads one HTTP request,
 * and then upgrades, answers plainly, closes or stays silent. Sessions record what they see under
 * mutex_ and wake test threads waiting on changed_. Calls that act on a live connection are posted
 * to io_, so sockets and outboxes are used on the server's thread alone.
 */
#include "room_server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "test_certificate.h"

// The first match wins when a header is repeated. A header that is present but empty gives an
// empty string, not nullopt.
std::optional<std::string> SeenUpgrade::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (boost::beast::iequals(key, boost::beast::string_view(name.data(), name.size()))) return value;
    return std::nullopt;
}

class RoomServer::State {
public:
    // Port 0 lets the system choose a free port, and the acceptor listens once constructed, so
    // port() is valid straight away. start() runs in the body because its thread uses members
    // declared after acceptor_.
    State() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) { start(); }
    explicit State(const TestCertificate& certificate)
        : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        // The context must be ready before start(), because accept() looks at tls_ to choose the
        // kind of session.
        tls_.emplace(boost::asio::ssl::context::tls_server);
        tls_->use_certificate(boost::asio::buffer(certificate.pem()), boost::asio::ssl::context::pem);
        tls_->use_private_key(boost::asio::buffer(certificate.key_pem()), boost::asio::ssl::context::pem);
        start();
    }
    // stop() makes run() return even with connections still open, and the join ensures that no
    // handler is running while the members are destroyed.
    ~State() {
        io_.stop();
        thread_.join();
    }

    int port() const { return acceptor_.local_endpoint().port(); }
    std::string url() const { return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port()); }

    void answer(Upgrade how, unsigned status) {
        std::lock_guard lock(mutex_);
        upgrade_ = how;
        refusal_status_ = status;
    }
    void greet_with(std::vector<std::string> texts) {
        std::lock_guard lock(mutex_);
        greeting_ = std::move(texts);
    }
    void serve_http(HttpHandler handler) {
        std::lock_guard lock(mutex_);
        http_ = std::move(handler);
    }
    void respond_with(Responder responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }
    // Returns before anything is sent. The connection is looked up later, on the server's thread,
    // and the text is dropped if it has gone by then.
    void send(std::string text) {
        boost::asio::post(io_, [this, text = std::move(text)]() mutable {
            if (auto session = current_.lock()) session->queue(std::move(text));
        });
    }
    void close() {
        boost::asio::post(io_, [this] {
            if (auto session = current_.lock()) session->close();
        });
    }
    // A flood otherwise advances only when a write finishes, so idle() gives a quiet connection
    // its first text. If texts are still waiting, idle() does nothing and the last write's handler
    // starts the flood.
    void flood(std::function<std::string()> next) {
        boost::asio::post(io_, [this, next = std::move(next)]() mutable {
            flood_ = std::move(next);
            if (auto session = current_.lock()) session->idle();
        });
    }
    size_t flooded() { return flooded_.load(); }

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
    size_t pings() {
        std::lock_guard lock(mutex_);
        return pings_;
    }
    // Counts run from the server's start, not from this call: after 2 earlier messages, waiting
    // for one more takes a count of 3. Returns true at once if the count is already reached, and
    // false when the limit passes first.
    bool wait_for_messages(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
    }
    bool wait_for_upgrades(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return upgrades_.size() >= count; });
    }
    bool wait_for_pings(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return pings_ >= count; });
    }
    bool wait_for_accepted(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return accepted_ >= count; });
    }

private:
    // What the test thread may ask of the latest connection, on the server's thread.
    class Connection {
    public:
        virtual ~Connection() = default;
        virtual void queue(std::string text) = 0;
        virtual void close() = 0;
        // Sends the flood's next text when nothing else waits.
        virtual void idle() = 0;
    };

    // Stream is a plain or a TLS stream, and the Connection base lets current_ point at either.
    // Pending handlers hold `self`, so a session lives as long as it has an operation under way
    // and is then destroyed, unless held_ keeps it.
    template <class Stream>
    class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
    public:
        Session(State& server, Stream stream) : server_(server), stream_(std::move(stream)) {}

        void start() {
            if constexpr (std::is_same_v<Stream, boost::beast::tcp_stream>) {
                read_request();
            } else {
                stream_.async_handshake(boost::asio::ssl::stream_base::server,
                                        [self = this->shared_from_this()](boost::beast::error_code ec) {
                                            if (!ec) self->read_request();
                                        });
            }
        }
        void queue(std::string text) override {
            // Beast allows one write at a time, so only a text that finds the outbox empty starts
            // one. Of two texts queued together, the first makes the size 1 and is written; the
            // second makes it 2 and waits for write_next()'s handler.
            outbox_.push_back(std::move(text));
            if (outbox_.size() == 1) write_next();
        }
        void idle() override {
            if (outbox_.empty() && socket_) {
                if (std::optional<std::string> next = server_.next_flooded()) queue(std::move(*next));
            }
        }
        void close() override {
            // Beast lets a close run beside a pending read and write. The pending read then ends
            // with an error, which stops the read loop.
            socket_->async_close(boost::beast::websocket::close_code::normal,
                                 [self = this->shared_from_this()](boost::beast::error_code) {});
        }

    private:
        void read_request() {
            boost::beast::http::async_read(stream_, buffer_, request_,
                                           [self = this->shared_from_this()](boost::beast::error_code ec, size_t) {
                                               if (!ec) self->on_request();
                                           });
        }
        void on_request() {
            // Recording comes first, so plain requests and ones left unanswered also show up in
            // upgrades() and wake its waiters.
            const auto [how, status] = server_.record_upgrade(request_);
            if (!boost::beast::websocket::is_upgrade(request_)) {
                if (auto handler = server_.http_handler()) {
                    // back() is this very request: requests are recorded on this one thread, so
                    // none can come in between. Without a handler, a plain request falls through
                    // to the switch like an upgrade.
                    auto [code, body] = handler(server_.upgrades().back(), request_.body());
                    return answer_plainly(code, std::move(body));
                }
            }
            switch (how) {
                case Upgrade::accept: {
                    // From here on the connection is used through socket_, since stream_ has been
                    // moved from.
                    socket_.emplace(std::move(stream_));
                    // 64 << 20 is 67,108,864 bytes; a longer message fails the read and ends the
                    // loop.
                    socket_->read_message_max(64 << 20);
                    socket_->async_accept(request_, [self = this->shared_from_this()](boost::beast::error_code ec) {
                        if (!ec) self->on_open();
                    });
                    break;
                }
                case Upgrade::refuse: answer_plainly(status, ""); break;
                case Upgrade::close: boost::beast::get_lowest_layer(stream_).close(); break;
                // Nothing is pending on this session, so without held_ its last reference would go
                // and the socket would close, which the client would notice. It stays open until
                // State is destroyed.
                case Upgrade::silent: server_.held_.push_back(this->shared_from_this()); break;
            }
        }
        // One HTTP answer, then the connection ends.
        void answer_plainly(unsigned status, std::string body) {
            // The write reads from the response after this method returns, so the handler shares
            // ownership of it.
            auto response = std::make_shared<boost::beast::http::response<boost::beast::http::string_body>>(
                static_cast<boost::beast::http::status>(status), request_.version());
            response->body() = std::move(body);
            response->keep_alive(false);
            // Sets Content-Length from the body, so it must follow the body's assignment.
            response->prepare_payload();
            boost::beast::http::async_write(
                stream_, *response, [self = this->shared_from_this(), response](boost::beast::error_code, size_t) {
                    boost::beast::error_code ignored;
                    boost::beast::get_lowest_layer(self->stream_).socket().shutdown(
                        boost::asio::ip::tcp::socket::shutdown_both, ignored);
                });
        }
        void on_open() {
            // Captures the server and not `self`: the socket stores this callback, and a session
            // owned by its own socket would never be freed.
            socket_->control_callback([&server = server_](boost::beast::websocket::frame_type kind, boost::beast::string_view) {
                if (kind == boost::beast::websocket::frame_type::ping) server.pinged();
            });
            // Greetings are queued before the first read, so they go out ahead of any responder's
            // answers.
            for (std::string& text : server_.opened(this->shared_from_this())) queue(std::move(text));
            read_next();
        }
        void read_next() {
            socket_->async_read(buffer_, [self = this->shared_from_this()](boost::beast::error_code ec, size_t) {
                if (ec) return;
                std::string text = boost::beast::buffers_to_string(self->buffer_.data());
                // async_read appends to the buffer, so without this the next text would begin with
                // the bytes of this one.
                self->buffer_.consume(self->buffer_.size());
                // Binary messages are read but neither recorded nor answered.
                if (self->socket_->got_text())
                    for (std::string& answer : self->server_.received(std::move(text))) self->queue(std::move(answer));
                self->read_next();
            });
        }
        void write_next() {
            socket_->text(true);
            socket_->async_write(boost::asio::buffer(outbox_.front()),
                                 [self = this->shared_from_this()](boost::beast::error_code ec, size_t) {
                                     // The write used the front string's own memory, so it can be
                                     // removed only now.
                                     self->outbox_.pop_front();
                                     if (ec) return;
                                     // Waiting texts go before the flood, and only the latest
                                     // connection draws from it; an older one falls quiet.
                                     if (!self->outbox_.empty()) self->write_next();
                                     else if (self->server_.current_.lock() == self) self->idle();
                                 });
        }

        State& server_;
        Stream stream_;
        std::optional<boost::beast::websocket::stream<Stream>> socket_;
        boost::beast::flat_buffer buffer_;
        boost::beast::http::request<boost::beast::http::string_body> request_;
        std::deque<std::string> outbox_;
    };

    void start() {
        // run() returns at once when there is no work, so the first accept must be pending before
        // the thread starts.
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    void accept() {
        acceptor_.async_accept([this](boost::beast::error_code ec, boost::asio::ip::tcp::socket socket) {
            if (ec) return;
            if (tls_)
                std::make_shared<Session<boost::beast::ssl_stream<boost::beast::tcp_stream>>>(
                    *this, boost::beast::ssl_stream<boost::beast::tcp_stream>(boost::beast::tcp_stream(std::move(socket)), *tls_))
                    ->start();
            else
                std::make_shared<Session<boost::beast::tcp_stream>>(*this, boost::beast::tcp_stream(std::move(socket)))->start();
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
    HttpHandler http_handler() {
        std::lock_guard lock(mutex_);
        return http_;
    }
    // accepted_ counts finished WebSocket handshakes, not TCP connections or plain requests. A
    // send() made after wait_for_accepted() is posted behind the handler that calls this, so its
    // text follows the greeting.
    std::vector<std::string> opened(std::shared_ptr<Connection> session) {
        current_ = session;
        std::lock_guard lock(mutex_);
        ++accepted_;
        changed_.notify_all();
        return greeting_;
    }
    void pinged() {
        std::lock_guard lock(mutex_);
        ++pings_;
        changed_.notify_all();
    }
    // On the server's thread.
    std::optional<std::string> next_flooded() {
        if (!flood_) return std::nullopt;
        // Counts texts as they are taken from the flood, before their write has finished.
        ++flooded_;
        return flood_();
    }
    std::vector<std::string> received(std::string text) {
        std::unique_lock lock(mutex_);
        messages_.push_back(text);
        changed_.notify_all();
        // The responder is copied and called without the lock, so it may itself call methods such
        // as messages(), which would otherwise deadlock on mutex_. The received text is already
        // recorded by then.
        Responder responder = responder_;
        lock.unlock();
        return responder ? responder(text) : std::vector<std::string>{};
    }

    // Declared first so that it is destroyed last, after the acceptor and the held sessions whose
    // sockets depend on it.
    boost::asio::io_context io_;
    std::optional<boost::asio::ssl::context> tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::weak_ptr<Connection> current_;               // on the server's thread only
    std::function<std::string()> flood_;              // on the server's thread only
    std::atomic<size_t> flooded_{0};
    std::vector<std::shared_ptr<Connection>> held_;   // silent connections, kept open
    // Guards the members from upgrade_ to pings_, which both the test and the server's thread use.
    std::mutex mutex_;
    std::condition_variable changed_;
    Upgrade upgrade_ = Upgrade::accept;
    unsigned refusal_status_ = 401;
    std::vector<std::string> greeting_;
    Responder responder_;
    HttpHandler http_;
    std::vector<std::string> messages_;
    std::vector<SeenUpgrade> upgrades_;
    size_t accepted_ = 0;
    size_t pings_ = 0;
    std::thread thread_;
};

RoomServer::RoomServer() : state_(std::make_unique<State>()) {}
RoomServer::RoomServer(const TestCertificate& certificate) : state_(std::make_unique<State>(certificate)) {}
// Defined here because unique_ptr needs the complete State to delete it.
RoomServer::~RoomServer() = default;

int RoomServer::port() const { return state_->port(); }
std::string RoomServer::url() const { return state_->url(); }
void RoomServer::answer(Upgrade how, unsigned status) { state_->answer(how, status); }
void RoomServer::greet_with(std::vector<std::string> texts) { state_->greet_with(std::move(texts)); }
void RoomServer::serve_http(HttpHandler handler) { state_->serve_http(std::move(handler)); }
void RoomServer::respond_with(Responder responder) { state_->respond_with(std::move(responder)); }
void RoomServer::send(std::string text) { state_->send(std::move(text)); }
void RoomServer::close() { state_->close(); }
void RoomServer::flood(std::function<std::string()> next) { state_->flood(std::move(next)); }
size_t RoomServer::flooded() { return state_->flooded(); }
std::vector<std::string> RoomServer::messages() { return state_->messages(); }
std::vector<SeenUpgrade> RoomServer::upgrades() { return state_->upgrades(); }
size_t RoomServer::accepted() { return state_->accepted(); }
size_t RoomServer::pings() { return state_->pings(); }
bool RoomServer::wait_for_messages(size_t count, std::chrono::milliseconds limit) {
    return state_->wait_for_messages(count, limit);
}
bool RoomServer::wait_for_upgrades(size_t count, std::chrono::milliseconds limit) {
    return state_->wait_for_upgrades(count, limit);
}
bool RoomServer::wait_for_pings(size_t count, std::chrono::milliseconds limit) {
    return state_->wait_for_pings(count, limit);
}
bool RoomServer::wait_for_accepted(size_t count, std::chrono::milliseconds limit) {
    return state_->wait_for_accepted(count, limit);
}
