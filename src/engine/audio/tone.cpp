/*
 * Turns a line of notes into stereo samples. synthesize_tone splits the text at white space, makes
 * an Event of each token, checks the total length and then renders the events one after another
 * into a single buffer. All tokens are parsed and the length is checked before the first sample is
 * written, so a failure yields no partial sound. The phase and the noise generator run on from one
 * sounding event to the next, but are local to the call.
 */
#include "engine/audio/tone.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "engine/audio/mixer.h"

namespace engine::audio {
namespace {

constexpr double kMaxFrames = 2'880'000;  // 60 seconds
// Fade-in and longest fade-out in frames: 4 ms and 30 ms at 48 kHz.
constexpr int kAttack = 192;
constexpr int64_t kMaxRelease = 1440;

// Starts out as a rest of one beat; parse_token changes only what the token states.
struct Event {
    bool sounding = false;
    double frequency = 0;
    double length = 1;  // beats
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// float -> [+-] (inf | infinity | nan | digits [. digits] [(e|E) [+-] digits]), case ignored
// in the words; at least one digit before the exponent.
std::optional<double> parse_float(std::string_view text) {
    // std::from_chars takes no leading plus, so the sign is cut off here and applied at the end. A
    // second sign then fails for want of a digit.
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) negative = body[0] == '-', body.remove_prefix(1);
    const std::string lower = base::to_lower_ascii(body);
    if (lower == "inf" || lower == "infinity") return negative ? -INFINITY : INFINITY;
    if (lower == "nan") return NAN;
    std::size_t i = 0, digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." pass and "." does
    // not.
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large is infinite, too small is zero: find which from the exponent's sign.
        const auto e = body.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
        value = tiny ? 0.0 : INFINITY;
    }
    return negative ? -value : value;
}

// octave -> [+-] digits, within a signed 32-bit integer; one sign at most
std::optional<int32_t> parse_octave(std::string_view text) {
    // std::from_chars accepts a minus but no plus, so the plus is removed by hand; without the
    // check after it, "+-3" would pass as -3.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An end short of the text's means trailing characters, as in "4x".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// note -> letter (A-G, either case) [# | b] [octave]; the Hz of the equal-tempered pitch.
std::optional<double> note_frequency(std::string_view note) {
    if (note.empty()) return std::nullopt;
    // Semitones from the A of the same octave. Octaves begin at C, so C to G lie below their A: C4
    // is 9 semitones under A4.
    static constexpr int kOffsets[] = {0, 2, -9, -7, -5, -4, -2};  // A B C D E F G
    char letter = note[0];
    if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'G') return std::nullopt;  // also the lead byte of any non-ASCII character
    std::string_view rest = note.substr(1);
    int accidental = 0;
    // A b in second place is a flat, so "bb" is B flat in octave 4.
    if (rest.starts_with('#')) accidental = 1, rest.remove_prefix(1);
    else if (rest.starts_with('b')) accidental = -1, rest.remove_prefix(1);
    // 64 bits wide, so that octave - 4 cannot overflow for any octave parse_octave returns.
    int64_t octave = 4;
    if (!rest.empty()) {
        const auto parsed = parse_octave(rest);
        if (!parsed) return std::nullopt;
        octave = *parsed;
    }
    // Bb3 gives 2 - 1 - 12 = -11 semitones, and 440 * 2^(-11/12) is about 233.08 Hz.
    const double semitones = double(kOffsets[letter - 'A'] + accidental) + 12.0 * double(octave - 4);
    return 440.0 * std::exp2(semitones / 12.0);
}

base::Result<Event> parse_token(std::string_view token) {
    Event event;
    std::string_view part = token;
    // "G5:2" is G5 for two beats and "-:3" a rest of three. Everything after the first colon must
    // be one number, so "C4:1:2" fails.
    if (const auto colon = token.find(':'); colon != std::string_view::npos) {
        part = token.substr(0, colon);
        const auto length = parse_float(token.substr(colon + 1));
        if (!length) return base::fail(fmt::format("bad length in \"{}\"", token));
        event.length = *length > 0 ? *length : 0.0;  // negative and NaN count as 0
    }
    if (part == "-" || part == ".") return event;
    // Numbers are tried first, yet "e5" is still a note, because parse_float wants a digit before
    // the exponent.
    std::optional<double> frequency = parse_float(part);
    if (!frequency) frequency = note_frequency(part);
    // A frequency that is not finite would fill the mix with NaN.
    if (!frequency || !std::isfinite(*frequency))
        return base::fail(
            fmt::format("\"{}\" isn't a note (like C4, F#5, Bb3, 440 or - for a rest)", part));
    event.sounding = true;
    event.frequency = *frequency;
    return event;
}

// Splits at runs of Unicode white space.
std::vector<std::string_view> tokens_of(std::string_view text) {
    // The views point into the text, which must outlive them.
    std::vector<std::string_view> tokens;
    std::size_t start = 0, pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = base::decode_utf8(text, pos);
        if (!base::is_unicode_space(c)) continue;
        // `at` is where the space begins, so the token ends there however many bytes the space
        // takes. Within a run of spaces `at` equals `start`, and no empty token is added.
        if (at > start) tokens.push_back(text.substr(start, at - start));
        start = pos;
    }
    if (start < text.size()) tokens.push_back(text.substr(start));
    return tokens;
}

// Peak level of each shape, multiplied onto values between -1 and 1.
float amplitude_of(WaveKind wave) {
    switch (wave) {
        case WaveKind::Triangle:
        case WaveKind::Sine: return 0.45f;
        case WaveKind::Noise: return 0.3f;
        default: return 0.25f;
    }
}

// p is the position within one period. Triangle climbs from -1 at 0 to 1 at 0.5 and falls back, so
// 0.25 gives 0. Noise gives 0 because synthesize_tone makes its values itself.
float shape(WaveKind wave, float p) {
    switch (wave) {
        case WaveKind::Square: return p < 0.5f ? 1.0f : -1.0f;
        case WaveKind::Triangle: return 1.0f - 4.0f * std::abs(p - 0.5f);
        case WaveKind::Saw: return 2.0f * p - 1.0f;
        case WaveKind::Sine: return std::sin(2.0f * std::numbers::pi_v<float> * p);
        case WaveKind::Noise: break;
    }
    return 0;
}

}  // namespace

base::Result<WaveKind> wave_kind(std::string_view text) {
    static constexpr std::pair<std::string_view, WaveKind> kWaves[] = {
        {"square", WaveKind::Square}, {"triangle", WaveKind::Triangle}, {"saw", WaveKind::Saw},
        {"sine", WaveKind::Sine},     {"noise", WaveKind::Noise}};
    for (const auto& [name, kind] : kWaves)
        if (base::equals_ignore_ascii_case(text, name)) return kind;
    return base::fail(fmt::format("wave \"{}\" isn't one of square, triangle, saw, sine, noise", text));
}

base::Result<std::vector<float>> synthesize_tone(std::string_view notes, double beat, WaveKind wave) {
    if (!std::isfinite(beat) || beat < 0) return base::fail("tone beat must be a finite non-negative number");
    const std::string valid = base::is_valid_utf8(notes) ? std::string() : base::to_valid_utf8(notes);
    std::vector<Event> events;
    for (std::string_view token : tokens_of(valid.empty() ? notes : std::string_view(valid)))
        events.push_back(TRY(parse_token(token)));
    double total = 0;
    for (const Event& event : events) total += event.length * beat * kSampleRate;
    // Negated so that NaN fails too, as when an infinite length meets a beat of 0. Coming before
    // the reserve, it also keeps a huge length from being allocated.
    if (!(total <= kMaxFrames)) return base::fail("tone exceeds the 60 second maximum length");

    std::vector<float> out;
    // Rounding can add up to half a frame per event, which the extra frame for each covers. Notes
    // of 1 and 2 beats at beat 0.25 total 36000 frames and reserve 72004 floats.
    out.reserve(static_cast<std::size_t>(total + double(events.size())) * 2);
    double phase = 0;
    uint16_t noise = 0xACE1;
    float held = 0;
    const float amplitude = amplitude_of(wave);
    for (const Event& event : events) {
        const auto frames = static_cast<int64_t>(std::round(event.length * beat * kSampleRate));
        if (!event.sounding) {
            out.insert(out.end(), static_cast<std::size_t>(frames) * 2, 0.0f);
            continue;
        }
        // A third of the event, and at least 1 so that the division below is never by zero: 300
        // frames give 100, 6000 give 1440.
        const int64_t release = std::min(std::max<int64_t>(frames / 3, 1), kMaxRelease);
        const double step = event.frequency / kSampleRate;
        for (int64_t l = 0; l < frames; ++l) {
            float envelope = 1;
            if (l < kAttack) envelope = float(l) / float(kAttack);
            else if (l + release > frames) envelope = float(frames - l) / float(release);
            float value;
            if (wave == WaveKind::Noise) {
                // The generator steps at each sounding event's start and once per period; its
                // new value is heard from the next frame on.
                value = held;
                if (l == 0 || phase + step >= 1.0) {
                    const bool out_bit = noise & 1;
                    // The state cannot reach 0, where it would stay: only 1 shifts to 0, and its
                    // low bit brings in the mask. The first step turns 0xACE1 into 0xE270, held as
                    // about 0.77.
                    noise = static_cast<uint16_t>((noise >> 1) ^ (out_bit ? 0xB400 : 0));
                    held = float(noise) / 32768.0f - 1.0f;
                }
            } else {
                value = shape(wave, static_cast<float>(phase));
            }
            phase += step;
            // Drops whole periods and keeps the remainder, also when one step spans more than a
            // period.
            phase -= std::trunc(phase);
            const float sample = envelope * value * amplitude;
            out.push_back(sample);
            out.push_back(sample);
        }
    }
    return out;
}

}  // namespace engine::audio
