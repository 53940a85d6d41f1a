#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds) with both keys zero: a
// fast 64-bit hash whose value is the same on every run and every platform, so a change of
// the hashed state can be told from one frame to the next.
#include <cstdint>
#include <string_view>

namespace editor {

std::uint64_t sip_hash13(std::string_view bytes);

}  // namespace editor
