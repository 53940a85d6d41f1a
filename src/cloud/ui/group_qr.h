#pragma once
// The group QR window: one invite code of a group as a QR code of its join link, with the code
// in large type, "Copy link" and "Close". It opens over the Account window while the cloud
// state holds `group_qr`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

inline constexpr float kQrDialogMaxWidth = 320;
inline constexpr int kQrQuietModules = 3;  // light modules around the symbol on each side

// A QR symbol's modules, row by row.
struct QrModules {
    int size = 0;  // modules per side
    std::vector<bool> dark;
    bool is_dark(int column, int row) const { return dark[std::size_t(row) * std::size_t(size) + std::size_t(column)]; }
};

// `link` at error-correction level M, never raised, in the smallest version that holds it;
// none when even the largest cannot.
std::optional<QrModules> encode_qr(std::string_view link);
// The side the code aims for in a window `window_width` wide: 24 less, within [140, 240].
float qr_target_side(float window_width);
// Points per module for a symbol of `modules` per side plus the quiet zone: never under 2.
float qr_module_size(float target_side, int modules);

// The window's content for a width of `width`. "Copy link" writes `status`; "Close" sets `close`.
void group_qr_window(std::string_view name, std::string_view link, std::string_view code, float width,
                     std::string& status, bool& close);
// "Copy link" and "Close", always enabled.
void group_qr_actions(std::string_view link, std::string_view code, std::string& status, bool& close);
// The modal "group_invite_qr" while `state.group_qr` is set, drawn from inside the Account
// window; closing it clears `group_qr`.
void group_invite_qr(CloudState& state);

}  // namespace cloud::ui
