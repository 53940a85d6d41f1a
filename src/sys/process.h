#pragma once
// What the program knows about its own process.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sys {

// The running executable's path, or nothing when the system can't say.
std::optional<std::filesystem::path> executable_path();

// Makes the verbs' output appear in the console that started the program. A program here
// always inherits its parent's terminal, so there is nothing to attach.
void attach_parent_console();

// An environment variable as UTF-8 text; nothing when unset or not valid UTF-8.
std::optional<std::string> environment_variable(const char* name);

}  // namespace sys
