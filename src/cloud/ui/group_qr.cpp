/*
 * Encodes a join link as a QR symbol and draws it in a modal dialog with ImGui. `group_invite_qr`
 * shows the dialog while the state holds a code and hands its parts to `group_qr_window`, which
 * gets the modules through a one-entry cache and sizes them to the dialog's width. A press on
 * "Close" only sets a flag, acted on once the dialog call has returned.
 */
#include "cloud/ui/group_qr.h"

#include <fmt/format.h>
#include <imgui.h>
#include <qrcodegen.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "cloud/cloud_state.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/dialog_body.h"
#include "cloud/ui/invite_codes.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kMinSide = 140, kMaxSide = 240, kSideMargin = 24, kMinModule = 2, kCornerRadius = 8;
constexpr float kCodeSize = 20;

// The window draws every frame and a long link takes longer to encode than a frame to draw:
// the last link's symbol is kept (the GUI runs on one thread).
const std::optional<QrModules>& symbol_for(std::string_view link) {
    static std::string last_link;
    static std::optional<QrModules> last_symbol;
    // Without this flag an empty first link would equal the still empty `last_link` and skip the
    // encoding. A failure is kept as well, so a link that is too long is not tried again every
    // frame.
    static bool encoded = false;
    if (!encoded || last_link != link) {
        last_link = link;
        last_symbol = encode_qr(link);
        encoded = true;
    }
    return last_symbol;
}

// White square with the quiet zone, a black square per dark module.
void draw_symbol(const QrModules& symbol, float target_side, std::string_view code) {
    // A 33-module symbol aimed at 240 points gets floor(240 / 39) = 6 points per module, so the
    // square is 39 * 6 = 234 wide.
    const float module = qr_module_size(target_side, symbol.size);
    const float side = float(symbol.size + 2 * kQrQuietModules) * module;
    // Read before `Dummy`, which moves the cursor on. `Dummy` reserves the space, since draw-list
    // calls take none, and is the item that `describe_last_item` labels below.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({side, side});
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.AddRectFilled(at, {at.x + side, at.y + side}, IM_COL32_WHITE, kCornerRadius);
    for (int row = 0; row < symbol.size; ++row)
        for (int column = 0; column < symbol.size; ++column) {
            if (!symbol.is_dark(column, row)) continue;
            const ImVec2 min{at.x + float(column + kQrQuietModules) * module, at.y + float(row + kQrQuietModules) * module};
            draw.AddRectFilled(min, {min.x + module, min.y + module}, IM_COL32_BLACK);
        }
    ::ui::gui::AccessNode node;
    node.role = ::ui::gui::Role::Image;
    node.label = fmt::format("QR code for {}", code);
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node), ImGui::GetID("qr_symbol"));
}

}  // namespace

std::optional<QrModules> encode_qr(std::string_view link) {
    // `makeSegments` needs a null-terminated string, which a view need not be.
    const std::string text(link);
    try {
        // Encoding the segments directly keeps level M: the one-call encoder raises the level
        // whenever the version has room for it.
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(
            qrcodegen::QrSegment::makeSegments(text.c_str()), qrcodegen::QrCode::Ecc::MEDIUM,
            qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, -1, false);
        QrModules symbol;
        symbol.size = code.getSize();
        symbol.dark.resize(std::size_t(symbol.size) * std::size_t(symbol.size));
        // `getModule` takes the column first, while the storage runs row by row: in a 21-module
        // symbol, column 5 of row 2 lands at 2 * 21 + 5 = 47.
        for (int row = 0; row < symbol.size; ++row)
            for (int column = 0; column < symbol.size; ++column)
                symbol.dark[std::size_t(row) * std::size_t(symbol.size) + std::size_t(column)] = code.getModule(column, row);
        return symbol;
    } catch (const std::exception&) {
        return std::nullopt;  // too long for the largest version
    }
}

// Window widths of 150, 200 and 320 give 140, 176 and 240.
float qr_target_side(float window_width) { return std::clamp(window_width - kSideMargin, kMinSide, kMaxSide); }

// Rounded down to whole points, but the minimum wins over the target: 177 modules aimed at 240
// come out 183 * 2 = 366 wide.
float qr_module_size(float target_side, int modules) {
    return std::max(std::floor(target_side / float(modules + 2 * kQrQuietModules)), kMinModule);
}

void group_qr_window(std::string_view name, std::string_view link, std::string_view code, float width,
                     std::string& status, bool& close) {
    heading_text(name);
    small_weak_text("Scan to join this group in Morvic");
    space(6);
    if (const std::optional<QrModules>& symbol = symbol_for(link)) draw_symbol(*symbol, qr_target_side(width), code);
    space(8);
    title_text(code, kCodeSize);
    space(6);
    group_qr_actions(link, code, status, close);
}

void group_qr_actions(std::string_view link, std::string_view code, std::string& status, bool& close) {
    ::ui::gui::Row row = wrapping_row("group_qr_actions");
    row.item([&] {
        if (::ui::gui::button("Copy link")) copy_join_link(link, code, status);
    });
    row.item([&] {
        if (::ui::gui::button("Close")) close = true;
    });
}

void group_invite_qr(CloudState& state) {
    bool close = false;
    cloud_dialog("group_invite_qr", state.group_qr.has_value(), kQrDialogMaxWidth, [&] {
        // The body dereferences `group_qr` without a check, so it may run only while that is set.
        const GroupQr shown = *state.group_qr;
        const float width = dialog_width(ImGui::GetIO().DisplaySize.x, kQrDialogMaxWidth);
        group_qr_window(shown.name, shown.link, shown.code, width, state.status, close);
    });
    if (close) state.group_qr.reset();
}

}  // namespace cloud::ui
