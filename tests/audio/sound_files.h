#pragma once
// Sound files that tests write for themselves: 16-bit PCM WAV, and Ogg Vorbis made from one
// with oggenc.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void write_wav(const std::filesystem::path& path, int channels, int rate, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4), u32(36 + data), out.write("WAVE", 4);
    out.write("fmt ", 4), u32(16), u16(1), u16(static_cast<uint16_t>(channels)), u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2)), u16(static_cast<uint16_t>(channels * 2)), u16(16);
    out.write("data", 4), u32(data);
    out.write(reinterpret_cast<const char*>(samples.data()), data);
}

// A sine of `hz` at half level, the same on every channel.
inline std::vector<int16_t> sine_samples(int channels, int rate, int frames, double hz = 440) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(16000 * std::sin(2 * M_PI * hz * i / rate)));
    return samples;
}

// Encodes `wav` into `ogg`; false when oggenc is missing or fails.
inline bool encode_ogg(const std::filesystem::path& wav, const std::filesystem::path& ogg) {
    const std::string command = "oggenc -Q -o '" + ogg.string() + "' '" + wav.string() + "'";
    return std::system(command.c_str()) == 0;
}
