// Frames through a real WebSocket: the loopback room server on one side, a plain client
// socket on the other.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <string>

#include "frame_cases.h"
#include "room_client/frames.h"
#include "room_server.h"

using namespace room_client;

namespace {

namespace beast = boost::beast;

class PlainSocket {
public:
    explicit PlainSocket(int port, std::string_view bearer = "") : socket_(io_) {
        beast::get_lowest_layer(socket_).connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
        socket_.set_option(beast::websocket::stream_base::decorator([bearer = std::string(bearer)](auto& request) {
            if (!bearer.empty()) request.set(beast::http::field::authorization, "Bearer " + bearer);
        }));
        socket_.read_message_max(64 << 20);
        socket_.handshake("127.0.0.1", "/api/v1/connect", error_);
    }

    beast::error_code handshake_error() const { return error_; }
    void send(const std::string& text) {
        socket_.text(true);
        socket_.write(boost::asio::buffer(text));
    }
    std::string read() {
        beast::flat_buffer buffer;
        socket_.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }

private:
    boost::asio::io_context io_;
    beast::websocket::stream<boost::asio::ip::tcp::socket> socket_;
    beast::error_code error_;
};

// The status of the answer to an upgrade request, read as plain HTTP.
unsigned upgrade_status(int port) {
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
    beast::http::read(stream, buffer, response);
    return response.result_int();
}

std::string frame_text(const ClientFrame& frame) {
    std::string out;
    write_client_frame(out, frame);
    return out;
}

}  // namespace

TEST(RoomWire, WrittenFramesArriveByteForByte) {
    RoomServer server;
    PlainSocket socket(server.port(), "secret-token");
    ASSERT_FALSE(socket.handshake_error()) << socket.handshake_error().message();
    const std::vector<std::string> texts = {
        frame_text({ClientFrame::Join{"r", std::nullopt, 42, false}}),
        frame_text({ClientFrame::Send{"r", "chat", JsonObject{{"text", "h\u00e9 \"there\"\n"}, {"n", -1.25}}, 1}}),
        frame_text({ClientFrame::Fast{"r", "pos", JsonArray{0.1, 1e300, 18446744073709551615u}}}),
        frame_text({ClientFrame::Leave{"r"}}),
    };
    for (const std::string& text : texts) socket.send(text);
    ASSERT_TRUE(server.wait_for_messages(texts.size()));
    EXPECT_EQ(server.messages(), texts);
    ASSERT_EQ(server.upgrades().size(), 1u);
    EXPECT_EQ(server.upgrades()[0].target, "/api/v1/connect");
    EXPECT_EQ(server.upgrades()[0].header("authorization"), "Bearer secret-token");
}

TEST(RoomWire, ScriptedFramesReadBackAsTheTablesSay) {
    const std::string big(1 << 20, 'x');
    const std::string deep = R"({"t":"fast","room":"r","kind":"k","data":)" + std::string(126, '[') + std::string(126, ']') + "}";
    RoomServer server;
    server.greet_with({R"({"t":"message","room":"r","seq":1,"kind":"blob","data":")" + big + R"("})", deep,
                       "not json", deep.substr(0, deep.size() - 1) + "]}"});
    server.respond_with([](const std::string& received) {
        return std::vector<std::string>{R"({"t":"ack","room":"r","id":)" + received + "}"};
    });
    PlainSocket socket(server.port());
    ASSERT_FALSE(socket.handshake_error()) << socket.handshake_error().message();

    EXPECT_EQ(read_frame<ServerFrame::Message>(socket.read()).data, JsonValue(big));
    EXPECT_EQ(frame_error(socket.read()), "(read)");
    EXPECT_EQ(frame_error(socket.read()), "expected ident at line 1 column 2");
    EXPECT_EQ(frame_error(socket.read()), "expected `,` or `}` at line 1 column " + std::to_string(deep.size()));
    socket.send("7");
    EXPECT_EQ(read_frame<ServerFrame::Ack>(socket.read()), (ServerFrame::Ack{"r", 7}));
}

TEST(RoomWire, TheServerCanRefuseOrDropTheUpgrade) {
    RoomServer server;
    server.answer(RoomServer::Upgrade::refuse, 401);
    EXPECT_EQ(PlainSocket(server.port()).handshake_error(), beast::websocket::error::upgrade_declined);
    EXPECT_EQ(upgrade_status(server.port()), 401u);
    server.answer(RoomServer::Upgrade::close);
    {
        PlainSocket socket(server.port());
        EXPECT_TRUE(socket.handshake_error());
    }
    EXPECT_EQ(server.upgrades().size(), 3u);
    EXPECT_EQ(server.accepted(), 0u);
}
