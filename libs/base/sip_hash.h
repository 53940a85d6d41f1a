#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds): a fast keyed 64-bit hash.
// Under the zero keys its value is the same on every run and every platform, so a change of
// the hashed state can be told from one frame to the next; under random keys it gives
// numbers nobody can predict.
#include <cstdint>
#include <string_view>

namespace base {

std::uint64_t sip_hash13(std::string_view bytes, std::uint64_t key0 = 0, std::uint64_t key1 = 0);

}  // namespace base
