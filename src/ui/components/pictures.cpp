#include "ui/components/pictures.h"

#include <stb_image.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <thread>
#include <unordered_map>

#include "base/files.h"
#include "base/text.h"

namespace ui::components {
namespace {

using Clock = std::chrono::steady_clock;

struct Decoded {
    int width = 0, height = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba{nullptr, &stbi_image_free};  // straight alpha
};

// No PNG or JPEG of a picture's pixels needs more bytes than these pixels uncompressed at 16
// bits a channel, with this much of other chunks and segments (text, profiles, thumbnails).
constexpr std::uint64_t kPictureExtraBytes = std::uint64_t{16} << 20;

bool within_pixel_limit(int w, int h) { return w > 0 && h > 0 && std::uint64_t(w) * std::uint64_t(h) <= kMaxPicturePixels; }

struct CloudImageState {
    enum class Kind { Fetching, Loaded, FetchFailed };
    Kind kind = Kind::Loaded;
    std::shared_ptr<CoverChannel> channel;  // Fetching
    std::uint64_t generation = 0;           // Fetching, FetchFailed
    TextureHandle texture;                  // Loaded
    Clock::time_point retry_at{};           // FetchFailed
};

// The three tables of one GUI context. They live as long as it does: a texture belongs to
// the context that uploaded it.
struct Tables {
    std::unordered_map<std::string, TextureHandle> files;
    std::unordered_map<std::string, TextureHandle> embedded;
    std::unordered_map<std::string, CloudImageState> cloud;
    int fetching = 0;
};

const char kTablesKey = 0;

Tables& tables(ui::gui::GuiContext& gui) {
    std::shared_ptr<void>& slot = gui.attachment(&kTablesKey);
    if (!slot) slot = std::make_shared<Tables>();
    return *static_cast<Tables*>(slot.get());
}

PictureClock& clock_slot() {
    static PictureClock clock;
    return clock;
}

Clock::time_point now() { return clock_slot() ? clock_slot()() : Clock::now(); }

CoverSource& cover_source() {
    static CoverSource source;
    return source;
}

// The header is read first: the pixels are decoded only within the budget.
std::optional<Decoded> decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return std::nullopt;
    const int length = int(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels) || !within_pixel_limit(w, h)) return std::nullopt;
    Decoded out{w, h};
    out.rgba.reset(stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4));
    if (!out.rgba) return std::nullopt;
    return out;
}

// A picture file's header, and then the file only as far as the pixels it claims may need: a
// file of gigabytes behind a small picture's header is never read.
std::optional<Decoded> read_picture(const std::string& path) {
    auto opened = base::open_regular_file(path);
    if (!opened) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    const bool known = stbi_info_from_file(*opened, &w, &h, &channels);
    std::fclose(*opened);
    if (!known || !within_pixel_limit(w, h)) return std::nullopt;
    const auto bytes = base::read_file(path, std::uint64_t(w) * std::uint64_t(h) * 8 + kPictureExtraBytes);
    if (!bytes) return std::nullopt;
    return decode({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

// Nearest sampling to the fitted size, then premultiplied as the GUI pass takes colours.
TextureHandle make_texture(ui::gui::GuiContext& gui, const Decoded& image, int bound) {
    const auto [tw, th] = fitted_size(image.width, image.height, bound);
    ui::gui::ImageDelta delta;
    delta.width = tw;
    delta.height = th;
    delta.filter = ui::gui::TextureFilter::Linear;
    delta.rgba.resize(size_t(tw) * size_t(th) * 4);
    for (int y = 0; y < th; ++y) {
        const std::int64_t sy = std::min<std::int64_t>((2 * std::int64_t(y) + 1) * image.height / (2 * th), image.height - 1);
        for (int x = 0; x < tw; ++x) {
            const std::int64_t sx = std::min<std::int64_t>((2 * std::int64_t(x) + 1) * image.width / (2 * tw), image.width - 1);
            const std::uint8_t* src = image.rgba.get() + (size_t(sy) * size_t(image.width) + size_t(sx)) * 4;
            std::uint8_t* dst = &delta.rgba[(size_t(y) * size_t(tw) + size_t(x)) * 4];
            const unsigned a = src[3];
            for (int c = 0; c < 3; ++c) dst[c] = std::uint8_t((src[c] * a + 127) / 255);
            dst[3] = std::uint8_t(a);
        }
    }
    const ui::gui::TextureId id = gui.add_image(std::move(delta));
    return std::make_shared<const PictureTexture>(gui, id, tw, th);
}

TextureHandle texture_of(ui::gui::GuiContext& gui, std::span<const std::uint8_t> bytes, int bound) {
    const auto decoded = decode(bytes);
    return decoded ? make_texture(gui, *decoded, bound) : nullptr;
}

std::optional<CoverFetchResult> receive(CoverChannel& channel, bool& closed) {
    std::lock_guard lock(channel.lock);
    if (channel.message) {
        std::optional<CoverFetchResult> out = std::move(channel.message);
        channel.message.reset();
        return out;
    }
    closed = channel.sender_gone;
    return std::nullopt;
}

}  // namespace

std::pair<int, int> fitted_size(int width, int height, int bound) {
    if (width <= 0 || height <= 0) return {1, 1};
    const double ratio = std::min(double(bound) / width, double(bound) / height);
    return {std::max(1, int(std::lround(width * ratio))), std::max(1, int(std::lround(height * ratio)))};
}

TextureHandle image_texture(ui::gui::GuiContext& gui, std::string_view path) {
    if (path.size() >= 6 && path.starts_with("cloud:") && base::is_valid_utf8(path)) {
        const CoverSource& source = cover_source();
        if (!source.fetch) return nullptr;
        return fetch_cloud_image(gui, path.substr(6), source.session_generation());
    }
    return load_image(gui, path);
}

TextureHandle load_image(ui::gui::GuiContext& gui, std::string_view path) {
    Tables& t = tables(gui);
    const std::string key(path);
    if (auto it = t.files.find(key); it != t.files.end()) return it->second;
    std::optional<Decoded> decoded;
    try {
        decoded = read_picture(key);
    } catch (const std::bad_alloc&) {
        // A picture that does not fit in memory is left out, as a broken one is.
    }
    const TextureHandle value = decoded ? make_texture(gui, *decoded, kPictureBound) : nullptr;
    // A file that failed is not read again while the program runs.
    t.files.emplace(key, value);
    return value;
}

TextureHandle load_embedded_image(ui::gui::GuiContext& gui, std::string_view name, std::span<const std::uint8_t> bytes) {
    Tables& t = tables(gui);
    const std::string key(name);
    if (auto it = t.embedded.find(key); it != t.embedded.end()) return it->second;
    TextureHandle value = texture_of(gui, bytes, kEmbeddedBound);
    t.embedded.emplace(key, value);
    return value;
}

// Fetching -> Loaded (final) | FetchFailed -> (8 s later, or a new session) Fetching again.
TextureHandle fetch_cloud_image(ui::gui::GuiContext& gui, std::string_view id, std::uint64_t generation) {
    using K = CloudImageState::Kind;
    Tables& t = tables(gui);
    const std::string key(id);
    auto it = t.cloud.find(key);
    if (it != t.cloud.end()) {
        CloudImageState& entry = it->second;
        if (entry.kind == K::Fetching) {
            bool closed = false;
            std::optional<CoverFetchResult> result = receive(*entry.channel, closed);
            if (!result && !closed) return nullptr;
            --t.fetching;
            entry.channel.reset();
            if (!result || result->kind == CoverFetchResult::Kind::CoverFailed) {
                entry.kind = K::FetchFailed;
                entry.retry_at = now() + kCoverRetry;
                return nullptr;
            }
            entry.kind = K::Loaded;
            entry.texture = result->kind == CoverFetchResult::Kind::NoCover
                                ? nullptr
                                : texture_of(gui, result->bytes, kPictureBound);
            return entry.texture;
        }
        if (entry.kind == K::Loaded) return entry.texture;
        if (entry.generation == generation && now() < entry.retry_at) return nullptr;
    }
    const size_t slash = id.find('/');
    if (slash == std::string_view::npos) return nullptr;
    // Further covers wait, answering none, until a running fetch has delivered.
    if (t.fetching >= kMaxCoverFetches) return nullptr;
    auto channel = std::make_shared<CoverChannel>();
    CloudImageState state;
    try {
        std::thread(fetch_cover_job, CoverSender(channel), cover_source().fetch, std::string(id.substr(0, slash)),
                    std::string(id.substr(slash + 1)), gui.remote_repaint())
            .detach();
    } catch (const std::system_error&) {
        // No thread to be had: tried again like any other failure.
        state.kind = K::FetchFailed;
        state.generation = generation;
        state.retry_at = now() + kCoverRetry;
        t.cloud.insert_or_assign(key, std::move(state));
        return nullptr;
    }
    state.kind = K::Fetching;
    state.channel = std::move(channel);
    state.generation = generation;
    t.cloud.insert_or_assign(key, std::move(state));
    ++t.fetching;
    return nullptr;
}

CoverSender::~CoverSender() {
    if (!channel_) return;
    std::lock_guard lock(channel_->lock);
    channel_->sender_gone = true;
}

void CoverSender::send(CoverFetchResult result) {
    std::lock_guard lock(channel_->lock);
    channel_->message = std::move(result);
}

void fetch_cover_job(CoverSender sender, CoverSource::Fetch fetch, std::string project_id, std::string revision_id,
                     std::shared_ptr<ui::gui::RemoteRepaint> repaint) {
    CoverFetchResult result;
    try {
        result = fetch(project_id, revision_id);
    } catch (...) {
        result = {CoverFetchResult::Kind::CoverFailed, {}};
    }
    try {
        sender.send(std::move(result));
        if (repaint) repaint->request();
    } catch (...) {
        // Nothing is left to tell: the receiving end reads a closed channel as a failure.
    }
}

void set_picture_clock(PictureClock clock) { clock_slot() = std::move(clock); }

void set_cover_source(CoverSource source) { cover_source() = std::move(source); }

}  // namespace ui::components
