#include "ui/gui/paint_guard.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace ui::gui {
namespace {

// Each block carries its size before it, so a free knows what it gives back; the header keeps
// the block aligned as malloc's own.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(std::size_t));

struct Guard {
    std::int64_t allowance = kNoAllowance;
    std::int64_t grown = 0;
    Guard* outer = nullptr;
};

constinit thread_local Guard* t_guard = nullptr;

bool refused(const Guard& guard, std::size_t size) {
    if (guard.allowance == kNoAllowance || size <= kSmallAllocation) return false;
    return static_cast<__int128>(guard.grown) + static_cast<__int128>(size) > guard.allowance;
}

// The toolkit cannot take a null pointer: what it may not have, or the system cannot give, is
// thrown, and a guard catches it; outside a guard the app's own frame meets the exception.
void* toolkit_alloc(std::size_t size, void*) {
    Guard* guard = t_guard;
    if (guard && refused(*guard, size)) throw AllocationRefused();
    void* block = size <= SIZE_MAX - kHeader ? std::malloc(size + kHeader) : nullptr;
    if (!block) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    if (guard) guard->grown += static_cast<std::int64_t>(size);
    return static_cast<char*>(block) + kHeader;
}

void toolkit_free(void* pointer, void*) {
    if (!pointer) return;
    char* block = static_cast<char*>(pointer) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    if (Guard* guard = t_guard) guard->grown -= static_cast<std::int64_t>(size);
    std::free(block);
}

// Installed before anything can make a toolkit context.
[[maybe_unused]] const bool kInstalled = (install_toolkit_allocator(), true);

// What the toolkit held when a guard opened, to put it back after a painting that stopped.
struct Mark {
    ImGuiWindow* window = nullptr;
    int window_stack = 0;
    int windows_begun = 0;
    ImGuiStackSizes sizes;
    int tree_depth = 0;
    float font_scale = 1;
    ImGuiTable* table = nullptr;
    ImGuiTabBar* tab_bar = nullptr;
    ImGuiID active_id = 0;
    ImRect clip;
    // The current window's layout, so what was not drawn takes no room either.
    ImVec2 cursor, cursor_prev_line, cursor_max, ideal_max, line_size, prev_line_size;
    float line_base = 0, prev_line_base = 0;
    bool same_line = false, set_pos = false;
    ImGuiLastItemData last_item;
    // The current window's draw list.
    int commands = 0, vertices = 0, indices = 0;
    ImDrawCmd last_command;
    ImDrawCmdHeader header{};
    unsigned int vertex_index = 0;
    int clip_rects = 0, textures = 0;
    bool split = false;  // in channels (a table around the painting draws in one of them)
};

Mark take_mark(ImGuiContext& g) {
    Mark m;
    ImGuiWindow* window = g.CurrentWindow;
    m.window = window;
    m.window_stack = g.CurrentWindowStack.Size;
    m.windows_begun = g.WindowsActiveCount;
    m.sizes.SetToContextState(&g);
    m.tree_depth = window->DC.TreeDepth;
    m.font_scale = window->FontWindowScale;
    m.table = g.CurrentTable;
    m.tab_bar = g.CurrentTabBar;
    m.active_id = g.ActiveId;
    m.clip = window->ClipRect;
    const ImGuiWindowTempData& dc = window->DC;
    m.cursor = dc.CursorPos;
    m.cursor_prev_line = dc.CursorPosPrevLine;
    m.cursor_max = dc.CursorMaxPos;
    m.ideal_max = dc.IdealMaxPos;
    m.line_size = dc.CurrLineSize;
    m.prev_line_size = dc.PrevLineSize;
    m.line_base = dc.CurrLineTextBaseOffset;
    m.prev_line_base = dc.PrevLineTextBaseOffset;
    m.same_line = dc.IsSameLine;
    m.set_pos = dc.IsSetPos;
    m.last_item = g.LastItemData;
    const ImDrawList& list = *window->DrawList;
    m.commands = list.CmdBuffer.Size;
    m.vertices = list.VtxBuffer.Size;
    m.indices = list.IdxBuffer.Size;
    if (list.CmdBuffer.Size > 0) m.last_command = list.CmdBuffer.back();
    m.header = list._CmdHeader;
    m.vertex_index = list._VtxCurrentIdx;
    m.clip_rects = list._ClipRectStack.Size;
    m.textures = list._TextureIdStack.Size;
    m.split = list._Splitter._Count > 1;
    return m;
}

// A window begun since the mark: its whole drawing this frame belongs to the painting.
bool begun_since(const ImGuiContext& g, const ImGuiWindow* window, const Mark& m) {
    return window && window->LastFrameActive == g.FrameCount && window->BeginOrderWithinContext >= m.windows_begun;
}

// What the painting drew in the window current at the mark is cut away, as if it never ran.
void cut_back(ImDrawList& list, const Mark& m) {
    if (!m.split && list._Splitter._Count > 1) list.ChannelsMerge();
    if (m.commands == 0 || list.CmdBuffer.Size < m.commands || list.VtxBuffer.Size < m.vertices ||
        list.IdxBuffer.Size < m.indices) {
        return;  // never smaller than at the mark while its window is drawn
    }
    list.CmdBuffer.resize(m.commands);
    list.CmdBuffer.back() = m.last_command;
    list.VtxBuffer.resize(m.vertices);
    list.IdxBuffer.resize(m.indices);
    list._VtxWritePtr = list.VtxBuffer.Data + list.VtxBuffer.Size;
    list._IdxWritePtr = list.IdxBuffer.Data + list.IdxBuffer.Size;
    list._VtxCurrentIdx = m.vertex_index;
    list._CmdHeader = m.header;
    if (list._ClipRectStack.Size > m.clip_rects) list._ClipRectStack.resize(m.clip_rects);
    if (list._TextureIdStack.Size > m.textures) list._TextureIdStack.resize(m.textures);
    list._Path.resize(0);
}

// A window the painting began draws nothing this frame and gives its vertices back. Its list
// stays usable, with the last command and the clip and texture stacks, since a later part of
// the frame may begin the same window again (the toolkit's one tooltip window).
void drop_drawing(ImDrawList& list) {
    if (list._Splitter._Count > 1) list.ChannelsMerge();
    list.VtxBuffer.clear();
    list.IdxBuffer.clear();
    if (list.CmdBuffer.Size > 0) {
        ImDrawCmd last = list.CmdBuffer.back();
        last.ElemCount = 0;
        last.IdxOffset = 0;
        last.VtxOffset = 0;
        list.CmdBuffer.resize(1);
        list.CmdBuffer[0] = last;
    }
    list._CmdHeader.VtxOffset = 0;
    list._VtxCurrentIdx = 0;
    list._VtxWritePtr = nullptr;
    list._IdxWritePtr = nullptr;
    list._Path.clear();
}

void recover(ImGuiContext& g, const Mark& m) {
    g.NextWindowData.ClearFlags();
    g.NextItemData.ClearFlags();
    // The windows the painting began and did not end, innermost first, as the toolkit's own
    // end-of-frame recovery ends them.
    while (g.CurrentWindowStack.Size > m.window_stack) {
        ImGui::ErrorCheckEndWindowRecover(nullptr);
        g.CurrentWindow->DC.IsSetPos = false;  // a cursor moved for an item never drawn
        if (g.CurrentWindow->Flags & ImGuiWindowFlags_ChildWindow) ImGui::EndChild();
        else ImGui::End();
    }
    ImGuiWindow* window = g.CurrentWindow;
    if (window == m.window) {
        while (g.CurrentTable && g.CurrentTable != m.table &&
               (g.CurrentTable->OuterWindow == window || g.CurrentTable->InnerWindow == window))
            ImGui::EndTable();
        while (g.CurrentTabBar && g.CurrentTabBar != m.tab_bar) ImGui::EndTabBar();
        while (window->DC.TreeDepth > m.tree_depth) ImGui::TreePop();
        while (g.GroupStack.Size > m.sizes.SizeOfGroupStack) ImGui::EndGroup();
        if (window->IDStack.Size > m.sizes.SizeOfIDStack) window->IDStack.resize(m.sizes.SizeOfIDStack);
        while (g.DisabledStackSize > m.sizes.SizeOfDisabledStack) ImGui::EndDisabled();
        while (g.ColorStack.Size > m.sizes.SizeOfColorStack) ImGui::PopStyleColor();
        while (g.ItemFlagsStack.Size > m.sizes.SizeOfItemFlagsStack) ImGui::PopItemFlag();
        while (g.StyleVarStack.Size > m.sizes.SizeOfStyleVarStack) ImGui::PopStyleVar();
        while (g.FocusScopeStack.Size > m.sizes.SizeOfFocusScopeStack) ImGui::PopFocusScope();
        // Fonts by hand: the texture ids they pushed go with the cut-back drawing.
        if (g.FontStack.Size > m.sizes.SizeOfFontStack) {
            g.FontStack.resize(m.sizes.SizeOfFontStack);
            ImGui::SetCurrentFont(g.FontStack.Size == 0 ? ImGui::GetDefaultFont() : g.FontStack.back());
        }
        window->FontWindowScale = m.font_scale;
        cut_back(*window->DrawList, m);
        window->ClipRect = m.clip;
        ImGuiWindowTempData& dc = window->DC;
        dc.CursorPos = m.cursor;
        dc.CursorPosPrevLine = m.cursor_prev_line;
        dc.CursorMaxPos = m.cursor_max;
        dc.IdealMaxPos = m.ideal_max;
        dc.CurrLineSize = m.line_size;
        dc.PrevLineSize = m.prev_line_size;
        dc.CurrLineTextBaseOffset = m.line_base;
        dc.PrevLineTextBaseOffset = m.prev_line_base;
        dc.IsSameLine = m.same_line;
        dc.IsSetPos = m.set_pos;
        g.LastItemData = m.last_item;
    }
    // The windows it began draw nothing this frame.
    for (ImGuiWindow* begun : g.Windows) {
        if (!begun_since(g, begun, m)) continue;
        begun->Hidden = true;
        drop_drawing(*begun->DrawList);
    }
    // A widget it made active (a field being typed into) is let go with its edit state.
    if (g.ActiveId != 0 && (g.ActiveId != m.active_id || begun_since(g, g.ActiveIdWindow, m))) {
        if (g.InputTextState.ID == g.ActiveId) {
            g.InputTextState.ClearFreeMemory();
            g.InputTextState.ID = 0;
        }
        ImGui::ClearActiveID();
    }
}

// Closes a guard: its growth counts in the enclosing one's.
struct Open {
    Guard guard;
    explicit Open(std::int64_t allowance) : guard{allowance, 0, t_guard} { t_guard = &guard; }
    ~Open() { close(); }
    void close() {
        if (t_guard != &guard) return;
        t_guard = guard.outer;
        if (guard.outer) guard.outer->grown += guard.grown;
    }
};

}  // namespace

void install_toolkit_allocator() {
    ImGuiMemAllocFunc alloc = nullptr;
    ImGuiMemFreeFunc free = nullptr;
    void* user = nullptr;
    ImGui::GetAllocatorFunctions(&alloc, &free, &user);
    if (alloc != toolkit_alloc) ImGui::SetAllocatorFunctions(toolkit_alloc, toolkit_free, nullptr);
}

std::int64_t guarded_growth() { return t_guard ? t_guard->grown : 0; }

GuardedPaint paint_guarded(std::int64_t allowance, const std::function<void()>& paint) {
    GuardedPaint result;
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || !context->CurrentWindow) {
        // Outside a frame there is nothing to put back; the count still holds.
        Open open(allowance);
        try {
            paint();
        } catch (const AllocationRefused&) {
            result.outcome = PaintOutcome::PastAllowance;
        } catch (const std::bad_alloc&) {
            result.outcome = PaintOutcome::OutOfMemory;
        }
        result.grown = open.guard.grown;
        return result;
    }
    ImGuiContext& g = *context;
    const Mark mark = take_mark(g);
    Open open(allowance);
    bool stopped = false;
    try {
        paint();
    } catch (const AllocationRefused&) {
        result.outcome = PaintOutcome::PastAllowance;
        stopped = true;
    } catch (const std::bad_alloc&) {
        result.outcome = PaintOutcome::OutOfMemory;
        stopped = true;
    } catch (...) {
        open.close();
        recover(g, mark);
        throw;
    }
    result.grown = open.guard.grown;
    open.close();
    if (!stopped && allowance != kNoAllowance && result.grown > allowance) {
        result.outcome = PaintOutcome::PastAllowance;
        stopped = true;
    }
    if (stopped) recover(g, mark);
    return result;
}

}  // namespace ui::gui
