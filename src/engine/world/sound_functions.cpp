/*
 * Makes the Sounds that scripts get from `tone` and `sound` and turns them into playing voices.
 * Both build a key from their argument and look it up under the current mod before making
 * anything, so a repeated call returns the stored value. The source a Sound holds decides its
 * later path: a tone is rendered from its notes when samples are asked for, a file carries decoded
 * samples, and a long ogg keeps its path and length. Starting a sound gathers that material first
 * and hands a voice to the mixer last.
 */
#include "engine/world/sound_functions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "engine/audio/decode.h"
#include "engine/audio/tone.h"
#include "engine/audio/voices.h"
#include "engine/world/script_access.h"
#include "rune/context.h"
#include "rune/native.h"
#include "rune/value_view.h"

namespace engine::world {
namespace {

// Shared and immutable, so a Sound and its voices can hold one buffer without copying it.
audio::Samples share(std::vector<float> samples) { return std::make_shared<const std::vector<float>>(std::move(samples)); }

// The owner is the mod running now, the same one the callers put in the cache key, so both must
// happen within one `with_world` call.
rune::Value new_sound(World& world, std::variant<ToneSource, FileSource, StreamedSource> source,
                      std::shared_ptr<const rune::NativeType> type) {
    Sound sound;
    sound.id = ++world.next_id;
    sound.owner = world.current_mod;
    sound.source = std::move(source);
    return rune::Shared<Sound>::make(std::move(type), std::move(sound)).value();
}

// The pointer leads into the World's map, so callers copy the value out at once; null means the
// current mod has nothing under this key.
const rune::Value* cached(const World& world, const std::string& key) {
    const auto it = world.sounds.find({world.current_mod, key});
    return it == world.sounds.end() ? nullptr : &it->second;
}

// Notes that do not parse return their error before anything is stored, so bad text is checked
// again on the next call.
base::Result<rune::Value> tone_sound(World& world, const std::string& key, std::string_view notes,
                                     std::shared_ptr<const rune::NativeType> type) {
    if (const rune::Value* sound = cached(world, key)) return *sound;
    // Checks the notes only; a beat of 0 renders no frames.
    if (auto check = audio::synthesize_tone(notes, 0.0, audio::WaveKind::Square); !check) return base::fail(check.error());
    // No rendering is kept yet; the first `sound_samples` call makes it, with the wave and beat
    // the Sound has by then.
    rune::Value sound = new_sound(world, ToneSource{std::string(notes), std::nullopt}, std::move(type));
    world.sounds.emplace(ModKey{world.current_mod, key}, sound);
    return sound;
}

base::Result<rune::Value> file_sound(World& world, const std::string& key,
                                     const base::Result<std::filesystem::path>& resolved,
                                     std::shared_ptr<const rune::NativeType> type) {
    if (const rune::Value* sound = cached(world, key)) return *sound;
    // A failed lookup matters only here, after the cache: a Sound already made under this name is
    // still returned when its file can no longer be found.
    if (!resolved) return base::fail(fmt::format("no sound: {}", resolved.error()));
    if (audio::sound_extension(*resolved) == "ogg") {
        const double seconds = TRY(audio::ogg_seconds(*resolved));
        // Exactly the limit still counts as short and is decoded whole below.
        if (seconds > audio::kStreamedSoundSeconds) {
            rune::Value sound = new_sound(world, StreamedSource{*resolved, seconds}, std::move(type));
            world.sounds.emplace(ModKey{world.current_mod, key}, sound);
            return sound;
        }
    }
    std::vector<float> samples = TRY(audio::load_sound(*resolved));
    // Four bytes a sample. When the budget refuses, the decoded samples are dropped and nothing is
    // cached; otherwise the charge is stored beside the samples it pays for.
    rune::memory::Charge charge = TRY(rune::memory::Charge::reserve(samples.size() * sizeof(float)));
    rune::Value sound = new_sound(world, FileSource{share(std::move(samples)), std::move(charge)}, std::move(type));
    world.sounds.emplace(ModKey{world.current_mod, key}, sound);
    return sound;
}

}  // namespace

base::Result<audio::Samples> sound_samples(Sound& sound) {
    if (const auto* file = std::get_if<FileSource>(&sound.source)) return file->samples;
    // A null pointer, not an empty buffer: callers must test for a streamed source before they
    // dereference it.
    if (std::holds_alternative<StreamedSource>(sound.source)) return audio::Samples();
    auto& tone = std::get<ToneSource>(sound.source);
    // A rendering is good only for the wave and beat it was made with, so both are stored with it
    // and compared here.
    if (tone.rendered && tone.rendered->wave == sound.wave && tone.rendered->beat == sound.beat)
        return tone.rendered->samples;
    // An unknown wave fails before `rendered` is touched, so the previous rendering stays.
    const audio::WaveKind wave = TRY(audio::wave_kind(sound.wave));
    audio::Samples samples = share(TRY(audio::synthesize_tone(tone.notes, sound.beat, wave)));
    tone.rendered = ToneSource::Rendering{sound.wave, sound.beat, samples};
    return samples;
}

double sound_duration(Sound& sound) {
    // Must come first, since the samples of a streamed sound are null and would be dereferenced
    // below.
    if (const auto* streamed = std::get_if<StreamedSource>(&sound.source)) return streamed->seconds;
    const auto samples = sound_samples(sound);
    // Two floats make one frame, so half the size divided by the sample rate gives seconds. For a
    // tone this may render it, which is why the Sound is taken as mutable.
    return samples ? static_cast<double>((*samples)->size() / 2) / audio::kSampleRate : 0.0;
}

base::Status start_sound(World& world, Sound& sound, bool looping) {
    // The samples, or a streamed voice's file, are made ready before the lock is taken, so
    // the audio thread never waits on them.
    audio::Samples samples = TRY(sound_samples(sound));
    std::shared_ptr<audio::StreamingSource> stream;
    std::filesystem::path path;
    if (const auto* streamed = std::get_if<StreamedSource>(&sound.source)) {
        path = streamed->path;
        // Opened anew for each start, so two voices of one Sound read the file independently.
        stream = std::make_shared<audio::StreamingSource>(TRY(audio::open_streaming(path)));
    }
    const auto [left, right] = world.sound_gain_pan(sound);
    audio::start_voice(*world.mixer, audio::Voice{sound.id, sound.owner, 0.0, sound.pitch, left, right, left, right,
                                                std::move(samples), looping, false, std::move(stream), std::move(path)});
    return {};
}

std::string plain_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // d.ddde±x from the shortest round trip, laid out without the exponent.
    char buffer[64];
    // 64 characters are ample: the shortest scientific form of a double needs at most 24, so the
    // error code is not looked at.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, end - buffer);
    std::string out;
    if (text.starts_with('-')) out += '-', text.remove_prefix(1);
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    // 440 is written 4.4e+02: digits "44", exponent 2, point 3.
    const int point = exponent + 1;  // digits before the decimal point
    // 0.05 is 5e-02, so point is -1 and one zero goes between "0." and "5".
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // For 440, point 3 exceeds the two digits, so one zero is appended.
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        // 12.5 is 1.25e+01: point 2 splits "125" into "12" and "5".
        out += digits.substr(0, point) + "." + digits.substr(point);
    }
    return out;
}

// Numbers become text before the key is built, so 440, 440.0 and "440" share one Sound. An
// unsigned value above INT64_MAX is refused like any other unsuitable argument.
base::Result<rune::Value> tone(rune::Vm& vm, const rune::Value& notes) {
    std::string text;
    if (notes.is(rune::Kind::String)) {
        text = rune::value_view(notes).text;
    } else if (notes.tag() == rune::Tag::F64) {
        text = plain_decimal(notes.as_f64());
    } else if (notes.tag() == rune::Tag::I64) {
        text = std::to_string(notes.as_i64());
    } else if (notes.tag() == rune::Tag::U64 && notes.as_u64() <= uint64_t(INT64_MAX)) {
        text = std::to_string(notes.as_u64());
    } else {
        return base::fail("tone takes notes like \"C5 E5 G5\" or a frequency like 440");
    }
    auto type = vm.context().native_type<Sound>();
    return with_world([&](World& world) { return tone_sound(world, "tone:" + text, text, std::move(type)); });
}

// The "file:" prefix, like "tone:" above, keeps a file and a tone of the same text apart in the
// one map.
base::Result<rune::Value> sound(rune::Vm& vm, std::string_view name) {
    auto type = vm.context().native_type<Sound>();
    return with_world([&](World& world) {
        const auto resolved = world.resolve_asset(name, {"wav", "ogg"});
        return file_sound(world, "file:" + std::string(name), resolved, std::move(type));
    });
}

}  // namespace engine::world
