#include "ui/gui/context.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_init.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "ui/gui/fonts.h"
#include "ui/gui/layers.h"
#include "ui/gui/paint_guard.h"
#include "ui/gui/sized_fonts.h"

namespace ui::gui {
namespace {

constexpr TextureId kFontTexture = TextureId::managed(0);
// Far from the pictures' numbers, which count up from 1.
constexpr TextureId kSizedFontTexture = TextureId::managed(std::uint64_t{1} << 62);

thread_local bool t_screen_height_changed = false;

GuiContext* context_of(ImGuiContext* toolkit) {
    return toolkit ? static_cast<GuiContext*>(toolkit->IO.UserData) : nullptr;
}

CursorIcon cursor_icon(ImGuiMouseCursor cursor) {
    switch (cursor) {
        case ImGuiMouseCursor_None: return CursorIcon::None;
        case ImGuiMouseCursor_TextInput: return CursorIcon::Text;
        case ImGuiMouseCursor_ResizeAll: return CursorIcon::Move;
        case ImGuiMouseCursor_ResizeNS: return CursorIcon::ResizeVertical;
        case ImGuiMouseCursor_ResizeEW: return CursorIcon::ResizeHorizontal;
        case ImGuiMouseCursor_Hand: return CursorIcon::PointingHand;
        case ImGuiMouseCursor_NotAllowed: return CursorIcon::NotAllowed;
        default: return CursorIcon::Default;
    }
}

std::string window_label(const ImGuiWindow& window) {
    const char* end = ImGui::FindRenderedTextEnd(window.Name);
    return std::string(window.Name, static_cast<size_t>(end - window.Name));
}

bool is_layer(const ImGuiWindow& window) {
    return window.RootWindow == &window && (window.Active || window.WasActive) && !window.Hidden;
}

}  // namespace

GuiContext::GuiContext(GuiStyle style) : sized_fonts_(std::make_unique<SizedFonts>()), style_(std::move(style)) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    gui::install_toolkit_allocator();  // before the context's own first block
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.UserData = this;
    // Reached by the painters through the atlas they draw from (fonts.cpp).
    io.Fonts->UserData = sized_fonts_.get();
    io.IniFilename = nullptr;  // window placement is the layout files' business
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset | ImGuiBackendFlags_HasMouseCursors;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // The events come parted into frames the toolkit can take whole (ui/gui/toolkit_feed.h).
    io.ConfigInputTrickleEventQueue = false;
    // Held keys repeat on the same schedule as the input's own repeat of text.
    io.KeyRepeatDelay = std::chrono::duration<float>(kRepeatDelay).count();
    io.KeyRepeatRate = std::chrono::duration<float>(kRepeatInterval).count();
    io.SetClipboardTextFn = [](void*, const char* text) {
        if (GuiContext* self = context_of(ImGui::GetCurrentContext())) self->copied_.emplace_back(text);
    };
    io.SetPlatformImeDataFn = [](ImGuiViewport*, ImGuiPlatformImeData* data) {
        GuiContext* self = context_of(ImGui::GetCurrentContext());
        if (!self) return;
        if (data->WantVisible)
            self->ime_rect_ = std::array<float, 4>{data->InputPos.x, data->InputPos.y, data->InputPos.x + 1,
                                                   data->InputPos.y + data->InputLineHeight};
        else
            self->ime_rect_.reset();
    };
    ImGuiStyle toolkit_style;
    ImGui::StyleColorsDark(&toolkit_style);
    apply_to_toolkit(style_, toolkit_style);
    ImGui::GetStyle() = toolkit_style;
    ImGui::SetCurrentContext(previous ? previous : context_);
}

GuiContext::~GuiContext() {
    // Attached state may hold textures of this context; they go while it still exists.
    attachments_.clear();
    ImGui::DestroyContext(context_);
}

void RemoteRepaint::request() {
    requested_.store(true);
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    SDL_Event event{};
    event.type = event_type();
    SDL_PushEvent(&event);
}

std::uint32_t RemoteRepaint::event_type() {
    static const std::uint32_t type = SDL_RegisterEvents(1);
    return type;
}

GuiContext& GuiContext::current() {
    GuiContext* self = context_of(ImGui::GetCurrentContext());
    IM_ASSERT(self && "no GUI frame is running");
    return *self;
}

bool GuiContext::wants_keyboard() const {
    return context_->IO.WantCaptureKeyboard || gui::screen_focus_held(const_cast<GuiContext&>(*this));
}
bool GuiContext::wants_pointer() const { return context_->IO.WantCaptureMouse; }

bool GuiContext::modal_open() const {
    for (ImGuiWindow* window : context_->Windows)
        if ((window->Flags & ImGuiWindowFlags_Modal) && window->Active) return true;
    return false;
}

std::optional<GuiContext::LayerHit> GuiContext::layer_at(float x, float y) const {
    const ImVec2 p(x, y);
    // Windows are kept back to front, so the last one that holds the point is on top.
    for (int i = context_->Windows.Size - 1; i >= 0; --i) {
        const ImGuiWindow& window = *context_->Windows[i];
        if (!is_layer(window) || !window.OuterRectClipped.Contains(p)) continue;
        // Screen layers keep their stacking out of the toolkit's hands but are not background.
        const bool background = (window.Flags & ImGuiWindowFlags_NoBringToFrontOnFocus) != 0 &&
                                !gui::is_raised_layer(const_cast<GuiContext&>(*this), window.ID);
        return LayerHit{window.ID, background};
    }
    return std::nullopt;
}

bool GuiContext::pointer_in_use() const { return context_->ActiveId != 0 || context_->MovingWindow != nullptr; }

void GuiContext::rebuild_fonts(float pixels_per_point) {
    ImGuiIO& io = context_->IO;
    io.Fonts->Clear();
    // Glyphs are rasterised at the pixel size and drawn scaled back to points, so text stays
    // sharp at every zoom factor and display scale.
    add_gui_fonts(*io.Fonts, pixels_per_point);
    io.Fonts->Build();
    io.FontGlobalScale = 1.0f / pixels_per_point;
    ImageDelta atlas = atlas_image(*io.Fonts);
    io.Fonts->SetTexID(kFontTexture.to_imgui());
    pending_textures_.set.emplace_back(kFontTexture, std::move(atlas));
    font_pixels_per_point_ = pixels_per_point;
}

void GuiContext::apply_focus_request() {
    if (!focus_request_) return;
    const NodeId target = *std::exchange(focus_request_, std::nullopt);
    ImGuiContext& g = *context_;
    if (auto it = item_windows_.find(target); it != item_windows_.end()) {
        if (ImGuiWindow* window = ImGui::FindWindowByID(it->second)) {
            ImGui::FocusWindow(window);
            ImGui::SetFocusID(static_cast<ImGuiID>(target), window);
            g.NavDisableHighlight = false;
        }
    } else if (target <= 0xFFFFFFFFu) {
        if (ImGuiWindow* window = ImGui::FindWindowByID(static_cast<ImGuiID>(target))) ImGui::FocusWindow(window);
    }
}

bool screen_height_changed() { return t_screen_height_changed; }

GuiFrameOutput GuiContext::run(GuiFrameInput input, const std::function<void()>& body) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = context_->IO;

    const float p = input.native_pixels_per_point * zoom_;
    if (p != font_pixels_per_point_) rebuild_fonts(p);
    if (auto sized = sized_fonts_->prepare(p, input.time, kSizedFontTexture.to_imgui()))
        pending_textures_.set.emplace_back(kSizedFontTexture, std::move(*sized));
    t_screen_height_changed = last_screen_height_ >= 0 && input.screen_height != last_screen_height_;
    last_screen_height_ = input.screen_height;
    io.DisplaySize = ImVec2(std::max(input.screen_width, 1.0f), std::max(input.screen_height, 1.0f));
    io.DisplayFramebufferScale = ImVec2(p, p);
    io.DeltaTime = last_time_ >= 0 && input.time > last_time_ ? float(input.time - last_time_) : 1.0f / 60.0f;
    last_time_ = input.time;
    // A text field of the toolkit's own had the keyboard at the end of the last frame.
    const bool field_has_keys = context_->ActiveId != 0 && context_->InputTextState.ID == context_->ActiveId;
    std::vector<GuiInputEvent> taken = feed_.next_frame(std::move(input.events), io, held_input_, field_has_keys);
    for (const GuiInputEvent& event : taken)
        if (const auto* request = std::get_if<input::ActionRequest>(&event); request && request->action == AccessAction::Focus)
            focus_request_ = request->target;
    frame_input_ = std::exchange(held_input_, {});
    frame_input_.insert(frame_input_.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    // Events left for the next frame ask for it.
    repaint_requested_ = remote_repaint_->take() || feed_.holds_events();
    repaint_after_.reset();
    items_.clear();

    popup_menu_was_open_ = std::ranges::any_of(context_->OpenPopupStack, [](const ImGuiPopupData& popup) {
        return !popup.Window || !(popup.Window->Flags & ImGuiWindowFlags_Modal);
    });
    ImGui::NewFrame();
    // None when the toolkit dropped the press (it held the button down already).
    primary_clicks_ = io.MouseClicked[0] ? feed_.primary_press_clicks() : 0;
    apply_focus_request();
    body();
    gui::finish_layers(*this);
    ImGui::Render();
    // Text drawn scaled this frame is drawn sharp once its copy is built.
    if (auto wait = sized_fonts_->build_wait(input.time)) request_repaint_after(*wait);

    GuiFrameOutput out;
    out.textures = std::exchange(pending_textures_, {});
    out.meshes = ImGui::GetDrawData();
    out.pixels_per_point = p;
    // The toolkit tells at the next frame's start what this frame's fields asked for; the keys
    // pumped before it would come without their text. So text input stays on while either
    // frame's fields want it.
    out.wants_text_input = io.WantTextInput || context_->WantTextInputNextFrame == 1;
    if (out.wants_text_input && ime_rect_) out.text_input_rect = *ime_rect_;
    out.cursor = cursor_icon(ImGui::GetMouseCursor());
    out.copied_texts = std::exchange(copied_, {});
    frame_input_.clear();
    item_windows_.clear();
    // A tree of millions of items (a mod's huge screen) may not fit: this frame goes without.
    try {
        for (const auto& [id, item] : items_) item_windows_.emplace(id, item.window);
        if (accessibility_on_) out.accessibility = build_tree();
    } catch (const std::bad_alloc&) {
        item_windows_.clear();
        out.accessibility.reset();
        out.unfit = true;
    }
    last_pixels_per_point_ = p;
    out.repaint_requested = repaint_requested_;
    out.repaint_after = repaint_after_;
    ImGui::SetCurrentContext(previous && previous != context_ ? previous : context_);
    return out;
}

void GuiContext::hold_input_from(std::size_t index) {
    if (index >= frame_input_.size()) return;
    // Ahead of what an earlier hold of this frame left, which came later in the frame.
    held_input_.insert(held_input_.begin(), std::make_move_iterator(frame_input_.begin() + std::ptrdiff_t(index)),
                       std::make_move_iterator(frame_input_.end()));
    frame_input_.resize(index);
    repaint_requested_ = true;
}

void GuiContext::request_repaint_after(double seconds) {
    repaint_after_ = std::min(repaint_after_.value_or(seconds), seconds);
}

TextureId GuiContext::add_image(ImageDelta image) {
    const TextureId id = TextureId::managed(next_image_++);
    image.pos.reset();
    pending_textures_.set.emplace_back(id, std::move(image));
    return id;
}

void GuiContext::update_image(TextureId id, ImageDelta part) {
    if (!part.pos) part.pos = std::array<int, 2>{0, 0};
    pending_textures_.set.emplace_back(id, std::move(part));
}

void GuiContext::free_image(TextureId id) { pending_textures_.freed.push_back(id); }

void GuiContext::describe_last_item(AccessNode node, std::uint32_t id) {
    if (!accessibility_on_) return;
    ImGuiContext& g = *context_;
    if (!g.CurrentWindow) return;
    const ImGuiLastItemData* item = &g.LastItemData;
    ImGuiWindow* window = g.CurrentWindow;
    // A drop-down that opened its list has begun the list's window, whose top edge became the
    // last item: the drop-down itself is the item before, in the window it sits in.
    if ((window->Flags & ImGuiWindowFlags_Popup) && item->ID == window->MoveId && g.CurrentWindowStack.Size > 1) {
        const ImGuiLastItemData& opener = g.CurrentWindowStack.back().ParentLastItemDataBackup;
        if (id == item->ID) id = opener.ID;  // the caller asked the toolkit for the last item's id
        item = &opener;
        window = g.CurrentWindowStack[g.CurrentWindowStack.Size - 2].Window;
    }
    if (id == 0) {
        id = item->ID;
        if (node.enabled) node.actions.push_back(AccessAction::Focus);
    }
    if (id == 0) return;
    ImRect r = item->Rect;
    if (description_clip_) {
        const auto& [x0, y0, x1, y1] = *description_clip_;
        if (const ImRect clip(x0, y0, x1, y1); r.Overlaps(clip)) r.ClipWith(clip);
    }
    // An item scrolled out of its list (or its window) is drawn nowhere, and has no box; one in
    // part in view keeps its whole box, which says how far it is scrolled.
    if (r.Overlaps(window->InnerRect)) node.bounds = std::array<float, 4>{r.Min.x, r.Min.y, r.Max.x, r.Max.y};
    items_.emplace_back(id, ItemRecord{window->ID, std::move(node)});
}

AccessibilityHost::LayerSplit GuiContext::layers_by_modal() const {
    LayerSplit split;
    ImGuiWindow* modal = nullptr;
    for (ImGuiWindow* window : context_->Windows)
        if ((window->Flags & ImGuiWindowFlags_Modal) && window->Active) modal = window;  // topmost last
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    for (ImGuiWindow* window : context_->Windows) {
        if (!is_layer(*window)) continue;
        const bool above = !modal || window == modal || ImGui::IsWindowAbove(window, modal);
        (above ? split.above : split.below).push_back(window->ID);
    }
    ImGui::SetCurrentContext(previous);
    return split;
}

// Root -> layers (top-level windows, back to front) -> child windows and described items.
TreeUpdate GuiContext::build_tree() const {
    TreeUpdate update;
    update.tree = TreeDescription{kAccessRoot, "Dear ImGui", IMGUI_VERSION};
    std::unordered_map<NodeId, size_t> index;
    AccessNode root;
    root.role = Role::Window;
    std::vector<std::pair<NodeId, AccessNode>> windows;
    for (ImGuiWindow* window : context_->Windows) {
        if (!window->Active || window->Hidden) continue;
        AccessNode node;
        node.role = (window->Flags & ImGuiWindowFlags_Modal) ? Role::Dialog
                    : (window->Flags & ImGuiWindowFlags_ChildWindow) ? Role::Group
                                                                     : Role::Window;
        node.label = window_label(*window);
        index.emplace(window->ID, windows.size());
        windows.emplace_back(window->ID, std::move(node));
    }
    for (ImGuiWindow* window : context_->Windows) {
        if (!index.contains(window->ID)) continue;
        if (window->RootWindow == window || !window->ParentWindow || !index.contains(window->ParentWindow->ID))
            root.children.push_back(window->ID);
        else
            windows[index[window->ParentWindow->ID]].second.children.push_back(window->ID);
    }
    std::vector<std::pair<NodeId, AccessNode>> items;
    for (const auto& [id, item] : items_) {
        if (auto it = index.find(item.window); it != index.end()) windows[it->second].second.children.push_back(id);
        items.emplace_back(id, item.node);
    }
    update.nodes.emplace_back(kAccessRoot, std::move(root));
    for (auto& entry : windows) update.nodes.push_back(std::move(entry));
    for (auto& entry : items) update.nodes.push_back(std::move(entry));

    const ImGuiContext& g = *context_;
    update.focus = kAccessRoot;
    auto is_item = [&](NodeId id) { return std::ranges::any_of(items_, [&](const auto& e) { return e.first == id; }); };
    if (g.NavId != 0 && is_item(g.NavId))
        update.focus = g.NavId;
    else if (g.NavWindow && index.contains(g.NavWindow->ID))
        update.focus = g.NavWindow->ID;
    return update;
}

}  // namespace ui::gui
