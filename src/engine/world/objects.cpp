#include "engine/world/objects.h"

#include <glm/geometric.hpp>

namespace engine::world {

const rune::TypeInfo Actor::type{rune::hash_type("Actor"), "Actor"};
const rune::TypeInfo Sound::type{rune::hash_type("Sound"), "Sound"};
const rune::TypeInfo Instances::type{rune::hash_type("Instances"), "Instances"};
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

bool step_motion(Actor& actor, double dt) {
    if (!actor.walk) return false;
    const glm::dvec3 at{actor.x, actor.y, actor.z};
    const glm::dvec3 to_target = actor.walk->target - at;
    const double left = glm::length(to_target);
    const double step = std::max(actor.walk->speed, 0.0) * dt;
    glm::dvec3 next = actor.walk->target;
    const bool arrived = left <= step;
    if (!arrived) next = at + to_target * (step / left);
    actor.x = next.x, actor.y = next.y, actor.z = next.z;
    if (arrived) actor.walk.reset();
    return arrived;
}

void advance_clips(Actor& actor, double dt) { actor.clip_time += dt; }

}  // namespace engine::world
