// The connection thread against the loopback room server: when it connects, what it sends,
// how it reconnects, and what the server's frames do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>

#include "loopback_listener.h"
#include "room_client/link.h"
#include "room_harness.h"
#include "test_certificate.h"

using namespace room_client;
using namespace std::chrono_literals;

namespace {

// A port on 127.0.0.1 where nothing listens any more.
std::string unreachable_server() {
    // Declared outside the block so that the address outlives the listener, whose destructor runs
    // before the return.
    std::string url;
    {
        LoopbackListener listener(1);
        url = listener.url();
    }
    return url;
}

// A joined-up set of server, hand-driven clock, client and event log. Members are destroyed in
// reverse order, so the log goes before the client it was built on, and the client before the
// clock and server it uses. Keep that order when adding members.
struct Connected {
    RoomServer server;
    ManualClock clock;
    std::optional<RoomClient> client;
    std::optional<EventLog> log;

    explicit Connected(std::string token = "tok", std::function<void()> reading_paused = {}) {
        server.respond_with(confirm_joins);
        room_client::ConnectionSettings settings = clock.settings();
        settings.reading_paused = std::move(reading_paused);
        // The client is built here and not in an initializer because the server's replies and the
        // settings must be ready first. The log comes after it, as it needs a live client.
        client.emplace(RoomClient::connect(server.url(), token, "@a/b", std::move(settings)));
        log.emplace(*client);
    }
    // Joins `room` and waits for the server's confirmation.
    void join(const std::string& room) {
        client->join(room);
        // A failed ASSERT returns from this function only, so the calling test carries on after
        // it.
        ASSERT_TRUE(log->wait_for<RoomEvent::Joined>([&](const auto& joined) { return joined.room.id == room; }));
    }
    // Reads the number the client puts in its join frames, which the tests cannot know beforehand.
    // At least one join must have reached the server, or `at(0)` throws.
    uint64_t client_number() {
        const auto joins = received_with(server, R"({"t":"join")");
        // The searched key is 9 characters long with its quotes and colon, so `at` lands on the
        // first digit. `stoull` then stops at the comma that follows the number.
        const size_t at = joins.at(0).find(R"("client":)") + 9;
        return std::stoull(joins[0].substr(at));
    }
};

}  // namespace

// The five values are whether TLS is used, the host to dial, the port, the host with its port if
// the URL gives one, and the request path. Without a port in the URL, https means 443.
TEST(RoomAddresses, FollowTheServerUrl) {
    EXPECT_EQ(room_address("https://rooms.example/"),
              (RoomAddress{true, "rooms.example", 443, "rooms.example", "/api/v1/connect"}));
    EXPECT_EQ(room_address("http://127.0.0.1:8080"),
              (RoomAddress{false, "127.0.0.1", 8080, "127.0.0.1:8080", "/api/v1/connect"}));
    // Both trailing slashes are dropped before the path is appended, while the base path stays.
    EXPECT_EQ(room_address("https://rooms.example/base//")->target, "/base/api/v1/connect");
    // The brackets belong to the URL syntax for IPv6 and are not part of the host.
    EXPECT_EQ(room_address("http://[::1]:81")->host, "::1");
    // Only http and https are taken, and the match is case-sensitive, as the next check shows. The
    // error repeats the address as it was given.
    EXPECT_EQ(room_address("wss://rooms.example").error(), "not a server address: wss://rooms.example");
    EXPECT_EQ(room_address("HTTPS://rooms.example/").error(), "not a server address: HTTPS://rooms.example");
}

TEST(RoomConnections, ConnectOnlyOnceARoomIsJoined) {
    RoomServer server;
    server.respond_with(confirm_joins);
    // The extra slash checks that a whole connection, too, ends up with the plain path that is
    // compared below.
    RoomClient client = RoomClient::connect(server.url() + "/", "tok-1", "@a/b");
    EventLog log(client);
    // Real time is given for a premature connection to show up; an immediate check would pass even
    // if one was on its way.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(server.upgrades().size(), 0u);

    client.join("r");
    ASSERT_TRUE(log.wait_for<RoomEvent::Online>());
    const auto joined = log.wait_for<RoomEvent::Joined>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->room.name, "Hall");
    ASSERT_EQ(server.upgrades().size(), 1u);
    EXPECT_EQ(server.upgrades()[0].target, "/api/v1/connect");
    EXPECT_EQ(server.upgrades()[0].header("Authorization"), "Bearer tok-1");
    const auto joins = received_with(server, R"({"t":"join")");
    ASSERT_EQ(joins.size(), 1u);
    // The client number between the two compared parts varies, so only the start and end are
    // fixed. `since` is null because this room has never been confirmed.
    EXPECT_TRUE(joins[0].starts_with(R"({"t":"join","room":"r","since":null,"client":)")) << joins[0];
    EXPECT_TRUE(joins[0].ends_with(R"(,"watch":false})")) << joins[0];
}

TEST(RoomConnections, BadAddressesAndRefusalsAreOffline) {
    // Each case gets a fresh server, can set its answer, and returns the address to use. The first
    // two ignore the server, since their address is rejected before any connection.
    const struct {
        std::function<std::string(RoomServer&)> server;
        std::string text;
    } cases[] = {
        {[](RoomServer&) { return "wss://127.0.0.1:1"; }, "not a server address: wss://127.0.0.1:1"},
        {[](RoomServer&) { return "HTTPS://127.0.0.1:1"; }, "not a server address: HTTPS://127.0.0.1:1"},
        {[](RoomServer& s) {
             s.answer(RoomServer::Upgrade::refuse, 401);
             return s.url();
         },
         "the server refused the connection (401 Unauthorized)"},
        {[](RoomServer& s) {
             // 460 has no standard reason phrase, so the text carries a placeholder where the 401
             // case has "Unauthorized".
             s.answer(RoomServer::Upgrade::refuse, 460);
             return s.url();
         },
         "the server refused the connection (460 <unknown status code>)"},
    };
    for (const auto& c : cases) {
        RoomServer server;
        RoomClient client = RoomClient::connect(c.server(server), "tok", "@a/b");
        EventLog log(client);
        client.join("r");
        const auto offline = log.wait_for<RoomEvent::Offline>();
        ASSERT_TRUE(offline) << c.text;
        EXPECT_EQ(offline->text, c.text);
    }
    // A close in the middle of the handshake is a failed attempt too.
    RoomServer server;
    server.answer(RoomServer::Upgrade::close);
    RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b");
    EventLog log(client);
    client.join("r");
    EXPECT_TRUE(log.wait_for<RoomEvent::Offline>());
    // An attempt that fails during the handshake must not report `Online` first.
    for (const RoomEvent& event : log.settle()) EXPECT_FALSE(std::holds_alternative<RoomEvent::Online>(event.value));
}

// The wait doubles from 500 ms after each failed attempt and is capped at 10 s, which is why 8000
// is followed by 10000 and not 16000. The repeated last value shows that the cap holds.
TEST(RoomConnections, AnUnreachableServerBacksOff) {
    ManualClock clock;
    RoomClient client = RoomClient::connect(unreachable_server(), "tok", "@a/b", clock.settings());
    EventLog log(client);
    client.join("r");
    ASSERT_TRUE(log.wait_for<RoomEvent::Offline>());
    for (const auto gap : {500ms, 1000ms, 2000ms, 4000ms, 8000ms, 10000ms, 10000ms}) {
        // Stops 50 ms short of the due time, then checks that nothing happened. For the first gap
        // the clock moves 450 ms, then the last 50 ms that should set off the attempt.
        clock.advance(gap - 50ms);
        for (const RoomEvent& early : log.settle(100ms))
            ADD_FAILURE() << "an attempt before " << gap.count() << " ms: event " << early.value.index();
        clock.advance(50ms);
        // The 2 s are real time for the thread to notice the moved clock and fail again. They do
        // not count towards the backoff.
        const auto offline = log.wait_for<RoomEvent::Offline>({}, 2s);
        ASSERT_TRUE(offline) << "no attempt after " << gap.count() << " ms";
        EXPECT_FALSE(offline->text.empty());
    }
    // A join while waiting brings the attempt forward.
    client.join("s");
    EXPECT_TRUE(log.wait_for<RoomEvent::Offline>({}, 2s));
}

TEST(RoomConnections, OnlineOnlyOnceAnAttemptSucceedsAndPingsEvery20s) {
    ManualClock clock;
    RoomServer server;
    server.respond_with(confirm_joins);
    server.answer(RoomServer::Upgrade::refuse, 503);
    RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b", clock.settings());
    EventLog log(client);
    client.join("r");
    const auto refused = log.wait_for<RoomEvent::Offline>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, "the server refused the connection (503 Service Unavailable)");
    // The refused attempt must leave no `Online` behind, neither before nor after its `Offline`.
    for (const RoomEvent& event : log.settle()) EXPECT_FALSE(std::holds_alternative<RoomEvent::Online>(event.value));
    server.answer(RoomServer::Upgrade::accept);
    // This is exactly the first backoff step, so the second attempt is due and now meets a server
    // that accepts.
    clock.advance(500ms);
    EXPECT_TRUE(log.wait_for<RoomEvent::Online>());
    EXPECT_TRUE(log.wait_for<RoomEvent::Joined>());

    // The connection is up before the clock moves, so the ping interval has started. At 19.9 s no
    // ping may be seen, and the last 100 ms make it due.
    clock.advance(19'900ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.pings(), 0u);
    clock.advance(100ms);
    EXPECT_TRUE(server.wait_for_pings(1, 2s));
}

TEST(RoomConnections, WssChecksTheCertificate) {
    // The certificate is issued for the loopback address the client dials, so the first failure
    // comes from the issuer not being trusted and not from a wrong name.
    TestCertificate certificate("IP:127.0.0.1");
    RoomServer server(certificate);
    server.respond_with(confirm_joins);
    {
        RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b");
        EventLog log(client);
        client.join("r");
        const auto offline = log.wait_for<RoomEvent::Offline>();
        ASSERT_TRUE(offline);
        EXPECT_NE(offline->text.find("certificate"), std::string::npos) << offline->text;
    }
    // The first client is already gone at this point, so the change of trust affects only the
    // second one.
    trust_only_ca_for_tests(certificate.pem());
    {
        RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b");
        EventLog log(client);
        client.join("r");
        EXPECT_TRUE(log.wait_for<RoomEvent::Online>());
        EXPECT_TRUE(log.wait_for<RoomEvent::Joined>());
    }
    trust_only_ca_for_tests("");
    // Just the second client's connection counts as accepted; the one that failed the certificate
    // check never got that far.
    EXPECT_EQ(server.accepted(), 1u);
}

// Covers what survives a lost connection: each room's resume point, its watch flag, the client
// number and the messages not yet written.
TEST(RoomConnections, AfterAServerCloseEveryRoomIsJoinedAgain) {
    Connected c;
    c.join("a");
    c.client->watch("w");
    ASSERT_TRUE(c.log->wait_for<RoomEvent::Joined>([](const auto& j) { return j.room.id == "w"; }));
    c.server.send(R"({"t":"message","room":"a","seq":9,"kind":"k","data":1})");
    // The lower number arrives after the higher one. The resume point must stay at 9, because it
    // follows the highest `seq` seen and not the latest.
    c.server.send(R"({"t":"message","room":"a","seq":4,"kind":"k","data":2})");
    ASSERT_TRUE(c.log->wait_for<RoomEvent::Message>([](const auto& m) { return m.data == JsonValue(2); }));
    const uint64_t number = c.client_number();
    // Below 2^53 an integer survives being read as a double, as many JSON parsers do.
    EXPECT_LT(number, uint64_t{1} << 53);

    c.server.close();
    const auto offline = c.log->wait_for<RoomEvent::Offline>();
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->text, "the server closed the connection");
    // Sent while down: queued, and written after the room's next `joined`.
    c.client->send("a", "late", "x");
    // Real time passes while the manual clock stands still, so a second connection now would mean
    // the wait was skipped.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(c.server.accepted(), 1u);
    // After losing a working connection the first wait is 200 ms, shorter than the 500 ms after a
    // failed attempt.
    c.clock.advance(200ms);
    ASSERT_TRUE(c.log->wait_for<RoomEvent::Online>());
    // Five messages are the two first joins, the two rejoins and the queued send.
    ASSERT_TRUE(c.server.wait_for_messages(5));
    const auto joins = received_with(c.server, R"({"t":"join")");
    ASSERT_EQ(joins.size(), 4u);
    const std::string client = std::to_string(number);
    // Skips the two joins of the first connection. The rejoins are compared in any order, as the
    // test does not rely on the order of rooms.
    const std::vector<std::string> rejoins(joins.begin() + 2, joins.end());
    EXPECT_THAT(rejoins, testing::UnorderedElementsAre(
                             R"({"t":"join","room":"a","since":{"run":1,"seq":9},"client":)" + client + R"(,"watch":false})",
                             R"({"t":"join","room":"w","since":{"run":1,"seq":0},"client":)" + client + R"(,"watch":true})"));
    EXPECT_EQ(received_with(c.server, R"({"t":"send")"),
              std::vector<std::string>{R"({"t":"send","room":"a","kind":"late","data":"x","id":1})"});
    const auto all = c.server.messages();
    EXPECT_TRUE(all.back().starts_with(R"({"t":"send")")) << "the queued message follows the rejoin";
}

// Follows reliable messages through their queue: held until the room is joined, limited to the
// newest 256, and kept after writing until an ack covers them. Fast messages are never held.
TEST(RoomConnections, ReliableMessagesWaitForTheJoinAndAcks) {
    Connected c;
    for (int i = 1; i <= 300; ++i) c.client->send("r", "k", i);
    // Sent before the room is joined, so it is dropped; the later check for fast frames finds only
    // "now".
    c.client->send_fast("r", "early", 0);
    c.join("r");
    // One join and 256 sends. Of 300 queued messages the oldest 44 were discarded, so the ids run
    // from 45 to 300.
    ASSERT_TRUE(c.server.wait_for_messages(257));
    auto sends = received_with(c.server, R"({"t":"send")");
    ASSERT_EQ(sends.size(), 256u);
    EXPECT_EQ(sends.front(), R"({"t":"send","room":"r","kind":"k","data":45,"id":45})");
    EXPECT_EQ(sends.back(), R"({"t":"send","room":"r","kind":"k","data":300,"id":300})");
    EXPECT_TRUE(received_with(c.server, R"({"t":"fast")").empty());

    c.client->send_fast("r", "now", 1);
    // An ack covers every id up to and including its own, which leaves only 300 unacknowledged.
    c.server.send(R"({"t":"ack","room":"r","id":299})");
    c.server.send(R"({"t":"ack","room":"nowhere","id":5})");
    // Another `joined` for the same room makes the client write again what is still
    // unacknowledged, here just message 300.
    c.server.send(joined_frame("r", 2, 0));
    // The 257 earlier messages plus the fast one and the repeated 300. The send count therefore
    // grows from 256 to 257.
    ASSERT_TRUE(c.server.wait_for_messages(259));
    EXPECT_EQ(received_with(c.server, R"({"t":"fast")"),
              std::vector<std::string>{R"({"t":"fast","room":"r","kind":"now","data":1})"});
    sends = received_with(c.server, R"({"t":"send")");
    EXPECT_EQ(sends.back(), R"({"t":"send","room":"r","kind":"k","data":300,"id":300})");
    EXPECT_EQ(sends.size(), 257u);
}

TEST(RoomConnections, AJoinWhoseWriteFailsIsTriedAgainAtOnce) {
    // The first write of its kind fails; only a failed join skips the wait after a loss.
    const struct {
        std::string fails;
        bool at_once;
    } cases[] = {{R"({"t":"join")", true}, {R"({"t":"send")", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fails);
        // These locals are captured by reference in the write hook, and `armed` is atomic because
        // the connection thread changes it. They are declared before the client so that they
        // outlive it.
        std::atomic<bool> armed = true;
        ManualClock clock;
        RoomServer server;
        server.respond_with(confirm_joins);
        ConnectionSettings settings = clock.settings();
        // The exchange runs only for a text with the right prefix, so exactly the first such write
        // fails and later ones pass.
        settings.fail_write = [&](std::string_view text) { return text.starts_with(c.fails) && armed.exchange(false); };
        RoomClient client = RoomClient::connect(server.url(), "tok", "@a/b", settings);
        EventLog log(client);
        client.join("r");
        client.send("r", "k", 1);
        const auto offline = log.wait_for<RoomEvent::Offline>();
        ASSERT_TRUE(offline);
        EXPECT_EQ(offline->text, "connection lost");
        EXPECT_FALSE(armed);
        if (!c.at_once) {
            // The clock has not moved, so 300 ms of real time must not bring a second attempt;
            // advancing it by 200 ms does.
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(server.upgrades().size(), 1u) << "tried again before 0.2 s";
            clock.advance(200ms);
        }
        ASSERT_TRUE(server.wait_for_upgrades(2, 2s));
        ASSERT_TRUE(log.wait_for<RoomEvent::Online>());
        ASSERT_TRUE(log.wait_for<RoomEvent::Joined>());
        // What failed was never sent; the message goes out once, after the join that worked.
        ASSERT_TRUE(server.wait_for_messages(c.at_once ? 2 : 3, 2s));
        // The retried message keeps its id 1 and appears once.
        EXPECT_EQ(received_with(server, R"({"t":"send")"),
                  std::vector<std::string>{R"({"t":"send","room":"r","kind":"k","data":1,"id":1})"});
        EXPECT_EQ(received_with(server, R"({"t":"join")").size(), c.at_once ? 1u : 2u);
        EXPECT_EQ(server.upgrades().size(), 2u);
    }
}

// A `left` or `error` frame for a room ends the client's wish to be in it, while messages queued
// for a refused room stay. An unreadable frame gives an event and changes no room.
TEST(RoomConnections, ServerFramesChangeTheRooms) {
    Connected c;
    c.join("a");
    // From here on a join of "b" gets no reply, so the room stays unconfirmed until the test
    // refuses it.
    c.server.respond_with([](const std::string& received) {
        return received.find(R"("room":"b")") != std::string::npos ? std::vector<std::string>{} : confirm_joins(received);
    });
    c.client->join("b");  // never confirmed
    c.client->send("b", "k", "kept");
    // Only the two joins are expected; the message for "b" is held because its room has no
    // confirmation.
    ASSERT_TRUE(c.server.wait_for_messages(2));
    c.server.send(R"({"t":"error","room":"b","error":"no such room"})");
    c.server.send("not json");
    const auto refused = c.log->wait_for<RoomEvent::Error>([](const auto& e) { return e.room == "b"; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, "no such room");
    const auto garbage = c.log->wait_for<RoomEvent::Error>();
    ASSERT_TRUE(garbage);
    // The text starts with "n" as `null` does, so parsing fails on the second character, hence
    // column 2. The event has no room because none could be read.
    EXPECT_EQ(garbage->error, "unexpected frame: expected ident at line 1 column 2");
    EXPECT_EQ(garbage->room, std::nullopt);
    c.server.send(R"({"t":"left","room":"a","reason":"kicked"})");
    const auto left = c.log->wait_for<RoomEvent::Left>();
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (RoomEvent::Left{"a", "kicked"}));

    // After a reconnect nothing is joined again: "a" was left, "b" refused.
    const size_t before = c.server.messages().size();
    // Nothing is left to join, so the server's message count must stay the same for the whole
    // pause.
    c.client->reconnect();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(c.server.messages().size(), before);
    // "b" keeps its waiting message: a later join, once confirmed, writes it.
    c.server.respond_with(confirm_joins);
    c.join("b");
    // The two new messages are the join of "b" and, after its confirmation, the message queued
    // before the refusal.
    ASSERT_TRUE(c.server.wait_for_messages(before + 2));
    EXPECT_EQ(received_with(c.server, R"({"t":"send")"),
              std::vector<std::string>{R"({"t":"send","room":"b","kind":"k","data":"kept","id":1})"});
}

TEST(RoomConnections, OnlyTheRoomsAskedForReachTheApp) {
    Connected c;
    c.join("a");
    c.join("gone");
    c.client->leave("gone");
    // Two joins and the leave. Once the leave has arrived, the `left` below is an answer to it.
    ASSERT_TRUE(c.server.wait_for_messages(3));
    // The server's word that "gone" was left comes once; after it, "gone" is as unknown as a
    // room never asked for.
    c.server.send(R"({"t":"left","room":"gone","reason":"left"})");
    // One room was never asked for and the other is already over. All five kinds of frame for
    // either must be dropped, even a `joined` that would seem to open the room.
    for (const std::string room : {"stranger", "gone"}) {
        c.server.send(joined_frame(room, 5, 5));
        c.server.send(R"({"t":"message","room":")" + room + R"(","seq":1,"from":"x","kind":"@joined","data":{"name":"X"}})");
        c.server.send(R"({"t":"fast","room":")" + room + R"(","from":"x","kind":"pos","data":1})");
        c.server.send(R"({"t":"left","room":")" + room + R"(","reason":"kicked"})");
        c.server.send(R"({"t":"error","room":")" + room + R"(","error":"no such room"})");
    }
    // An error without a room concerns the whole connection, so it passes the room filter.
    c.server.send(R"({"t":"error","room":null,"error":"busy"})");
    c.server.send(R"({"t":"fast","room":"a","from":"x","kind":"pos","data":2})");
    c.server.send(R"({"t":"message","room":"a","seq":1,"kind":"end","data":null})");
    // Marks the end of the frames. As events keep their order, whatever the earlier frames caused
    // has arrived by the time this one does.
    const RoomEvent end{RoomEvent::Message{"a", std::nullopt, "end", nullptr}};
    std::vector<RoomEvent> arrived;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (std::ranges::find(arrived, end) == arrived.end() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(2ms);
        for (RoomEvent& event : c.client->poll_event()) arrived.push_back(std::move(event));
    }
    // Leaves a moment for stray events after the marker; the exact list below would then fail on
    // them.
    std::this_thread::sleep_for(50ms);
    for (RoomEvent& event : c.client->poll_event()) arrived.push_back(std::move(event));
    EXPECT_THAT(arrived, testing::ElementsAre(RoomEvent{RoomEvent::Left{"gone", "left"}},
                                              RoomEvent{RoomEvent::Error{std::nullopt, "busy"}},
                                              RoomEvent{RoomEvent::Fast{"a", "x", "pos", 2}}, end));
}

// A slow app must not make the client's queue grow without limit. There is a bound on the number
// of events and one on their bytes, and each case is shaped to reach a different one first.
TEST(RoomConnections, ReadingWaitsForTheAppToTakeItsEvents) {
    struct Case {
        const char* name;
        size_t data_bytes;
        // The most events one poll may find. For large messages it is the byte bound divided by 1
        // MiB, the size of each message's data.
        size_t most_waiting;
    };
    for (const Case& test : {
             Case{"many small messages", 100, max_waiting_events},
             Case{"large messages", 1u << 20, max_waiting_event_bytes / (1u << 20)},
         }) {
        SCOPED_TRACE(test.name);
        std::atomic<int> pauses = 0;
        // The hook counts pauses from the connection thread, so the counter is atomic. It is
        // declared before the fixture because the client may still call the hook while being
        // dropped.
        Connected c("tok", [&pauses] { ++pauses; });
        c.join("r");
        const std::string message =
            R"({"t":"message","room":"r","seq":1,"kind":"k","data":")" + std::string(test.data_bytes, 'd') + R"("})";
        c.server.flood([message] { return message; });
        // The app takes nothing: the connection stops reading at the bound.
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (pauses == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(2ms);
        ASSERT_GT(pauses, 0) << "reading never paused";
        // Takes all that is waiting in one poll, which also makes room for reading to resume.
        const size_t waiting = c.client->poll_event().size();
        EXPECT_LE(waiting, test.most_waiting);
        // The lower limit shows that reading paused near the bound and not after a handful of
        // events.
        EXPECT_GE(waiting, test.most_waiting / 2);
        // The server has sent more than the client queued, so the pause was caused by the client
        // and not by a lack of data.
        EXPECT_GT(c.server.flooded(), waiting);
        // Once taken, reading goes on.
        EXPECT_TRUE(c.log->wait_for<RoomEvent::Message>({}, 5s));
        // Ends the flood before the fixture is torn down.
        c.server.flood({});
    }
}

TEST(RoomConnections, CommandsOnTheRoomsState) {
    Connected c;
    c.join("r");
    c.server.send(R"({"t":"message","room":"r","seq":3,"kind":"k","data":null})");
    ASSERT_TRUE(c.log->wait_for<RoomEvent::Message>());
    c.join("r");  // again: resumes from what the server confirmed and raised
    c.client->watch("v");
    ASSERT_TRUE(c.log->wait_for<RoomEvent::Joined>([](const auto& j) { return j.room.id == "v"; }));
    c.join("v");  // watch, then join: a member after all
    // Leaving a room that was never joined sends nothing. The exact positions checked below would
    // shift if it did.
    c.client->leave("never");
    c.client->leave("r");
    // The five are the join of "r", its repeat, the watch of "v", its upgrade to a join, and the
    // leave of "r".
    ASSERT_TRUE(c.server.wait_for_messages(5));
    const std::string client = std::to_string(c.client_number());
    const auto messages = c.server.messages();
    // The run comes from the server's confirmation and the 3 from the message just received, so a
    // repeated join asks only for what came later.
    EXPECT_EQ(messages[1], R"({"t":"join","room":"r","since":{"run":1,"seq":3},"client":)" + client + R"(,"watch":false})");
    EXPECT_EQ(messages[2], R"({"t":"join","room":"v","since":null,"client":)" + client + R"(,"watch":true})");
    EXPECT_EQ(messages[3], R"({"t":"join","room":"v","since":{"run":1,"seq":0},"client":)" + client + R"(,"watch":false})");
    EXPECT_EQ(messages[4], R"({"t":"leave","room":"r"})");
    // Only "v" is joined again, and with `watch` false: the later join replaced the watch for
    // good.
    c.client->reconnect();
    ASSERT_TRUE(c.server.wait_for_messages(6));
    EXPECT_EQ(c.server.messages()[5], R"({"t":"join","room":"v","since":{"run":1,"seq":0},"client":)" + client + R"(,"watch":false})");
    EXPECT_EQ(c.server.messages().size(), 6u);
}

TEST(RoomConnections, TokensAndReconnects) {
    Connected c("first");
    c.join("r");
    // Setting the token already in use must not disturb the connection: no event and no second
    // upgrade.
    for (int i = 0; i < 3; ++i) c.client->set_token("first");
    EXPECT_TRUE(c.log->settle().empty());
    EXPECT_EQ(c.server.upgrades().size(), 1u);

    // A different token takes effect by reconnecting at once, without the clock being advanced.
    c.client->set_token("second");
    ASSERT_TRUE(c.server.wait_for_upgrades(2));
    EXPECT_EQ(c.server.upgrades()[1].header("Authorization"), "Bearer second");
    for (const RoomEvent& event : c.log->settle())
        EXPECT_FALSE(std::holds_alternative<RoomEvent::Offline>(event.value)) << "a reconnect is not a loss";

    c.client->leave("r");
    // With the only room left there is nothing to connect for, so the upgrade count stays at 2.
    c.client->reconnect();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(c.server.upgrades().size(), 2u);
}
