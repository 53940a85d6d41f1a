#pragma once
// The GUI toolkit context with the concepts the screens rely on and the toolkit lacks:
// a zoom factor (the text size), layers for the accessibility tree, texture updates for
// pictures, and the frame's output gathered in one record. Screens draw through
// ui/gui/widgets.h; the toolkit's internals stay inside this folder.
//
// Where each part lives:
//   context.cpp         GuiContext: the frame (`run`), input, focus requests, layer hits,
//                       the accessibility tree of the frame's items, images, repaint requests
//   toolkit_feed.cpp    the input events parted into frames the toolkit takes whole
//   layers.cpp          the screen layers' stacking and focus, which layer hits respect
//   sized_fonts.cpp     the fonts rasterised at the sizes the zoom draws text at
//   textures.cpp        the texture ids and the changes a frame hands out
//   accessibility.cpp   the tree's modal rules and the bridge that publishes it
//   widgets.cpp         what screens draw through
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/gui/accessibility.h"
#include "ui/gui/input.h"
#include "ui/gui/style.h"
#include "ui/gui/textures.h"
#include "ui/gui/toolkit_feed.h"

struct ImGuiContext;
struct ImDrawData;

namespace ui::gui {

class SizedFonts;

enum class CursorIcon { Default, Text, PointingHand, ResizeHorizontal, ResizeColumn, ResizeVertical,
                        ResizeRow, Grab, Grabbing, NotAllowed, Move, None };

struct GuiFrameInput {
    float screen_width = 0;   // GUI points
    float screen_height = 0;
    float native_pixels_per_point = 1;
    double time = 0;          // seconds since the GUI started
    std::vector<GuiInputEvent> events;
};

struct GuiFrameOutput {
    TextureChanges textures;
    const ImDrawData* meshes = nullptr;  // valid until the next frame
    float pixels_per_point = 1;
    bool wants_text_input = false;
    std::array<float, 4> text_input_rect{};  // min x, min y, max x, max y in GUI points
    CursorIcon cursor = CursorIcon::Default;
    std::vector<std::string> copied_texts;
    std::optional<TreeUpdate> accessibility;
    bool repaint_requested = false;
    // The shortest wait, in seconds, after which a screen asked for another frame without input.
    std::optional<double> repaint_after;
    bool unfit = false;  // the accessibility tree did not fit in memory and is left out
};

// A repaint request another thread may make: it raises a flag the next frame reads and wakes
// the run loop (an SDL user event when SDL's events are running). It holds nothing of the GUI,
// so a thread may keep it after the window is gone.
class RemoteRepaint {
public:
    void request();
    bool take() { return requested_.exchange(false); }
    // The SDL event type the run loop sees for a request (registered on first use).
    static std::uint32_t event_type();

private:
    std::atomic<bool> requested_ = false;
};

// Whether the running frame's screen height differs from the frame's before it (an on-screen
// keyboard came or went): a per-thread cell that a focused field reads to scroll into view.
bool screen_height_changed();

// The root of the accessibility tree; toolkit ids are 32-bit, so it never collides with one.
inline constexpr NodeId kAccessRoot = NodeId{1} << 32;

class GuiContext final : public AccessibilityHost {
public:
    // The look comes from the maker: the app gives the built-in stylesheet's theme.
    explicit GuiContext(GuiStyle style);
    ~GuiContext() override;
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    // The context whose frame is running (screens reach it through the widgets).
    static GuiContext& current();

    // The look by role that the toolkit's colours were derived from.
    const GuiStyle& style() const { return style_; }

    float zoom_factor() const { return zoom_; }
    void set_zoom_factor(float zoom) { zoom_ = zoom; }
    float pixels_per_point() const { return last_pixels_per_point_; }
    bool wants_keyboard() const;
    bool wants_pointer() const;
    bool modal_open() const;
    // A pop-up that is not a modal was open when this frame began, before its input was handled.
    bool popup_menu_was_open() const { return popup_menu_was_open_; }

    // The topmost layer under a point (GUI points): its id, and whether it lies in the
    // background order (windows that never come to the front when focused).
    struct LayerHit {
        NodeId id = 0;
        bool background = false;
    };
    std::optional<LayerHit> layer_at(float x, float y) const;
    // A click or drag of a widget (or a window move) is under way.
    bool pointer_in_use() const;

    GuiFrameOutput run(GuiFrameInput input, const std::function<void()>& body);

    // The running frame's input events, in order. The toolkit's own widgets were fed them
    // before the body; our text edit reads them here, so code that runs before it may
    // withdraw what it handled.
    std::vector<GuiInputEvent>& frame_input() { return frame_input_; }
    // Moves the running frame's events from `index` on to the start of the next frame, which
    // it asks for. Two readers that each apply part of the events, one after the other, keep
    // their order so: the first one leaves the rest to the next frame where the second would
    // otherwise act before what the first took. The toolkit was fed them already.
    void hold_input_from(std::size_t index);
    // The running frame's time in seconds (the input's clock).
    double frame_time() const { return last_time_; }
    // For the primary press the toolkit takes this frame, its place in a run of quick presses
    // as the system timed it (2 for a double click); 0 in a frame without one. The toolkit's
    // own count goes by frame times, which a slow frame stretches past its double-click time.
    int primary_clicks() const { return primary_clicks_; }
    // Takes the presses of `key` waiting for later frames right behind this frame's keys, up
    // to the first text, other key or modifier change; their releases stay. Returns how many.
    int take_waiting_key_presses(ImGuiKey key) { return feed_.take_waiting_presses(key); }
    // Text for the system clipboard, handed out with the frame's output.
    void copy_text(std::string text) { copied_.push_back(std::move(text)); }

    // Pictures shown by screens: a whole image, a partial update, a release.
    TextureId add_image(ImageDelta image);
    void update_image(TextureId id, ImageDelta part);
    void free_image(TextureId id);

    // The accessibility description of the item just drawn (`id` for items without one).
    void describe_last_item(AccessNode node, std::uint32_t id = 0);
    // While set (x0 y0 x1 y1), items are described as far as they show inside it: a row cut short
    // of the controls at its end draws and takes clicks there only. Unset with none.
    void clip_descriptions(std::optional<std::array<float, 4>> clip) { description_clip_ = clip; }

    // AccessibilityHost
    LayerSplit layers_by_modal() const override;
    void request_repaint() override { repaint_requested_ = true; }
    // Another frame within `seconds` even when no input comes (a result the screen waits for);
    // the run loop never waits longer than the shortest such request.
    void request_repaint_after(double seconds);
    void set_accessibility_output(bool on) override { accessibility_on_ = on; }
    bool accessibility_output() const { return accessibility_on_; }

    ImGuiContext* toolkit() const { return context_; }

    // A thread-safe handle through which another thread asks for a frame.
    std::shared_ptr<RemoteRepaint> remote_repaint() const { return remote_repaint_; }
    // State another layer keeps per context (the picture cache), dropped before the context.
    std::shared_ptr<void>& attachment(const void* key) { return attachments_[key]; }

private:
    void rebuild_fonts(float pixels_per_point);
    void apply_focus_request();
    TreeUpdate build_tree() const;

    struct ItemRecord {
        std::uint32_t window;
        AccessNode node;
    };

    // Before the toolkit's context, whose atlas points at it.
    std::unique_ptr<SizedFonts> sized_fonts_;
    ImGuiContext* context_ = nullptr;
    GuiStyle style_;
    float zoom_ = 1;
    float font_pixels_per_point_ = 0;
    float last_pixels_per_point_ = 1;
    double last_time_ = -1;
    float last_screen_height_ = -1;  // none before the first frame
    std::uint64_t next_image_ = 1;
    TextureChanges pending_textures_;
    std::vector<std::string> copied_;
    std::vector<GuiInputEvent> frame_input_;
    std::vector<GuiInputEvent> held_input_;  // for the next frame's start, fed to the toolkit already
    ToolkitFeed feed_;
    std::optional<std::array<float, 4>> ime_rect_;
    std::optional<std::array<float, 4>> description_clip_;
    std::optional<NodeId> focus_request_;
    int primary_clicks_ = 0;
    bool repaint_requested_ = false;
    std::optional<double> repaint_after_;
    bool accessibility_on_ = false;
    bool popup_menu_was_open_ = false;
    std::vector<std::pair<NodeId, ItemRecord>> items_;
    std::unordered_map<NodeId, std::uint32_t> item_windows_;  // last frame's items, for focus requests
    std::shared_ptr<RemoteRepaint> remote_repaint_ = std::make_shared<RemoteRepaint>();
    std::unordered_map<const void*, std::shared_ptr<void>> attachments_;

    friend struct GuiContextAccess;
};

}  // namespace ui::gui
