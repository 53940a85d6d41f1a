#pragma once
// HLSL to DXBC through the Direct3D shader compiler, a system library loaded on first use so
// that the program starts, and runs on the other GPU drivers, without it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sys/library.h"

namespace render {

// `profile` is "vs_5_1" or "ps_5_1". The first call loads the library; a failed load is kept
// and reported by every later call.
base::Result<std::vector<uint8_t>> d3d_compile(std::span<const uint8_t> hlsl, std::string_view entry,
                                               std::string_view profile);

base::Result<sys::Library> load_d3dcompiler();

// The failure text of a compile, from the compiler's diagnostics (none without an error blob).
std::string d3d_failure_message(std::optional<std::string_view> diagnostics);

}  // namespace render
