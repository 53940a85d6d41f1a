#pragma once
// An Ogg Vorbis file read through an 8192-byte buffer and decoded a chunk at a time into
// interleaved signed 16-bit samples. The decoder's own header stays inside ogg.cpp.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"

namespace engine::audio {

class OggDecoder {
public:
    // Fails with the operating system's text when the file cannot be opened, else with the
    // decoder's when it is no Ogg Vorbis stream.
    static base::Result<std::unique_ptr<OggDecoder>> open(const std::filesystem::path& path);
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    int channels() const { return channels_; }
    int sample_rate() const { return sample_rate_; }
    // The stream's length in frames, from its last page; 0 when it cannot tell. Asked before
    // the first `next`.
    uint64_t length_frames();

    // The next samples, interleaved; empty at the end of the stream. The span lives until the
    // next call. A damaged stream fails with the decoder's text.
    base::Result<std::span<const int16_t>> next();

private:
    OggDecoder() = default;
    struct Handle;
    std::unique_ptr<Handle> handle_;
    int channels_ = 0;
    int sample_rate_ = 0;
    std::vector<int16_t> chunk_;
};

}  // namespace engine::audio
