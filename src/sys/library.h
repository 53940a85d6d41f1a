#pragma once
// Loading system libraries at run time, for the few the program does not link against.
// On this platform the loader is dlopen; the error texts stay those the callers expect.
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/result.h"

namespace sys {

// Owns a loaded library; the library is released when the handle is dropped.
class Library {
public:
    explicit Library(void* handle) : handle_(handle, &release) {}
    void* native() const { return handle_.get(); }

private:
    static void release(void* handle);
    std::unique_ptr<void, void (*)(void*)> handle_;
};

// `flags` is kept for the callers' sake; every caller passes 0, the default search order.
base::Result<Library> load_library(std::string_view file_name, uint32_t flags);

// `name` may end with one NUL byte, as the callers pass it.
base::Result<void*> library_symbol(const Library& library, std::string_view name);

}  // namespace sys
