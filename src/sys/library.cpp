#include "sys/library.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <string>

namespace sys {
namespace {

// The loader's own reason is kept as the cause, after ": ", as every error cause is written.
std::string with_cause(std::string_view action, const char* cause) {
    if (!cause) return fmt::format("{}, but system did not report the error", action);
    return fmt::format("{}: {}", action, cause);
}

}  // namespace

void Library::release(void* handle) {
    if (handle) dlclose(handle);
}

base::Result<Library> load_library(std::string_view file_name, uint32_t /*flags*/) {
    const std::string name(file_name);
    dlerror();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return base::fail(with_cause("LoadLibraryExW failed", dlerror()));
    return Library(handle);
}

base::Result<void*> library_symbol(const Library& library, std::string_view name) {
    if (!name.empty() && name.back() == '\0') {
        name.remove_suffix(1);
        if (name.find('\0') != std::string_view::npos)
            return base::fail("could not create a C string from bytes with trailing null");
    } else if (name.find('\0') != std::string_view::npos) {
        return base::fail("could not create a C string from bytes");
    }
    const std::string symbol(name);
    dlerror();
    void* address = dlsym(library.native(), symbol.c_str());
    // dlsym may legitimately return null for a symbol; only an error text means "not found".
    if (const char* error = dlerror()) return base::fail(with_cause("GetProcAddress failed", error));
    if (!address) return base::fail("GetProcAddress failed, but system did not report the error");
    return address;
}

}  // namespace sys
