// SipHash-1-3 against an independent computation, and its keys.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/sip_hash.h"

TEST(SipHash13, MatchesAnIndependentComputation) {
    // From python3 3.11, whose hash of non-empty bytes is SipHash-1-3 under zero keys with
    // PYTHONHASHSEED=0: hex(hash(b) & 0xFFFFFFFFFFFFFFFF).
    std::string counting;
    for (int i = 0; i < 64; ++i) counting.push_back(char(i));
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"a", 0x407448d2b89b1813},
        {"abc", 0xc03bc3a0042630f2},
        {"1234567", 0xa33d651594fdae81},  // one byte short of a word
        {"12345678", 0x3489982430560a87},  // exactly one word
        {"123456789", 0x0fbc0f0007965fcf},
        {"Morvic mods/alpha/mod.rn", 0x3568f04b1ca08ba1},
        {counting, 0x75e05fd5bbc870c6},
        {std::string("\xff\x00\xfe", 3), 0x2410ecd83947efb2},
        {"\u00e9\U0001F3AE", 0x4d361afe071c34c3},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(base::sip_hash13(bytes), expected) << bytes;
}

TEST(SipHash13, KeysChangeEveryValue) {
    EXPECT_EQ(base::sip_hash13("abc", 0, 0), base::sip_hash13("abc"));
    EXPECT_NE(base::sip_hash13("abc", 1, 0), base::sip_hash13("abc"));
    EXPECT_NE(base::sip_hash13("abc", 0, 1), base::sip_hash13("abc"));
    EXPECT_NE(base::sip_hash13("abc", 1, 0), base::sip_hash13("abc", 0, 1));
}
