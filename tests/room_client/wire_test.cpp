// Frames through a real WebSocket: the loopback room server on one side, a plain client
// socket on the other.
#include <gtest/gtest.h>

#include <string>

#include "frame_cases.h"
#include "plain_room_socket.h"
#include "room_client/frames.h"
#include "room_server.h"

using namespace room_client;

namespace {

// Gives the exact text the frame writer produces, so the test compares what arrived with the
// writer's own output and not with a hand-written copy.
std::string frame_text(const ClientFrame& frame) {
    std::string out;
    write_client_frame(out, frame);
    return out;
}

}  // namespace

TEST(RoomWire, WrittenFramesArriveByteForByte) {
    RoomServer server;
    PlainRoomSocket socket(server.port(), "secret-token");
    ASSERT_EQ(socket.handshake(), PlainRoomSocket::Handshake::done) << socket.handshake_message();
    // Values that a second encoding could change: a non-ASCII letter, escaped quotes and a
    // newline, fractions, a very large double and the largest u64.
    const std::vector<std::string> texts = {
        frame_text({ClientFrame::Join{"r", std::nullopt, 42, false}}),
        frame_text({ClientFrame::Send{"r", "chat", JsonObject{{"text", "h\u00e9 \"there\"\n"}, {"n", -1.25}}, 1}}),
        frame_text({ClientFrame::Fast{"r", "pos", JsonArray{0.1, 1e300, 18446744073709551615u}}}),
        frame_text({ClientFrame::Leave{"r"}}),
    };
    for (const std::string& text : texts) socket.send(text);
    // Sending does not mean the server has read the frames yet, so wait for the count before
    // comparing the list, which also checks their order.
    ASSERT_TRUE(server.wait_for_messages(texts.size()));
    EXPECT_EQ(server.messages(), texts);
    ASSERT_EQ(server.upgrades().size(), 1u);
    EXPECT_EQ(server.upgrades()[0].target, "/api/v1/connect");
    EXPECT_EQ(server.upgrades()[0].header("authorization"), "Bearer secret-token");
}

TEST(RoomWire, ScriptedFramesReadBackAsTheTablesSay) {
    const std::string big(1 << 20, 'x');
    // 126 nested arrays inside the frame's own object make 127 open levels, and this must still
    // read.
    const std::string deep = R"({"t":"fast","room":"r","kind":"k","data":)" + std::string(126, '[') + std::string(126, ']') + "}";
    RoomServer server;
    // The last frame is the deep one with an extra bracket in place of its final brace, so the
    // fault sits at column deep.size(). In "not json" the reader takes the n for the start of null
    // and stops at the o in column 2.
    server.greet_with({R"({"t":"message","room":"r","seq":1,"kind":"blob","data":")" + big + R"("})", deep,
                       "not json", deep.substr(0, deep.size() - 1) + "]}"});
    // Pastes the received text in as the id, so sending "7" must bring back an ack with the number
    // 7.
    server.respond_with([](const std::string& received) {
        return std::vector<std::string>{R"({"t":"ack","room":"r","id":)" + received + "}"};
    });
    PlainRoomSocket socket(server.port());
    ASSERT_EQ(socket.handshake(), PlainRoomSocket::Handshake::done) << socket.handshake_message();

    // The greeting frames have to be read in the order they were scripted, and the ack comes after
    // all four.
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
    EXPECT_EQ(PlainRoomSocket(server.port()).handshake(), PlainRoomSocket::Handshake::declined);
    // Makes a further upgrade request of its own, which is why the server counts three in the end:
    // this one, the declined socket and the dropped one.
    EXPECT_EQ(room_upgrade_status(server.port()), 401u);
    server.answer(RoomServer::Upgrade::close);
    {
        PlainRoomSocket socket(server.port());
        // The way a dropped connection fails is left open; it just must not count as a finished
        // handshake.
        EXPECT_NE(socket.handshake(), PlainRoomSocket::Handshake::done);
    }
    EXPECT_EQ(server.upgrades().size(), 3u);
    EXPECT_EQ(server.accepted(), 0u);
}
