// Fuzz target over the room frame and record readers: any text must give a frame or an error
// text, never a crash; the mod data a frame carries must write back to text that reads as the
// same value, and room lists must survive a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "room_client/frames.h"
#include "room_client/records.h"

namespace {

void expect_data_round_trip(const room_client::JsonValue& data) {
    std::string text;
    protocol::json::Writer writer(text);
    room_client::write_json_value(writer, data);
    auto again = protocol::from_json<room_client::JsonValue>(text);
    if (!again || !(*again == data)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    if (auto frame = room_client::parse_server_frame(input)) {
        if (const auto* message = std::get_if<room_client::ServerFrame::Message>(&frame->value))
            expect_data_round_trip(message->data);
        if (const auto* fast = std::get_if<room_client::ServerFrame::Fast>(&frame->value)) expect_data_round_trip(fast->data);
        if (const auto* joined = std::get_if<room_client::ServerFrame::Joined>(&frame->value); joined && joined->state)
            expect_data_round_trip(*joined->state);
    } else if (frame.error().empty()) {
        std::abort();
    }
    if (auto rooms = room_client::parse_rooms(input)) {
        auto again = room_client::parse_rooms(protocol::to_json(*rooms));
        if (!again || !(*again == *rooms)) std::abort();
    }
    (void)room_client::parse_api_error(input);
    return 0;
}
