/*
 * Compiles HLSL by calling D3DCompile through a function pointer looked up in the loaded library,
 * so nothing links against the compiler. Inputs are checked and copied into terminated strings
 * first, then the result blobs are copied into owned memory and released, whether the compile
 * succeeds or fails.
 */
#include "render/d3d_compile.h"

#include <fmt/format.h>

#include <string>

#include "base/text.h"

namespace render {
namespace {

// The compiler's result blobs are COM objects; only these slots of their table are used.
struct Blob;
// The calls go by position, so the order is the binary interface: the three IUnknown slots, then
// the blob's two getters. The unused slots must stay to keep the others in place.
struct BlobTable {
    long (*query_interface)(Blob*, const void*, void**);
    unsigned long (*add_ref)(Blob*);
    unsigned long (*release)(Blob*);
    void* (*buffer_pointer)(Blob*);
    size_t (*buffer_size)(Blob*);
};
struct Blob {
    const BlobTable* table;
};

using D3DCompileFn = long (*)(const void* source, size_t source_size, const char* source_name, const void* defines,
                              void* include, const char* entry, const char* target, unsigned flags1,
                              unsigned flags2, Blob** code, Blob** errors);

constexpr unsigned kOptimizationLevel3 = 1u << 15;

// Copies a blob's bytes and releases it.
std::string take_blob(Blob* blob) {
    // The pointer belongs to the blob, so the bytes are copied before the release that may free
    // them.
    const auto* data = static_cast<const char*>(blob->table->buffer_pointer(blob));
    std::string bytes(data, blob->table->buffer_size(blob));
    blob->table->release(blob);
    return bytes;
}

// The compiler reads these names up to the first NUL, so "main" followed by a NUL and more text
// would silently compile as "main"; such input is refused instead.
base::Result<std::string> c_string(std::string_view text, std::string_view what) {
    if (text.find('\0') != std::string_view::npos) return base::fail(fmt::format("the {} contains a NUL byte", what));
    return std::string(text);
}

}  // namespace

base::Result<sys::Library> load_d3dcompiler() { return sys::load_library("d3dcompiler_47.dll", 0); }

std::string d3d_failure_message(std::optional<std::string_view> diagnostics) {
    const std::string text = diagnostics ? base::to_valid_utf8(*diagnostics) : std::string();
    return fmt::format("D3DCompile failed: {}", base::trim_unicode(text));
}

base::Result<std::vector<uint8_t>> d3d_compile(std::span<const uint8_t> hlsl, std::string_view entry,
                                               std::string_view profile) {
    // Initialised once even when several threads compile at once; never retried.
    static const base::Result<sys::Library> library = load_d3dcompiler();
    if (!library) return base::fail(fmt::format("loading d3dcompiler_47.dll: {}", library.error()));
    const std::string entry_name = TRY(c_string(entry, "entry point name"));
    const std::string target = TRY(c_string(profile, "target profile"));
    auto compile = reinterpret_cast<D3DCompileFn>(TRY(sys::library_symbol(*library, "D3DCompile")));

    Blob* code = nullptr;
    Blob* errors = nullptr;
    const long result = compile(hlsl.data(), hlsl.size(), nullptr, nullptr, nullptr, entry_name.c_str(),
                                target.c_str(), kOptimizationLevel3, 0, &code, &errors);
    std::optional<std::string> diagnostics;
    // A successful compile can also return this blob, with warnings, so it is released before the
    // result is examined.
    if (errors) diagnostics = take_blob(errors);
    if (result < 0 || !code) {
        if (code) code->table->release(code);
        return base::fail(d3d_failure_message(diagnostics));
    }
    const std::string bytes = take_blob(code);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace render
