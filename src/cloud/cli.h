#pragma once
// The server verbs of the command line: token, submit (also publish), moderate, publish-client.
#include <optional>
#include <string>
#include <vector>

namespace cloud::cli {

// No status unless the first argument is one of the verbs; otherwise the verb's status
// (0 success, 1 failure, 2 argument error). `args` starts with the program's own path.
std::optional<int> run(const std::vector<std::string>& args);

}  // namespace cloud::cli
