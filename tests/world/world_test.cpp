/*
 * Drives World objects directly from C++, without compiling a script, and checks the state they
 * keep for each mod. Tests set current_mod or an explicit owner to say whose an object is, move
 * time by hand or through tick, and then look at the lists and queues that result. Plain integers
 * stand in for script callbacks, so the number read back from a queue tells which one was put
 * there. The last test covers the retargeting functions, which need no World.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/audio/mixer.h"
#include "engine/world/api/object_types.h"
#include "engine/world/native_handles.h"
#include "engine/world/retarget.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"
#include "rune/native.h"
#include "scripting/context.h"

namespace fs = std::filesystem;
using namespace engine::world;

namespace {

engine::audio::Mixer& mixer_of(World& w) { return **w.mixer->lock(); }

engine::audio::Voice voice_of(uint64_t sound, ModIndex owner, float target, bool stopping) {
    engine::audio::Voice voice;
    voice.sound_id = sound;
    voice.owner = owner;
    // Both sides start with the same target, so a change to either one shows.
    voice.target_left = voice.target_right = target;
    voice.stopping = stopping;
    return voice;
}

// With at left empty the sound has no place in the world, and its gains come from volume and pan
// alone.
Sound sound_of(double volume, double pan, rune::Value at = {}, double pitch = 1, uint64_t id = 1) {
    Sound sound;
    sound.volume = volume;
    sound.pan = pan;
    sound.at = std::move(at);
    sound.pitch = pitch;
    sound.id = id;
    return sound;
}

// A Sound as the World lists it: a native object of the script type.
rune::Value sound_value(Sound sound) {
    // The type is put together by hand from its name, the hash of that name and the C++ tag, where
    // the other objects here go through host_object.
    auto type = std::make_shared<rune::NativeType>();
    type->info = {rune::hash_type("Sound"), "Sound"};
    type->tag = &rune::type_tag<Sound>;
    return rune::Shared<Sound>::make(std::move(type), std::move(sound)).value();
}

}  // namespace

// The camera and bloom defaults are also what remove_mod restores, so a change here has to be
// matched in the removal test below.
TEST(WorldState, InitialValues) {
    World w;
    EXPECT_EQ(w.time, 0.0);
    EXPECT_EQ(w.screen_size, glm::dvec2(1280, 720));
    EXPECT_EQ(w.char_size, glm::dvec2(8, 16));
    EXPECT_EQ(w.dpi_scale, 1.0);
    EXPECT_EQ(w.safe_area, (std::array<double, 4>{}));
    EXPECT_FLOAT_EQ(w.camera.pitch, 0.35f);
    EXPECT_FLOAT_EQ(w.camera.distance, 3.0f);
    EXPECT_FLOAT_EQ(w.camera.fov, 50);
    EXPECT_FLOAT_EQ(w.camera.near, 0.05f);
    EXPECT_FLOAT_EQ(w.camera.far, 500);
    EXPECT_EQ(w.camera.yaw, 0);
    EXPECT_TRUE(w.camera.free);
    EXPECT_EQ(w.lighting.sun_color, glm::vec4(1.0f, 0.96f, 0.9f, 2.7f));
    EXPECT_EQ(w.lighting.environment_texture, -1);
    EXPECT_FLOAT_EQ(w.bloom_strength, 0.08f);
    EXPECT_FLOAT_EQ(w.ssao_strength, 0.65f);
    EXPECT_EQ(w.folders.running_parent, "mods");
    EXPECT_TRUE(w.app_flags.exclude_liked_hidden && w.app_flags.exclude_hated_liked && w.app_flags.taste_boost);
    EXPECT_FALSE(w.app_flags.save_written || w.app_flags.editor_shown || w.app_flags.downloading);
    // The flag is optional: unset is a state of its own, distinct from false.
    EXPECT_FALSE(w.app_flags.show_new.has_value());
    ASSERT_TRUE(w.mixer);
    auto mixer = w.mixer->lock();
    ASSERT_TRUE(mixer);
    EXPECT_EQ((*mixer)->music_volume, 1.0f);
    EXPECT_TRUE((*mixer)->voices.empty());
}

TEST(Lending, LentWorldComesBackWithChangesAndStandbyStaysApart) {
    World mine;
    mine.current_mod_name = "mine";
    // Inside the lend, with_world reaches this World, and the change is visible in it afterwards.
    with_lent_world(mine, [] { with_world([](World& w) { w.time = 5; EXPECT_EQ(w.current_mod_name, "mine"); }); });
    EXPECT_EQ(mine.time, 5);
    // Outside any lend the same call reaches a standby World, which has no mod name and keeps its
    // own time.
    with_world([](World& w) { w.time = 9; EXPECT_TRUE(w.current_mod_name.empty()); });
    EXPECT_EQ(mine.time, 5);

    // The exception passes through both calls. The lent World must still come back, with the write
    // made before the throw.
    EXPECT_THROW(with_lent_world(mine, [] {
                     with_world([](World& w) { w.time = 7; throw std::runtime_error("fault"); });
                 }),
                 std::runtime_error);
    EXPECT_EQ(mine.time, 7);
    EXPECT_EQ(mine.current_mod_name, "mine");
    with_world([](World& w) { EXPECT_EQ(w.time, 9); });  // the borrow was released on the throw
}

TEST(Handles, TimerAndCallbackOrder) {
    World w;
    w.time = 10;
    const auto type = scripting::host_type<Timer>();
    // Made at time 10, so it falls due at 10.5 and is missing from the first take.
    auto once = w.add_timer(type, 0.5, false, rune::Value::i64(1));
    auto fast = w.add_timer(type, 0, true, rune::Value::i64(2));
    // A negative delay counts as due at once.
    ASSERT_TRUE(w.add_timer(type, -3, false, rune::Value::i64(3)));
    // What is added from here on belongs to mod 1; its values 99 and 98 must not turn up among mod
    // 0's callbacks.
    w.current_mod = 1;
    ASSERT_TRUE(w.add_timer(type, 0, false, rune::Value::i64(99)));
    w.arrived_queue.push_back({0, rune::Value::i64(4)});
    w.callback_queue.push_back({"when_done", 0, rune::Value::i64(5)});
    w.callback_queue.push_back({"when_done", 1, rune::Value::i64(98)});

    // Due timers come first in the order they were made, then arrivals, then queued callbacks: 2,
    // 3, 4, 5.
    auto first = w.take_mod_callbacks(0);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].callback.as_i64(), 2);
    EXPECT_EQ(first[1].handler, "a timer");
    EXPECT_EQ(first[1].callback.as_i64(), 3);
    EXPECT_EQ(first[2].handler, "when_arrived");
    EXPECT_EQ(first[3].handler, "when_done");
    // A repeat interval of 0 is raised to a small minimum, so the next due time lies at least half
    // a millisecond past 10 and the timer cannot fire endlessly at one moment.
    EXPECT_GE((*fast->try_read())->due, 10.0005);
    EXPECT_EQ(w.callback_queue.size(), 1u);

    w.time = 10.5;
    auto second = w.take_mod_callbacks(0);
    // The one-shot timer is due exactly at 10.5 and counts. The repeating one fires again behind
    // it, as it was made later.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].callback.as_i64(), 1);
    EXPECT_FALSE((*once->try_read())->active);
    w.time = 1000;  // a late repeating timer does not burst
    EXPECT_EQ(w.take_mod_callbacks(0).size(), 1u);
    // The next due time is counted from now, not from the missed one, which drops the backlog.
    EXPECT_GE((*fast->try_read())->due, 1000.0005);
    // Mod 1's timer and queued callback have waited through three takes for mod 0.
    EXPECT_EQ(w.take_mod_callbacks(1).size(), 2u);
}

TEST(Handles, RandomSequencePerMod) {
    World w;
    // Repeats the first xorshift64* step by hand from mod 0's starting state. Shifting right by 11
    // leaves 53 bits, and scaling by 2 to the power -53 puts the result in the range from 0 up to
    // but not including 1.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    x ^= x >> 12, x ^= x << 25, x ^= x >> 27;
    EXPECT_EQ(w.next_random(), double((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53);
    const double second0 = w.next_random();
    w.current_mod = 1;
    const double first1 = w.next_random();
    EXPECT_NE(first1, second0);
    w.current_mod = 0;
    // Drawing must still work after a removal. The checks ask for a value in range that differs
    // from the draw before, not for a certain place in the sequence.
    w.remove_mod(0);
    const double third0 = w.next_random();
    EXPECT_GE(third0, 0.0);
    EXPECT_LT(third0, 1.0);
    EXPECT_NE(third0, second0);
}

TEST(Handles, ButtonsKeepTheirFirstBindings) {
    World w;
    const auto type = scripting::host_type<Button>();
    auto a = w.button_for(type, "action:jump", {"space"});
    // The name is the key: a second request returns the existing button and ignores the new
    // binding.
    auto b = w.button_for(type, "action:jump", {"e"});
    EXPECT_TRUE(a->same(*b));
    EXPECT_EQ((*b->try_read())->sources, std::vector<std::string>{"space"});
    (*a->try_write())->when_pressed = rune::Value::i64(1);
    // Input names match whatever their case, so this presses the button bound to "space".
    w.press_input("SPACE");
    auto events = w.button_events(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handler, "when_pressed");
    ASSERT_TRUE(w.button_for(type, "button:jump", {"space", "touch:jump"}));
    // "space" is bound as well but is not listed; the touch binding is.
    EXPECT_EQ(w.binding_names(), std::vector<std::string>{"touch:jump"});
}

TEST(Handles, RemoveModLeavesOthersAndRestoresCamera) {
    World w;
    w.current_mod = 2;
    w.actors.push_back({1, scripting::host_object(Actor{})});
    w.actors.push_back({2, scripting::host_object(Actor{})});
    ASSERT_TRUE(w.add_timer(scripting::host_type<Timer>(), 1, false, rune::Value::i64(1)));
    w.add_texture({1, 2, 3, 4}, 1, 1);
    w.current_mod = 1;
    const auto other_texture = w.add_texture({5, 6, 7, 8}, 1, 1);
    // Removal resets the camera only when the removed mod was the last to set it, so this line is
    // what makes the checks on fov and pitch hold.
    w.camera.last_setter = 2;
    w.camera.yaw = 1.25f;
    w.camera.fov = 90;
    w.camera.pitch = -1;
    w.lighting.point_lights.push_back({"a", 1});
    w.lighting.point_lights.push_back({"b", 2});
    w.lighting.last_setter = 2;
    w.lighting.fog.a = 0.5f;
    w.bloom_strength = 1;
    w.keys.pointer_owner = 2;
    w.keys.drag_events = true;
    mixer_of(w).voices.push_back(voice_of(7, 2, 1, false));
    mixer_of(w).voices.push_back(voice_of(8, 1, 1, false));
    mixer_of(w).music.push_back({engine::audio::DecodedSource{}, "theme.wav", 2, 1, 1});

    w.remove_mod(2);
    ASSERT_EQ(w.actors.size(), 1u);
    EXPECT_EQ(w.actors[0].owner, 1u);
    EXPECT_TRUE(w.timers.empty());
    // The slot is freed in place, which keeps mod 1's texture id valid.
    ASSERT_EQ(w.textures.size(), 2u);
    EXPECT_TRUE(w.textures[0].free);
    EXPECT_EQ(w.textures[other_texture].pixels.size(), 4u);
    EXPECT_FLOAT_EQ(w.camera.fov, 50);
    EXPECT_FLOAT_EQ(w.camera.pitch, 0.35f);
    // Yaw is not reset with pitch and fov, so the view keeps its heading.
    EXPECT_FLOAT_EQ(w.camera.yaw, 1.25f);
    EXPECT_FALSE(w.camera.last_setter);
    ASSERT_EQ(w.lighting.point_lights.size(), 1u);
    EXPECT_EQ(w.lighting.point_lights[0].name, "a");
    EXPECT_EQ(w.lighting.fog.a, 0);
    EXPECT_FLOAT_EQ(w.bloom_strength, 0.08f);
    EXPECT_FALSE(w.keys.pointer_owner);
    EXPECT_TRUE(w.keys.pointer_events.empty());
    // Voices and music of the removed mod stay in their lists and are aimed at silence, so they
    // fade out.
    EXPECT_TRUE(mixer_of(w).voices[0].stopping);
    EXPECT_EQ(mixer_of(w).voices[0].target_left, 0);
    EXPECT_FALSE(mixer_of(w).voices[1].stopping);
    EXPECT_EQ(mixer_of(w).music[0].target_gain, 0);

    w.camera.fov = 80;  // a mod that never set the camera leaves it alone
    w.remove_mod(1);
    EXPECT_FLOAT_EQ(w.camera.fov, 80);
}

rune::Value actor_at(double x, double z) {
    Actor actor;
    actor.x = x;
    actor.z = z;
    return scripting::host_object(std::move(actor));
}

TEST(Tick, SoundGainTable) {
    World w;
    // placed tells a sound without a position from one whose actor happens to stand at the origin.
    struct Case {
        double volume, pan, actor_x, actor_z;
        bool placed;
        float left, right;
    };
    const float q = 1.0f;
    // Up to a distance of 2 a placed sound is at full gain, then it falls as 2 / distance. From 40
    // to 60 a further fade applies: at 50 that gives 0.04 * 0.5 = 0.02, and at 60 nothing is left.
    // A negative volume counts as 0.
    const Case cases[] = {
        {1, -1, 0, 0, false, q, 0},
        {1, 0, 0, 0, false, q, q},
        {1, 1, 0, 0, false, 0, q},
        {-1, 0, 0, 0, false, 0, 0},
        {1, 0, 0, 40, true, 2.0f / 40, 2.0f / 40},
        {1, 0, 0, 50, true, 2.0f / 50 * 0.5f, 2.0f / 50 * 0.5f},
        {1, 0, 0, 60, true, 0, 0},
        {1, 0, 0, 1, true, 1, 1},
    };
    for (const Case& c : cases) {
        Sound sound = sound_of(c.volume, c.pan);
        if (c.placed) sound.at = actor_at(c.actor_x, c.actor_z);
        const auto [l, r] = w.sound_gain_pan(sound);
        EXPECT_NEAR(l, c.left, 1e-5) << c.pan << " " << c.actor_z;
        EXPECT_NEAR(r, c.right, 1e-5) << c.pan << " " << c.actor_z;
    }
    Sound side = sound_of(1, 0, actor_at(3, 0));  // exactly to the right: pan 0.8
    const auto [l, r] = w.sound_gain_pan(side);
    // Pan is a cosine and sine pair scaled by the root of 2, with each side capped at 1. At 0.8
    // the left factor is about 0.221 and the right one, about 1.397, is capped. Distance 3 then
    // multiplies both by 2/3.
    EXPECT_NEAR(l, std::sqrt(2.0) * std::cos(1.8 * M_PI / 4) * 2 / 3, 1e-5);
    EXPECT_NEAR(r, 2.0 / 3, 1e-5);
}

TEST(Tick, ReAimsVoicesQueuesArrivalsAndReplies) {
    World w;
    // Id 7 links this sound to the voices below; its volume, pan and pitch are what tick copies
    // into them.
    w.sounds[{0, "tone:a"}] = sound_value(sound_of(0.5, 1, {}, 2, 7));
    mixer_of(w).voices.push_back(voice_of(7, 0, 0, false));
    mixer_of(w).voices.push_back(voice_of(7, 0, 0.3f, true));
    Actor walker;
    walker.walk_speed = 1;
    walker.behaviour.walk = WalkTarget{1, 0, 0};
    walker.when_arrived = rune::Value::i64(3);
    w.actors.push_back({4, scripting::host_object(std::move(walker))});
    Reply reply(std::make_shared<std::atomic<bool>>(false));
    reply.when_done = rune::Value::i64(6);
    auto [sender, receiver] = sys::make_channel<ReplyEvent>();
    // Nothing is sent on this channel, and its sender stays alive, so its reply must remain
    // pending.
    auto [idle_sender, idle_receiver] = sys::make_channel<ReplyEvent>();
    w.pending_replies.push_back({std::move(receiver), scripting::host_object(std::move(reply)), 5});
    w.pending_replies.push_back({std::move(idle_receiver), scripting::host_object(Reply(std::make_shared<std::atomic<bool>>(false))), 5});
    sender.send(reply_event::Text{"hi"});
    sender.send(reply_event::Done{});

    // At speed 1 the walker covers 0.6 of the 1 unit to its target and has not arrived. Both reply
    // events are handled within this one tick, leaving a single queued callback.
    w.tick(0.6);
    EXPECT_EQ(w.keys.clock, 0.6);
    EXPECT_NEAR(mixer_of(w).voices[0].target_right, 0.5f, 1e-6);
    EXPECT_EQ(mixer_of(w).voices[0].rate, 2);
    EXPECT_EQ(mixer_of(w).voices[1].target_left, 0.3f);  // a stopping voice keeps fading
    EXPECT_TRUE(w.arrived_queue.empty());
    ASSERT_EQ(w.callback_queue.size(), 1u);
    EXPECT_EQ(w.callback_queue[0].owner, 5u);
    EXPECT_EQ(w.pending_replies.size(), 1u);
    // The second step would reach 1.2, past the target, so the arrival is queued now.
    w.tick(0.6);
    ASSERT_EQ(w.arrived_queue.size(), 1u);
    EXPECT_EQ(w.arrived_queue[0].owner, 4u);
}

TEST(Tick, SkipsObjectsHeldElsewhere) {
    World w;
    Actor walker;
    walker.walk_speed = 10;
    walker.behaviour.walk = WalkTarget{1, 0, 0};
    rune::Value actor = scripting::host_object(std::move(walker));
    w.actors.push_back({0, actor});
    // Sets the access mark by hand, as if someone were writing to the actor while tick runs.
    actor.heap()->access = rune::Heap::kExclusive;
    w.tick(1);
    // Has to be cleared before the read below, which would otherwise find the actor in use.
    actor.heap()->access = 0;
    EXPECT_EQ((*read_object<Actor>(actor))->x, 0);
    w.tick(1);
    // Speed 10 for one second would overshoot, so the walk stops on the target at 1. The skipped
    // tick is not made up for.
    EXPECT_EQ((*read_object<Actor>(actor))->x, 1);
}

TEST(Retarget, RotationAndTranslationKeys) {
    const Quat id{0, 0, 0, 1};
    // The sine and cosine of 45 degrees: {h, 0, 0, h} is a quarter turn about x, with w last.
    const float h = 0.70710677f;
    EXPECT_TRUE(retarget_rotation_keys({}, id, id, id, id).empty());
    EXPECT_EQ(retarget_rotation_keys({{0, 0, 0, 2}}, id, id, id, id)[0], id);
    // The second rotation carries the key's axis along: a quarter turn about y takes x to minus z,
    // so the result is a quarter turn about minus z.
    const Quat turned = retarget_rotation_keys({{h, 0, 0, h}}, {0, h, 0, h}, id, id, id)[0];
    EXPECT_NEAR(turned.x, 0, 1e-6);
    EXPECT_NEAR(turned.z, -h, 1e-6);
    EXPECT_NEAR(turned.w, h, 1e-6);
    // A zero quaternion has no direction to normalise. The result is the identity, and the next
    // line shows that this holds whatever the other rotations are.
    EXPECT_EQ(retarget_rotation_keys({{0, 0, 0, 0}}, id, id, id, id)[0], id);
    EXPECT_EQ(retarget_rotation_keys({{0, 0, 0, 0}}, {0, h, 0, h}, id, id, {h, 0, 0, h})[0], id);
    EXPECT_EQ(retarget_translation_keys({{5, 6, 7}}, {0, h, 0, h}, {5, 6, 7}, 3, {1, 2, 3}, id)[0], glm::vec3(1, 2, 3));
    // The offset from the source rest is scaled and added to the target rest: (1.5 - 1) * 2 + 2 =
    // 3.
    EXPECT_EQ(retarget_translation_keys({{0, 1.5f, 0}}, id, {0, 1, 0}, 2, {0, 2, 0}, id)[0], glm::vec3(0, 3, 0));
    // This rotation is used without normalising, so a length of 2 scales the offset by 4. Callers
    // must pass unit quaternions to keep lengths.
    EXPECT_EQ(retarget_translation_keys({{1, 2, 3}}, {0, 0, 0, 2}, {}, 1, {}, id)[0], glm::vec3(4, 8, 12));
}
