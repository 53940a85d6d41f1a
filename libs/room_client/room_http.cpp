/*
 * Makes the HTTP calls that list, create and close rooms, and reports their outcome as events.
 * Each call builds its URL and goes through room_request; failed then splits the answers:
 * http_error_text words the failures, while body_text hands complete bodies of list and create to
 * the parsers. The thread functions wrap this in within_memory, so that running out of memory
 * becomes an error event too. They share no state and reach the rest of the client only through
 * the senders they are given.
 */
#include "room_client/room_http.h"

#include <fmt/format.h>

#include <new>

#include "base/url.h"

namespace room_client {
namespace {

// The paths appended later begin with their own slash, so "host//" becomes "host" here and no
// double slash arises. The result points into the caller's string.
std::string_view without_trailing_slashes(std::string_view server) {
    while (server.ends_with('/')) server.remove_suffix(1);
    return server;
}

// One request as every room call makes it: a fresh connection, no redirects followed, the
// whole exchange bounded, and a body kept up to one byte past the cap so an over-long one
// can be told apart.
RoomAnswer room_request(std::string method, std::string url, const std::string& token, std::string body,
                        std::chrono::milliseconds limit) {
    // The token is checked before anything is sent. A bad one comes back as a transport failure,
    // so callers report it through http_error_text like a lost connection.
    auto authorization = bearer(token);
    if (!authorization) return std::unexpected(http::Failure{authorization.error()});
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers.push_back("Authorization: " + *authorization);
    // A list or close request has no body and so names no content type.
    if (!body.empty()) request.headers.push_back("Content-Type: application/json");
    request.body = std::move(body);
    request.total_limit = limit;
    request.follow_redirects = false;
    // The cap ignores its argument, so error answers are held to the same 10,485,760 bytes as good
    // ones.
    request.body_cap = [](long) { return max_room_body_bytes; };
    return http::perform(request);
}

// The test for no answer must come first, since only an answer has a status.
bool failed(const RoomAnswer& answer) { return !answer || answer->status >= 400; }

// The body of an answer below 400, or why it cannot be read.
base::Result<std::string_view> body_text(const http::Response& response) {
    // A cut body is refused before parsing, which would otherwise report a misleading syntax
    // error. The view returned on success points into the response, which must outlive it.
    if (response.capped) return base::fail(fmt::format("the answer is longer than {} bytes", max_room_body_bytes));
    if (!response.broken_off.empty()) return base::fail(response.broken_off);
    return std::string_view(response.body);
}

// A request whose answer the system has no memory for reports that instead of ending the app;
// should even that report not fit, the request ends without one.
template <typename Body>
void within_memory(EventSender& events, const std::optional<std::string>& room, Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        // The report allocates its text, so it can run out of memory as well. An exception leaving
        // a thread's body would terminate the process.
        try {
            events.send({RoomEvent::Error{room, "the answer is too large for the memory left"}});
        } catch (const std::bad_alloc&) {
        }
    }
}

}  // namespace

base::Result<std::string> bearer(std::string_view token) {
    // The loop variable is unsigned because, where char is signed, bytes from 0x80 up would be
    // negative and fail the test below 0x20. As it is, they pass, and so does a tab.
    for (unsigned char c : token)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return base::fail("failed to parse header value");
    return fmt::format("Bearer {}", token);
}

std::string http_error_text(const RoomAnswer& answer) {
    if (!answer) return answer.error().reason;
    // Part of a body is neither parsed nor shown, so the text is empty. A complete body that is no
    // API error, such as a plain "not found", is returned as it came.
    if (answer->capped || !answer->broken_off.empty()) return "";
    if (auto error = parse_api_error(answer->body)) return std::move(error->error);
    return answer->body;
}

base::Result<std::vector<Room>> list_rooms(const std::string& server, const std::string& token,
                                           const std::string& experience, std::chrono::milliseconds limit) {
    const RoomAnswer answer =
        room_request("GET",
                     fmt::format("{}/api/v1/rooms?experience={}", without_trailing_slashes(server),
                                 base::percent_encode_segment(experience)),
                     token, "", limit);
    if (failed(answer)) return base::fail(http_error_text(answer));
    // The answer is a local that lives until parse_rooms returns, which keeps the view handed to
    // it valid.
    return parse_rooms(TRY(body_text(*answer)));
}

base::Result<Room> create_room(const std::string& server, const std::string& token, const std::string& experience,
                               const std::string& name, uint16_t capacity, std::chrono::milliseconds limit) {
    std::string body;
    // Room for a usual request in one allocation; a longer name makes the string grow.
    body.reserve(128);
    protocol::serialize(body, CreateRoomRequest{experience, name, capacity});
    const RoomAnswer answer =
        room_request("POST", fmt::format("{}/api/v1/rooms", without_trailing_slashes(server)), token, std::move(body), limit);
    if (failed(answer)) return base::fail(http_error_text(answer));
    return parse_room(TRY(body_text(*answer)));
}

void list_rooms_thread(EventSender events, std::string server, std::string token, std::string experience,
                       std::chrono::milliseconds limit) {
    // The lambda may capture by reference because within_memory runs it before returning. The
    // function's own parameters are copies, as the thread can outlast its starter.
    within_memory(events, std::nullopt, [&] {
        auto rooms = list_rooms(server, token, experience, limit);
        if (rooms)
            events.send({RoomEvent::Rooms{std::move(*rooms)}});
        else
            events.send({RoomEvent::Error{std::nullopt, std::move(rooms.error())}});
    });
}

void create_room_thread(EventSender events, CommandSender commands, std::string server, std::string token,
                        std::string experience, std::string name, uint16_t capacity, std::chrono::milliseconds limit) {
    within_memory(events, std::nullopt, [&] {
        auto room = create_room(server, token, experience, name, capacity, limit);
        if (!room) {
            events.send({RoomEvent::Error{std::nullopt, std::move(room.error())}});
            return;
        }
        // The id is copied first, since the next line moves the room into the event.
        std::string id = room->id;
        events.send({RoomEvent::Created{std::move(*room)}});
        // Join is queued only after Created is sent, so the app learns of the room before any
        // event that the join brings.
        commands.send({RoomCommand::Join{std::move(id)}});
    });
}

void close_room(EventSender events, std::string server, std::string token, std::string room,
                std::chrono::milliseconds limit) {
    // The room is known here, so each error carries its id, unlike those of list and create.
    within_memory(events, room, [&] {
        // The id is one path segment, so that no id can steer the request to another path.
        const RoomAnswer answer = room_request("POST",
                                               fmt::format("{}/api/v1/rooms/{}/close", without_trailing_slashes(server),
                                                           base::percent_encode_segment(room)),
                                               token, "", limit);
        // The status alone decides; the body of a successful close is not looked at.
        if (failed(answer))
            events.send({RoomEvent::Error{room, http_error_text(answer)}});
        else
            events.send({RoomEvent::Left{room, "closed"}});
    });
}

}  // namespace room_client
