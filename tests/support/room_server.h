#pragma once
// The room server's side for room client tests: a WebSocket server on 127.0.0.1 at a free
// port that records every upgrade request (target and headers) and every text message it
// receives, sends scripted text messages (on each new connection, in answer to each message
// received, at any time, or as a flood), and can instead refuse the upgrade with an HTTP status, close the
// connection after the request, or go silent and never answer. Given a TestCertificate it
// speaks wss. It stops when dropped. Its WebSocket code compiles once, in room_server.cpp,
// so a test that starts one does not parse or instantiate the networking templates.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TestCertificate;

struct SeenUpgrade {
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;

    // Names compare without regard to ASCII case, as HTTP's do.
    std::optional<std::string> header(std::string_view name) const;
};

class RoomServer {
public:
    enum class Upgrade { accept, refuse, close, silent };
    // The messages to send in answer to one received text message.
    using Responder = std::function<std::vector<std::string>(const std::string& received)>;
    // The status and body of the answer to a plain HTTP request (not an upgrade).
    using HttpHandler = std::function<std::pair<unsigned, std::string>(const SeenUpgrade& request, const std::string& body)>;

    RoomServer();
    explicit RoomServer(const TestCertificate& certificate);
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    int port() const;
    std::string url() const;

    // How later upgrade requests are answered; `status` is the refusal's.
    void answer(Upgrade how, unsigned status = 401);
    // Sent on every connection as soon as it is accepted.
    void greet_with(std::vector<std::string> texts);
    // Plain HTTP requests are recorded among the upgrades and answered by `handler`.
    void serve_http(HttpHandler handler);
    void respond_with(Responder responder);
    // On the latest accepted connection, if it is still open.
    void send(std::string text);
    // A close frame on the latest accepted connection.
    void close();
    // Keeps the latest accepted connection busy: whenever it has nothing left to send, it
    // sends the next text of `next` (called on the server's thread), so a flood runs as fast as
    // the client reads. An empty function ends the flood.
    void flood(std::function<std::string()> next);
    // The texts sent by floods so far.
    size_t flooded();

    std::vector<std::string> messages();
    std::vector<SeenUpgrade> upgrades();
    size_t accepted();
    size_t pings();
    bool wait_for_messages(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool wait_for_upgrades(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool wait_for_pings(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool wait_for_accepted(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    class State;
    std::unique_ptr<State> state_;
};
