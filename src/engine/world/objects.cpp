/*
 * Moves a request thread's events into the fields that scripts read, and ends a reply early when a
 * script stops it or its text outgrows its limits. Control flows back to the thread only through
 * the shared `cancel` flag.
 */
#include "engine/world/objects.h"

#include <algorithm>

#include <fmt/format.h>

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
    // Starting from `finished` keeps a stopped reply finished even when this pass finds no Done or
    // Failed.
    bool done = finished;
    // Reserves the bytes before the text grows and keeps the charge only if the piece is taken;
    // text and reasoning share one limit.
    const auto fits = [&](const std::string& piece) {
        auto counted = rune::memory::Charge::reserve(piece.size());
        if (counted && text.size() + reasoning.size() + piece.size() <= kMaxTextBytes) {
            charge.absorb(std::move(*counted));
            return true;
        }
        cancel->store(true, std::memory_order_relaxed);
        error = counted ? fmt::format("the reply passed the limit of {} bytes of text", kMaxTextBytes)
                        : std::move(counted.error());
        done = true;
        return false;
    };
    while (std::optional<ReplyEvent> event = events.try_receive()) {
        if (auto* text_piece = std::get_if<reply_event::Text>(&*event)) {
            if (!fits(text_piece->text)) break;
            text += text_piece->text;
        } else if (auto* thought = std::get_if<reply_event::Reasoning>(&*event)) {
            if (!fits(thought->text)) break;
            thinking = true;
            reasoning += thought->text;
        } else if (auto* usage = std::get_if<reply_event::Usage>(&*event)) {
            // Keeps the largest count seen, so reports of 10 and then 7 leave 10.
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
