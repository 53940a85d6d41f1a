#pragma once
// `morvic test <mod folder> [test name]`: runs a mod's tests from the console.
#include <optional>
#include <string>
#include <vector>

namespace scripting {

// No status unless the first argument is exactly "test"; otherwise the process status
// (0 all passed, 1 a failure, 2 usage or load error). `args` starts with the program's path.
std::optional<int> cli_test(const std::vector<std::string>& args);

}  // namespace scripting
