// Fuzz target over the sound decoders (WAV, and Ogg Vorbis by its capture pattern): any file
// gives samples or an error, never a crash, and the samples are the mixer's stereo frames
// within the memory budget of the script that asked for them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "engine/audio/decode.h"
#include "engine/audio/mixer.h"
#include "input_file.h"
#include "rune/memory.h"

namespace {

constexpr int64_t kLimit = 16 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool ogg = bytes.starts_with("OggS");
    const auto path = fuzz::input_file(ogg ? "sound.ogg" : "sound.wav", bytes);
    rune::memory::Scope limit(kLimit);
    if (auto samples = engine::audio::load_sound(path)) {
        fuzz::check(samples->size() % engine::audio::kChannels == 0);
        fuzz::check(int64_t(samples->size() * sizeof(float)) <= kLimit);
    } else {
        fuzz::check(!samples.error().empty());
    }
    if (ogg)
        if (auto seconds = engine::audio::ogg_seconds(path)) fuzz::check(std::isfinite(*seconds) && *seconds >= 0);
    return 0;
}
