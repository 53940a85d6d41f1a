// libFuzzer learns from 8-bit counters that clang's instrumentation fills. With g++ the
// libraries under test are built with -finstrument-functions instead, and every call
// (callee and call site) bumps one counter here, which gives the fuzzer call-level feedback.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* begin, uint8_t* end);
extern "C" void __sanitizer_cov_pcs_init(const uintptr_t* begin, const uintptr_t* end);

namespace {

constexpr size_t counter_count = 1 << 16;
uint8_t counters[counter_count];
uintptr_t pcs[counter_count * 2];  // (pc, flags) pairs, one per counter

struct Register {
    Register() {
        for (size_t i = 0; i < counter_count; ++i) pcs[2 * i] = i + 1;
        __sanitizer_cov_8bit_counters_init(counters, counters + counter_count);
        __sanitizer_cov_pcs_init(pcs, pcs + 2 * counter_count);
    }
} registered;

}  // namespace

extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* callee, void* call_site) {
    const auto h = reinterpret_cast<uintptr_t>(callee) * 31 ^ reinterpret_cast<uintptr_t>(call_site);
    ++counters[(h ^ (h >> 16)) & (counter_count - 1)];
}

extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_exit(void*, void*) {}
