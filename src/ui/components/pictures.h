#pragma once
// The picture cache of mod panels and screens: pictures from files, from the program itself
// and from project covers on the server, decoded once, scaled to fit a bound box and kept as
// GUI textures until the GUI context goes. Covers are downloaded on threads of their own and
// become textures on the GUI thread in a later frame.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/context.h"

namespace ui::components {

// A GUI texture that is released when the last handle goes.
class PictureTexture {
public:
    PictureTexture(ui::gui::GuiContext& gui, ui::gui::TextureId id, int width, int height)
        : gui_(&gui), id_(id), width_(width), height_(height) {}
    ~PictureTexture() { gui_->free_image(id_); }
    PictureTexture(const PictureTexture&) = delete;
    PictureTexture& operator=(const PictureTexture&) = delete;

    ui::gui::TextureId id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    ui::gui::GuiContext* gui_;
    ui::gui::TextureId id_;
    int width_, height_;
};
using TextureHandle = std::shared_ptr<const PictureTexture>;

inline constexpr int kPictureBound = 640;   // file and cover pictures
inline constexpr int kEmbeddedBound = 512;  // pictures built into the program
// A picture whose header claims more pixels than this gives none: a small file must not make
// the app allocate gigabytes.
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;
inline constexpr std::chrono::seconds kCoverRetry{8};
inline constexpr int kMaxCoverFetches = 4;

// The size a w x h picture is scaled to so that it fits `bound` x `bound`, up or down.
std::pair<int, int> fitted_size(int width, int height, int bound);

// "cloud:{project}/{revision}" is a cover; any other text is a file path.
TextureHandle image_texture(ui::gui::GuiContext& gui, std::string_view path);
TextureHandle load_image(ui::gui::GuiContext& gui, std::string_view path);
TextureHandle fetch_cloud_image(ui::gui::GuiContext& gui, std::string_view id, std::uint64_t generation);
TextureHandle load_embedded_image(ui::gui::GuiContext& gui, std::string_view name, std::span<const std::uint8_t> bytes);

// The one message a cover thread sends.
struct CoverFetchResult {
    enum class Kind { CoverBytes, NoCover, CoverFailed };
    Kind kind = Kind::CoverFailed;
    std::vector<std::uint8_t> bytes;
};

// A channel for one message that tells "nothing yet" from "the sender is gone".
struct CoverChannel {
    std::mutex lock;
    std::optional<CoverFetchResult> message;
    bool sender_gone = false;
};

class CoverSender {
public:
    explicit CoverSender(std::shared_ptr<CoverChannel> channel) : channel_(std::move(channel)) {}
    CoverSender(CoverSender&&) = default;
    ~CoverSender();
    void send(CoverFetchResult result);

private:
    std::shared_ptr<CoverChannel> channel_;
};

// Where covers come from: the program hands in the server's cover download and the counter
// that its session moves whenever it changes. Without a source no cover is fetched.
struct CoverSource {
    using Fetch = std::function<CoverFetchResult(const std::string& project_id, const std::string& revision_id)>;
    Fetch fetch;
    std::function<std::uint64_t()> session_generation;
};
void set_cover_source(CoverSource source);

// On its own thread: one cover request, one message, one repaint request. Every failure,
// an exception too, is sent as CoverFailed.
void fetch_cover_job(CoverSender sender, CoverSource::Fetch fetch, std::string project_id, std::string revision_id,
                     std::shared_ptr<ui::gui::RemoteRepaint> repaint);

// The monotonic clock of the retry delay; tests move it by hand.
using PictureClock = std::function<std::chrono::steady_clock::time_point()>;
void set_picture_clock(PictureClock clock);

}  // namespace ui::components
