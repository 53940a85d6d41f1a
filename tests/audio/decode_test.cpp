// Sound files decoded whole into the Mixer's format, on files the tests write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <SDL3/SDL_audio.h>

#include "base/files.h"
#include "engine/audio/decode.h"
#include "rune/memory.h"
#include "sound_files.h"
#include "address_space_cap.h"
#include "temp_folder.h"

using namespace engine::audio;

namespace {

class Decode : public testing::Test {
protected:
    std::filesystem::path wav(std::string_view name, int channels = 2, int rate = 48000, int frames = 4800) {
        const auto path = folder.path() / name;
        write_wav(path, channels, rate, sine_samples(channels, rate, frames));
        return path;
    }
    std::filesystem::path ogg(std::string_view name, int frames = 4410) {
        const auto source = wav("source-for-ogg.wav", 2, 44100, frames);
        const auto path = folder.path() / name;
        if (!encode_ogg(source, path)) return {};
        return path;
    }
    TempFolder folder;
};

}  // namespace

TEST_F(Decode, ExtensionsInAnyCase) {
    const auto samples = load_sound(wav("hit.WAV"));
    ASSERT_TRUE(samples) << samples.error();
    EXPECT_EQ(samples->size(), 2u * 4800);
    EXPECT_NEAR((*samples)[2 * 12], 16000.0 / 32768 * std::sin(2 * M_PI * 440 * 12 / 48000), 1e-4);

    const auto encoded = ogg("hit.Ogg");
    if (encoded.empty()) GTEST_SKIP() << "oggenc is not installed";
    const auto decoded = load_sound(encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_NEAR(double(decoded->size()) / 2, 4800, 48);  // 0.1 s, resampled from 44.1 kHz
}

// The decoder would trust the comment header's counts, ask for a negative size and free what
// it never allocated: a count past the bytes of the header refuses the file instead.
TEST_F(Decode, OggCommentCountsPastTheirHeaderAreRefused) {
    const auto encoded = ogg("comments.ogg");
    if (encoded.empty()) GTEST_SKIP() << "oggenc is not installed";
    const std::string bytes = *base::read_file(encoded);
    const std::size_t header = bytes.find("\x03vorbis");
    ASSERT_NE(header, std::string::npos);
    uint32_t vendor = 0;
    std::memcpy(&vendor, bytes.data() + header + 7, 4);
    const std::size_t comment_count = header + 11 + vendor;
    for (const std::size_t at : {comment_count, comment_count + 4}) {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + at, "\xf0\xff\xff\xff", 4);
        folder.write("damaged.ogg", damaged);
        EXPECT_EQ(load_sound(folder / "damaged.ogg").error(), "ogg vorbis: invalid setup header") << at - header;
    }
    EXPECT_TRUE(load_sound(encoded));
}

TEST_F(Decode, OtherExtensionsAreRefused) {
    folder.write("hit.mp3", "ID3");
    folder.write("hit", "RIFF");
    for (const char* name : {"hit.mp3", "hit", "hit.wav.txt"})
        EXPECT_EQ(load_sound(folder / name).error(), (folder / name).string() + ": sounds must be .wav or .ogg");
}

TEST_F(Decode, MonoAt22050BecomesStereoAt48000) {
    const auto samples = load_sound(wav("mono.wav", 1, 22050, 22050));
    ASSERT_TRUE(samples) << samples.error();
    EXPECT_NEAR(double(samples->size()) / 2 / 22050, 48000.0 / 22050, 0.01);  // about 2.18 times the frames
    for (std::size_t i = 0; i < samples->size(); i += 2) ASSERT_EQ((*samples)[i], (*samples)[i + 1]);
}

TEST_F(Decode, EmptyOggGivesNoSamples) {
    const auto encoded = ogg("empty.ogg", 0);
    if (encoded.empty()) GTEST_SKIP() << "oggenc is not installed";
    const auto samples = load_sound(encoded);
    ASSERT_TRUE(samples) << samples.error();
    EXPECT_TRUE(samples->empty());
}

TEST_F(Decode, BrokenFilesFailWithTheReadersText) {
    const auto named_ogg = folder.path() / "wave.ogg";
    std::filesystem::copy_file(wav("wave.wav"), named_ogg);
    const auto not_ogg = load_sound(named_ogg);
    ASSERT_FALSE(not_ogg);
    EXPECT_EQ(not_ogg.error().rfind("ogg vorbis: ", 0), 0u) << not_ogg.error();

    EXPECT_FALSE(load_sound(folder / "missing.ogg"));
    const auto missing = load_sound(folder / "missing.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind((folder / "missing.wav").string() + ": ", 0), 0u);

    folder.write("garbage.wav", "RIFF\x10\0\0\0WAVEfmt ");
    EXPECT_FALSE(load_sound(folder / "garbage.wav"));

    // A FIFO is refused at once instead of waiting for a writer.
    for (const char* name : {"pipe.wav", "pipe.ogg"}) {
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
        const auto pipe = load_sound(folder / name);
        ASSERT_FALSE(pipe) << name;
        EXPECT_NE(pipe.error().find("not a regular file"), std::string::npos) << pipe.error();
    }
}

TEST_F(Decode, TruncatedAndDamagedFilesNeverCrash) {
    const auto whole_wav = wav("whole.wav");
    const auto whole_ogg = ogg("whole.ogg", 44100);
    for (const auto& whole : {whole_wav, whole_ogg}) {
        if (whole.empty()) continue;
        const std::string bytes = folder.read(whole.filename().string());
        for (std::size_t cut : {std::size_t(0), std::size_t(10), std::size_t(44), std::size_t(100), bytes.size() / 2}) {
            const std::string name = "cut" + std::to_string(cut) + whole.extension().string();
            folder.write(name, bytes.substr(0, cut));
            (void)load_sound(folder / name);
        }
        std::string damaged = bytes;
        for (std::size_t i = 60; i < damaged.size(); i += 97) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        folder.write("damaged" + whole.extension().string(), damaged);
        (void)load_sound(folder / ("damaged" + whole.extension().string()));
    }
}

// Decoded sound counts in the budget of the script that asks for it: a sound past it is
// refused with the budget's message before it is decoded whole.
TEST_F(Decode, SoundsPastTheMemoryBudgetAreRefused) {
    const auto small_wav = wav("short.wav", 2, 48000, 480);
    const auto long_wav = wav("long.wav", 2, 48000, 48000);
    const auto long_ogg = ogg("long.ogg", 44100 * 4);
    rune::memory::Scope budget(100'000);
    EXPECT_TRUE(load_sound(small_wav));
    const std::string over = "Out of memory: script values exceeded the limit of `100000` bytes";
    EXPECT_EQ(load_sound(long_wav).error(), over);
    if (!long_ogg.empty()) {
        EXPECT_EQ(load_sound(long_ogg).error(), over);
    }
}

TEST(Convert, EmptyBlockAndBadSpec) {
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 1, 8000};
    EXPECT_TRUE(convert_samples(spec, {})->empty());
    const SDL_AudioSpec bad{SDL_AUDIO_S16LE, 0, 8000};
    const uint8_t bytes[4] = {};
    const auto failed = convert_samples(bad, bytes);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("converting audio: ", 0), 0u);
    EXPECT_GT(failed.error().size(), std::string("converting audio: ").size()) << "the converter's reason follows";
}

// Past 2 GiB of output the converter fails without a reason, after minutes of work.
TEST(Convert, ASoundTooLongToConvertAtOnceSaysSoAtOnce) {
    const SDL_AudioSpec spec{SDL_AUDIO_U8, 1, 8000};
    const std::vector<uint8_t> bytes(46'000'000, 0x80);  // 96 minutes, 2.2 GB converted
    const auto start = std::chrono::steady_clock::now();
    const auto failed = convert_samples(spec, bytes);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "converting audio: the sound is 96 minutes long, more than the 93 minutes that can be converted at once");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A WAV's chunks claim their lengths: one past the file's end is named as such before anything
// is set aside for it. Under the cap, setting aside the 4 GiB claimed failed as "Out of memory".
TEST_F(Decode, AWavShorterThanItsHeaderSaysIsCutShort) {
    const std::string whole = folder.read(wav("whole.wav").filename().string());  // 44 bytes of header, then data
    const auto with_length = [&](size_t at, uint32_t length, size_t size) {
        std::string bytes = whole.substr(0, size);
        std::memcpy(bytes.data() + at, &length, 4);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;  // empty: it loads
    };
    const std::vector<Case> cases = {
        {"claims.wav", with_length(40, 0xfffffff0u, 1024),
         "the file is cut short: its \"data\" chunk claims 4294967280 bytes and 980 follow"},
        {"cut.wav", whole.substr(0, 1000), "the file is cut short: its \"data\" chunk claims 19200 bytes and 956 follow"},
        {"format.wav", with_length(16, 0x80000000u, 1024),
         "the file is cut short: its \"fmt \" chunk claims 2147483648 bytes and 1004 follow"},
        {"whole.wav", whole, ""},
    };
    AddressSpaceCap cap(size_t{1} << 30);
    ASSERT_TRUE(cap.set());
    for (const Case& c : cases) {
        folder.write(c.name, c.bytes);
        const auto loaded = load_sound(folder / c.name);
        if (c.error.empty()) {
            EXPECT_TRUE(loaded) << c.name << ": " << loaded.error();
            continue;
        }
        EXPECT_EQ(loaded ? "loaded" : loaded.error(), (folder / c.name).string() + ": " + c.error);
    }
}

// The decoder reads a zero in a size of the setup header as a failed allocation: a file zeroed
// anywhere in its headers says what is broken, never that memory ran out.
TEST_F(Decode, AnOggZeroedInItsHeadersSaysWhatIsBroken) {
    const auto whole = ogg("whole.ogg");
    if (whole.empty()) GTEST_SKIP() << "oggenc is not installed";
    const std::string bytes = folder.read("whole.ogg");
    const std::string broken = "ogg vorbis: the setup header is broken: it gives an empty or impossibly large size";
    int broken_setups = 0;
    for (size_t from = 0; from < std::min<size_t>(bytes.size(), 4096); from += 16) {
        std::string zeroed = bytes;
        std::fill(zeroed.begin() + from, zeroed.begin() + std::min(from + 16, zeroed.size()), '\0');
        folder.write("zeroed.ogg", zeroed);
        const auto loaded = load_sound(folder / "zeroed.ogg");
        if (loaded) continue;
        EXPECT_EQ(loaded.error().find("out of memory"), std::string::npos) << "zeroed at " << from;
        broken_setups += loaded.error() == broken;
    }
    EXPECT_GT(broken_setups, 0);
}
