#include "engine/world/objects.h"

namespace engine::world {

const rune::TypeInfo Reply::type{rune::hash_type("Reply"), "Reply"};

bool held_elsewhere(const rune::Value& value) { return value.is_heap() && !value.heap()->writable(); }

void ReplyChannel::send(ReplyMessage message) {
    std::lock_guard lock(mutex);
    messages.push_back(std::move(message));
}

void Reply::drain() {
    std::deque<ReplyMessage> taken;
    {
        std::lock_guard lock(channel->mutex);
        taken.swap(channel->messages);
    }
    for (ReplyMessage& message : taken) {
        if (ended) break;
        if (auto* m = std::get_if<reply_message::Text>(&message)) text += m->text;
        else if (auto* m = std::get_if<reply_message::Reasoning>(&message)) reasoning += m->text;
        else if (auto* m = std::get_if<reply_message::Usage>(&message)) {
            input_tokens = std::max(input_tokens, m->input_tokens);
            output_tokens = std::max(output_tokens, m->output_tokens);
            if (m->cost) cost = m->cost;
        } else if (auto* m = std::get_if<reply_message::Error>(&message)) {
            error = std::move(m->text);
            ended = true;
        } else
            ended = true;
    }
}

}  // namespace engine::world
