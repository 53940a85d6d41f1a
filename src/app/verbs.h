#pragma once
#include <algorithm>
#include <array>
#include <string_view>

namespace app {

// The first arguments that make the executable a command-line tool instead of the app.
inline constexpr std::array<std::string_view, 6> kConsoleVerbs{"test",    "token",    "submit",
                                                               "publish", "moderate", "publish-client"};

inline bool is_console_verb(std::string_view arg) {
    return std::find(kConsoleVerbs.begin(), kConsoleVerbs.end(), arg) != kConsoleVerbs.end();
}

}  // namespace app
