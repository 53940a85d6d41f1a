#pragma once
// A bare WebSocket client for the loopback room server, to see frames on the wire without the
// room client in between. Like the server, its networking code compiles once, in its .cpp.
#include <memory>
#include <string>
#include <string_view>

class PlainRoomSocket {
public:
    enum class Handshake { done, declined, failed };

    // Connects to 127.0.0.1:`port` and asks for the room upgrade, with the bearer token when
    // one is given.
    explicit PlainRoomSocket(int port, std::string_view bearer = "");
    ~PlainRoomSocket();
    PlainRoomSocket(const PlainRoomSocket&) = delete;
    PlainRoomSocket& operator=(const PlainRoomSocket&) = delete;

    Handshake handshake() const;
    std::string handshake_message() const;
    void send(const std::string& text);
    // The next whole message; waits for it.
    std::string read();

private:
    class State;
    std::unique_ptr<State> state_;
};

// The status of the answer to an upgrade request on 127.0.0.1:`port`, read as plain HTTP.
unsigned room_upgrade_status(int port);
