#include "scripting/mod_dependencies.h"

#include "cloud/local_dependencies.h"

// Declared by the scripting layer, which cannot reach the cloud's installer below the shell.
void scripting::install_mod_dependencies(const std::filesystem::path& mod_folder) {
    (void)cloud::install_dependencies(mod_folder);  // the build reports what is still missing
}
