#include "engine/audio/ogg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "base/files.h"

namespace engine::audio {
namespace {

constexpr int kChunkFrames = 4096;
constexpr std::size_t kReadBuffer = 8192;
// Comments may carry a cover picture, but a header past this is refused.
constexpr std::size_t kMaxCommentBytes = std::size_t{64} << 20;

std::string decoder_text(int code) {
    switch (code) {
        // The decoder allocates only what the setup header sizes, and takes an empty size as a
        // failed allocation: a real stream's setup is a few kilobytes.
        case VORBIS_outofmem: return "ogg vorbis: the setup header is broken: it gives an empty or impossibly large size";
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

// The second packet of a stream, which the decoder reads from the start of the second page on:
// the pages' segments joined until one shorter than 255 bytes ends it, cut short where the file
// or its pages end (past which the decoder would read on regardless) and once past `limit` bytes.
std::string second_packet(std::FILE* file, std::size_t limit) {
    std::string packet;
    for (int page = 0;; ++page) {
        unsigned char header[27];
        if (std::fread(header, 1, sizeof header, file) != sizeof header || std::memcmp(header, "OggS", 4) != 0) return packet;
        unsigned char lacing[255];
        const std::size_t segments = header[26];
        if (std::fread(lacing, 1, segments, file) != segments) return packet;
        std::size_t data = 0;
        for (std::size_t i = 0; i < segments; ++i) data += lacing[i];
        if (page == 0) {
            if (std::fseek(file, long(data), SEEK_CUR) != 0) return packet;
            continue;
        }
        for (std::size_t i = 0; i < segments; ++i) {
            const std::size_t at = packet.size();
            packet.resize(at + lacing[i]);
            const std::size_t read = std::fread(packet.data() + at, 1, lacing[i], file);
            packet.resize(at + read);
            if (read != lacing[i]) return packet;
            if (lacing[i] < 255) return packet;
            if (packet.size() > limit) return packet;
        }
    }
}

// The decoder takes the comment header's counts as they are: a comment count or length past
// what the packet holds makes it ask for a negative size, then free pointers of a list it never
// filled. Every count must fit in the bytes that follow it.
bool comment_counts_fit(std::string_view packet) {
    std::size_t at = 7;  // packet type and "vorbis"
    const auto count = [&]() -> std::optional<uint64_t> {
        if (at + 4 > packet.size()) return std::nullopt;
        uint32_t n = 0;
        std::memcpy(&n, packet.data() + at, 4);  // little-endian, as the format and this platform are
        at += 4;
        return n;
    };
    const auto skip = [&](uint64_t bytes) {
        if (bytes > packet.size() - at) return false;
        at += std::size_t(bytes);
        return true;
    };
    const auto vendor = count();
    if (!vendor || !skip(*vendor)) return false;
    const auto comments = count();
    if (!comments || *comments > (packet.size() - at) / 4) return false;
    for (uint64_t i = 0; i < *comments; ++i) {
        const auto length = count();
        if (!length || !skip(*length)) return false;
    }
    return true;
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
    const std::string comments = second_packet(handle->file, kMaxCommentBytes);
    if (!comments.empty() && !comment_counts_fit(comments)) return base::fail(decoder_text(VORBIS_invalid_setup));
    if (std::fseek(handle->file, 0, SEEK_SET) != 0) return base::fail(decoder_text(VORBIS_seek_failed));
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
