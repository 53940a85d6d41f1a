#pragma once
// The step before a mod is built: its dependency cache filled from local copies of the locked
// packages (the cloud client's work, wired in by the shell in app/mod_dependencies.cpp). Never
// uses the network and never fails the build: a dependency still missing is reported by the
// compiler.
#include <filesystem>

namespace scripting {

void install_mod_dependencies(const std::filesystem::path& mod_folder);

}  // namespace scripting
