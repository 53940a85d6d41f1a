// Fuzz target over what a model server sends back: a streamed answer in either wire style
// (the first byte picks the style and whether an output limit was set), an error body, and a
// model listing. A stream ends in exactly one Done or Failed, as the reply expects, and no
// failure text ever shows the API key, however the server quotes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "check.h"
#include "ai/lookup_answers.h"
#include "ai/wire.h"
#include "base/text.h"

namespace {

const std::string kKey = "sk-fuzz-4f8a1c9e0b7d";

void check_failure_text(const std::string& text) { fuzz::check(!text.empty() && text.find(kKey) == std::string::npos); }

// The request thread's handling of the body, line by line, without the connection.
void follow_stream(uint8_t options, std::string_view body) {
    namespace event = engine::world::reply_event;
    auto [sender, receiver] = sys::make_channel<engine::world::ReplyEvent>();
    ai::StreamReader reader((options & 1) != 0, (options & 2) != 0, kKey);
    bool ended = false;
    for (std::string_view raw : base::split(body, '\n')) {
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        const auto line = ai::read_trimmed_line(raw);
        if (!line) sender.send(event::Failed{ai::dropped_text(line.error())});
        if (!line || !reader.line(*line, sender)) {
            ended = true;
            break;
        }
    }
    if (!ended) reader.end_of_stream(sender);
    int endings = 0;
    bool last_was_ending = false;
    while (auto e = receiver.try_receive()) {
        last_was_ending = std::holds_alternative<event::Done>(*e) || std::holds_alternative<event::Failed>(*e);
        if (last_was_ending) ++endings;
        if (const auto* failed = std::get_if<event::Failed>(&*e)) check_failure_text(failed->text);
    }
    fuzz::check(endings == 1 && last_was_ending);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    follow_stream(data[0], body);
    if (base::is_valid_utf8(body)) check_failure_text(ai::error_status_text(500, ai::without_key(body, kKey)));
    // The shortest entry with an id, {"id":""}, takes nine bytes.
    fuzz::check(ai::model_ids(body).size() <= body.size() / 9);
    return 0;
}
