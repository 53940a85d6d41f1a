#include "scripting/mod_dependencies.h"

#include "cloud/local_dependencies.h"

namespace scripting {

void install_mod_dependencies(const std::filesystem::path& mod_folder) {
    (void)cloud::install_dependencies(mod_folder);  // the build reports what is still missing
}

}  // namespace scripting
