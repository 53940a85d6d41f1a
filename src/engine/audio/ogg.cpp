#include "engine/audio/ogg.h"

#include <cstdio>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "base/files.h"

namespace engine::audio {
namespace {

constexpr int kChunkFrames = 4096;
constexpr std::size_t kReadBuffer = 8192;

std::string decoder_text(int code) {
    switch (code) {
        case VORBIS_outofmem: return "ogg vorbis: out of memory";
        case VORBIS_feature_not_supported: return "ogg vorbis: the stream uses an unsupported feature (floor 0)";
        case VORBIS_too_many_channels: return "ogg vorbis: too many channels";
        case VORBIS_file_open_failure: return "ogg vorbis: the file could not be opened";
        case VORBIS_unexpected_eof: return "ogg vorbis: the file ends in the middle of the stream";
        case VORBIS_invalid_setup: return "ogg vorbis: invalid setup header";
        case VORBIS_invalid_stream: return "ogg vorbis: invalid stream";
        case VORBIS_missing_capture_pattern: return "ogg vorbis: not an Ogg stream (no capture pattern)";
        case VORBIS_invalid_stream_structure_version: return "ogg vorbis: unknown stream structure version";
        case VORBIS_continued_packet_flag_invalid: return "ogg vorbis: invalid continued-packet flag";
        case VORBIS_incorrect_stream_serial_number: return "ogg vorbis: wrong stream serial number";
        case VORBIS_invalid_first_page: return "ogg vorbis: invalid first page";
        case VORBIS_bad_packet_type: return "ogg vorbis: bad packet type";
        case VORBIS_cant_find_last_page: return "ogg vorbis: cannot find the last page";
        case VORBIS_seek_failed: return "ogg vorbis: seek failed";
        case VORBIS_ogg_skeleton_not_supported: return "ogg vorbis: Ogg skeleton streams are not supported";
        default: return "ogg vorbis: error " + std::to_string(code);
    }
}

}  // namespace

// The decoder owns the file; the read buffer must outlive it.
struct OggDecoder::Handle {
    std::FILE* file = nullptr;
    stb_vorbis* vorbis = nullptr;
    char buffer[kReadBuffer];
    ~Handle() {
        if (vorbis) stb_vorbis_close(vorbis);
        if (file) std::fclose(file);
    }
};

OggDecoder::~OggDecoder() = default;

base::Result<std::unique_ptr<OggDecoder>> OggDecoder::open(const std::filesystem::path& path) {
    auto handle = std::make_unique<Handle>();
    handle->file = TRY(base::open_regular_file(path));
    std::setvbuf(handle->file, handle->buffer, _IOFBF, kReadBuffer);
    int error = 0;
    handle->vorbis = stb_vorbis_open_file(handle->file, 0, &error, nullptr);
    if (!handle->vorbis) return base::fail(decoder_text(error));
    const stb_vorbis_info info = stb_vorbis_get_info(handle->vorbis);
    std::unique_ptr<OggDecoder> decoder(new OggDecoder());
    decoder->channels_ = info.channels;
    decoder->sample_rate_ = static_cast<int>(info.sample_rate);
    decoder->chunk_.resize(static_cast<std::size_t>(kChunkFrames) * std::max(info.channels, 1));
    decoder->handle_ = std::move(handle);
    return decoder;
}

uint64_t OggDecoder::length_frames() {
    const unsigned frames = stb_vorbis_stream_length_in_samples(handle_->vorbis);
    // A stream whose end cannot be found still decodes: its error must not show up later.
    stb_vorbis_get_error(handle_->vorbis);
    return frames;
}

base::Result<std::span<const int16_t>> OggDecoder::next() {
    const int frames = stb_vorbis_get_samples_short_interleaved(handle_->vorbis, channels_, chunk_.data(),
                                                                static_cast<int>(chunk_.size()));
    if (frames > 0) return std::span<const int16_t>(chunk_.data(), static_cast<std::size_t>(frames) * channels_);
    const int error = stb_vorbis_get_error(handle_->vorbis);
    if (error != VORBIS__no_error && error != VORBIS_need_more_data) return base::fail(decoder_text(error));
    return std::span<const int16_t>();
}

}  // namespace engine::audio
