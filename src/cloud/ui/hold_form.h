#pragma once
// The form that puts a version, a package, a namespace or an account on hold. Its fields
// live in the cloud state, so they outlast the frame, the tab and the window.
#include <cstddef>
#include <string>

#include "protocol/enums.h"

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// The longest note the form takes, in characters.
inline constexpr std::size_t kHoldNoteChars = 500;

// First row: the scope's radio buttons, then the target field with the scope's hint.
void hold_scope_picker(protocol::HoldScope& scope, std::string& target);
// Second row: the reason, the note and "Hold", which empties the target and the note as it
// starts the hold, whether or not the job then starts.
void hold_form(bool busy, CloudState& cloud);

}  // namespace cloud::ui
