#pragma once
// The server verbs of the command line: token, submit (also publish), moderate, publish-client.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::cli {

inline constexpr std::array<std::string_view, 5> kVerbs{"token", "submit", "publish", "moderate", "publish-client"};

inline bool is_verb(std::string_view arg) { return std::ranges::find(kVerbs, arg) != kVerbs.end(); }

// No status unless the first argument is one of the verbs; otherwise the verb's status
// (0 success, 1 failure, 2 argument error). `args` starts with the program's own path.
std::optional<int> run(const std::vector<std::string>& args);

}  // namespace app::cli
