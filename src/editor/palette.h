#pragma once
// The editor's status colours, shared so that an error, a failed test and a removed line read
// alike everywhere.
#include "ui/gui/style.h"

namespace editor {

// Errors, failed tests and entries that destroy something.
inline constexpr ui::gui::Color32 kDestructiveRed{240, 110, 100, 255};
// Success: passed tests, saved files, added lines, changes ahead of the server.
inline constexpr ui::gui::Color32 kPositiveGreen{110, 200, 120, 255};
// What calls for a look: a paused game, values that just changed.
inline constexpr ui::gui::Color32 kAttentionAmber{240, 200, 90, 255};
// Something to check before going on: skipped files, a version that needs a newer client.
inline constexpr ui::gui::Color32 kCautionOrange{240, 150, 80, 255};
// Text that steps back: line numbers, turned-off mods, tests not run.
inline constexpr ui::gui::Color32 kFaintGrey{120, 120, 120, 255};

}  // namespace editor
