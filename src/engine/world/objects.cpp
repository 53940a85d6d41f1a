#include "engine/world/objects.h"

#include <algorithm>

namespace engine::world {

void Reply::stop() {
    cancel->store(true, std::memory_order_relaxed);
    if (finished) return;
    finished = true;
    error = "cancelled";
}

// Events after a Done or Failed in the same pass still count: a cancelled reply shows the
// pieces that were already waiting.
bool Reply::drain(ReplyReceiver& events) {
    bool done = finished;
    while (std::optional<ReplyEvent> event = events.try_receive()) {
        if (auto* text_piece = std::get_if<reply_event::Text>(&*event)) {
            text += text_piece->text;
        } else if (auto* thought = std::get_if<reply_event::Reasoning>(&*event)) {
            thinking = true;
            reasoning += thought->text;
        } else if (auto* usage = std::get_if<reply_event::Usage>(&*event)) {
            input_tokens = std::max(input_tokens, usage->input_tokens);
            output_tokens = std::max(output_tokens, usage->output_tokens);
            if (usage->cost) cost = *usage->cost;
        } else if (auto* failure = std::get_if<reply_event::Failed>(&*event)) {
            error = std::move(failure->text);
            done = true;
        } else {
            done = true;
        }
    }
    finished = done;
    return done;
}

}  // namespace engine::world
