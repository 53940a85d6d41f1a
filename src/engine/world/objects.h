#pragma once
// The script object types that the World keeps and reads. Each is a shared, reference-counted
// heap object, so the World and scripts hold the same value; the fields here are the ones the
// World core touches, and each type's own module adds the rest.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/world/uniforms.h"
#include "rune/memory.h"
#include "rune/native.h"
#include "rune/value.h"
#include "sys/channel.h"

namespace engine::world {

// A scheduled callback. The script and the World's timer list share the one object, so a
// `stop` through either is seen by both.
struct Timer {
    double seconds = 0;  // the delay or interval as the script gave it, never clamped
    bool repeat = false;
    double due = 0;  // the World time at or after which it next fires
    bool active = true;
    rune::Value f;
};

// A set of input names that act as one: the World's Button cache and scripts share it.
struct Button {
    rune::Value when_pressed;   // unit: none
    rune::Value when_released;  // unit: none
    std::vector<std::string> sources;  // lower-case input names, fixed at creation
};

// Where the player wants to go: x to the right, y forward.
struct Direction {
    double x = 0, y = 0;
};

// A playable sound: a tone rendered from notes when played, a decoded file, or a long file
// streamed by each voice. Its voices in the Mixer carry its id; the samples are shared with
// them (the count is atomic, as voices are read on the audio thread).
using SoundSamples = std::shared_ptr<const std::vector<float>>;
struct ToneSource {
    std::string notes;
    // The last rendering, kept while `wave` and `beat` stay as they were then.
    struct Rendering {
        std::string wave;
        double beat = 0;
        SoundSamples samples;
    };
    std::optional<Rendering> rendered;
};
struct FileSource {
    SoundSamples samples;
    rune::memory::Charge charge;  // the decoded samples, in their mod's budget
};
// A long Ogg Vorbis file, which each voice streams from the file.
struct StreamedSource {
    std::filesystem::path path;
    double seconds = 0;
};
struct Sound {
    double volume = 1;
    double pitch = 1;
    double pan = 0;
    rune::Value at;
    std::string wave = "square";
    double beat = 0.15;
    uint64_t id = 0;
    std::size_t owner = 0;  // the mod that built it
    std::variant<ToneSource, FileSource, StreamedSource> source;
};

// A set of placed copies of one model: eight floats per instance (x, y, z, yaw, scale, tint
// rgb) and, for animated instances, their clip index, time and speed. `data` is the block the
// renderer uploads as it is, one 32-byte record per instance; `version` rises with every
// write of it and with nothing else, so animation never causes that upload.
struct Instances {
    static constexpr std::size_t kRecordFloats = 8;
    std::string tag;
    bool solid = false;
    int64_t shader = -1;
    int64_t texture = -1;
    uint64_t id = 0;
    uint64_t model = 0;
    Uniforms uniforms;
    double size = 1.0;
    std::vector<float> data;
    struct Animation {
        float clip = 0, time = 0, speed = 1;
        // The clip as an index: negative and NaN give 0, values past the range saturate.
        std::size_t clip_index() const {
            if (!(clip >= 1)) return 0;
            return clip >= 1.8e19f ? SIZE_MAX : std::size_t(clip);
        }
    };
    std::vector<Animation> anim;
    struct Clip {
        std::string name;
        double length = 0;  // seconds
    };
    std::vector<Clip> clips;
    uint64_t version = 1;
    glm::vec3 tint{1.0f};
};

// What an assistant request thread sends to its Reply. A request that is neither cancelled
// nor abandoned ends with exactly one Done or Failed.
namespace reply_event {
struct Text { std::string text; };
struct Reasoning { std::string text; };  // may be empty: it still marks the reply as thinking
struct Usage {
    std::optional<double> cost;
    int64_t input_tokens = 0, output_tokens = 0;
};
struct Done {};
struct Failed { std::string text; };
}  // namespace reply_event
using ReplyEvent = std::variant<reply_event::Text, reply_event::Reasoning, reply_event::Usage, reply_event::Done,
                                reply_event::Failed>;
using ReplyReceiver = sys::Receiver<ReplyEvent>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// One assistant answer as scripts see it. Only the main thread touches it; the request
// thread holds the other reference to `cancel` and nothing else of it.
struct Reply {
    std::string text;
    std::string error;  // empty unless the request failed or was cancelled
    rune::Value when_done;
    int64_t input_tokens = 0, output_tokens = 0;
    double cost = 0;
    bool thinking = false;
    std::string reasoning;
    bool finished = false;
    CancelFlag cancel;
    // Text and reasoning, in the budget of the mod that asked (drained under it).
    rune::memory::Charge charge;

    // Text and reasoning together; past this, or past the budget, the request is cancelled
    // and the reply fails.
    static constexpr std::size_t kMaxTextBytes = std::size_t{256} << 20;

    explicit Reply(CancelFlag flag) : cancel(std::move(flag)) {}
    bool failed() const { return finished && !error.empty(); }
    void stop();  // the script's `cancel`
    // Applies every event waiting on `events`, without blocking; true once the reply has
    // finished (also when `stop` had finished it before, or its text passed the limit).
    bool drain(ReplyReceiver& events);
};

// A request the World tick still drains: its channel's receiving end, the Reply, the mod
// that started it.
struct PendingReply {
    ReplyReceiver events;
    rune::Value reply;
    std::size_t owner = 0;
};

inline bool is_unit(const rune::Value& value) { return value.tag() == rune::Tag::Unit; }

}  // namespace engine::world
