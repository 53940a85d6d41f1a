/*
 * Talks WebSocket synchronously through Beast: connecting, sending and reading each block the
 * calling thread. The constructor keeps the upgrade's outcome in State, where handshake() and
 * handshake_message() find it. A separate function writes the upgrade request by hand to get at
 * the bare HTTP status.
 */
#include "plain_room_socket.h"

#include <utility>  // before Asio, whose headers use std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace beast = boost::beast;

class PlainRoomSocket::State {
public:
    boost::asio::io_context io;
    // Built on io, so it must be declared after it and is destroyed before it.
    beast::websocket::stream<boost::asio::ip::tcp::socket> socket{io};
    beast::error_code error;
};

PlainRoomSocket::PlainRoomSocket(int port, std::string_view bearer) : state_(std::make_unique<State>()) {
    auto& socket = state_->socket;
    beast::get_lowest_layer(socket).connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    // Runs while handshake() builds the request, so it must be set before that call.
    socket.set_option(beast::websocket::stream_base::decorator([bearer = std::string(bearer)](auto& request) {
        if (!bearer.empty()) request.set(beast::http::field::authorization, "Bearer " + bearer);
    }));
    // 64 << 20 is 67,108,864 bytes; a longer message makes read() throw.
    socket.read_message_max(64 << 20);
    // With an error code a refusal is kept for handshake(), whereas a failed connect above throws.
    socket.handshake("127.0.0.1", "/api/v1/connect", state_->error);
}

// Defined here because unique_ptr needs the complete State to delete it.
PlainRoomSocket::~PlainRoomSocket() = default;

PlainRoomSocket::Handshake PlainRoomSocket::handshake() const {
    if (!state_->error) return Handshake::done;
    // Declined means the server answered in HTTP without switching protocols.
    return state_->error == beast::websocket::error::upgrade_declined ? Handshake::declined : Handshake::failed;
}

std::string PlainRoomSocket::handshake_message() const { return state_->error.message(); }

void PlainRoomSocket::send(const std::string& text) {
    state_->socket.text(true);
    state_->socket.write(boost::asio::buffer(text));
}

std::string PlainRoomSocket::read() {
    beast::flat_buffer buffer;
    state_->socket.read(buffer);
    return beast::buffers_to_string(buffer.data());
}

unsigned room_upgrade_status(int port) {
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    beast::http::request<beast::http::empty_body> request{beast::http::verb::get, "/api/v1/connect", 11};
    request.set(beast::http::field::host, "127.0.0.1");
    request.set(beast::http::field::upgrade, "websocket");
    request.set(beast::http::field::connection, "Upgrade");
    request.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    request.set(beast::http::field::sec_websocket_version, "13");
    beast::http::write(stream, request);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    // A 101 answer has no body, so this returns after its head.
    beast::http::read(stream, buffer, response);
    return response.result_int();
}
