/*
 * Exercises base64 encoding and strict decoding against each other and against fixed answers.
 * Round trips cover short inputs with each possible tail and longer ones, a table fixes the exact
 * message for each kind of malformed text, and the last test overwrites one character of a long
 * valid text. A decode yields either the bytes or an error string, so the tests compare the result
 * directly or read its error.
 */
#include "base/base64.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

TEST(Base64, RoundTripsEveryTailLength) {
    // Length 12 takes in the literal's eleven bytes and its closing zero, so the sample starts and
    // ends with a zero byte; without a length the string would be empty.
    const std::string bytes("\x00\xff\x10 binary\x7f", 12);
    // Lengths 0 to 12 give each remainder modulo 3, hence no, two or one padding characters.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        const std::string encoded = base::base64_encode(bytes.substr(0, n));
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(base::base64_decode(encoded), bytes.substr(0, n)) << encoded;
    }
    EXPECT_EQ(base::base64_encode("pub fn init() {}\n"), "cHViIGZuIGluaXQoKSB7fQo=");
    // The bits regroup as 62, 63 and 60, which are '+', '/' and '8' in the standard alphabet.
    EXPECT_EQ(base::base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, RefusesNonCanonicalTextWithItsMessage) {
    struct Case { const char* text; const char* error; };
    // A bad symbol outranks a bad length: "QUJD\n" and "QUJDQ" both have five characters, but only
    // the second reports its length. Leftover bits must be zero: 'R' is 17, binary 010001, and
    // "QR==" uses just its top two bits, so the stray 1 is refused.
    for (auto [text, error] : {
             Case{"QQ", "Invalid padding"},
             {"QUI", "Invalid padding"},
             {"QQ=", "Invalid padding"},
             {"Q", "Invalid input length: 1"},
             {"QUJDQ", "Invalid input length: 5"},
             {"QUJD\n", "Invalid symbol 10, offset 4."},
             {"QU JD", "Invalid symbol 32, offset 2."},
             {"QUJD ", "Invalid symbol 32, offset 4."},
             {"=QUJ", "Invalid symbol 61, offset 0."},
             {"Q===", "Invalid symbol 61, offset 1."},
             {"QQ=A", "Invalid symbol 61, offset 2."},
             {"QUJD====", "Invalid symbol 61, offset 4."},
             {"QUJD=", "Invalid symbol 61, offset 4."},
             {"QR==", "Invalid last symbol 82, offset 1."},
             {"QUJ=", "Invalid last symbol 74, offset 2."},
             {"QUK=", "Invalid last symbol 75, offset 2."},
             {"Q-==", "Invalid symbol 45, offset 1."},
         }) {
        auto decoded = base::base64_decode(text);
        ASSERT_FALSE(decoded.has_value()) << text;
        EXPECT_EQ(decoded.error(), error) << text;
    }
    EXPECT_EQ(base::base64_decode(""), "");
    EXPECT_EQ(base::base64_decode("QUI="), "AB");
}

// Long texts go through the vector decoder where the machine has one; it must agree with the
// byte-at-a-time rules on every byte value and name the first bad symbol wherever it lies.
TEST(Base64, LongTextsDecodeAndFailLikeShortOnes) {
    std::string bytes;
    // Since 151 is odd, each run of 256 steps hits every byte value once, and i / 256 shifts the
    // next run so that it differs.
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>((i * 151 + i / 256) & 0xFF);
    for (size_t n : {30u, 36u, 47u, 48u, 49u, 96u, 200u, 1000u, 3000u}) {
        const std::string part = bytes.substr(0, n);
        EXPECT_EQ(base::base64_decode(base::base64_encode(part)), part) << n;
    }
    const std::string encoded = base::base64_encode(bytes);
    // 3000 bytes encode to 4000 characters without padding, so '=' is wrong at each of these
    // offsets.
    for (size_t at : {0u, 5u, 31u, 32u, 33u, 100u, 2000u, 3990u}) {
        for (char bad : {'*', '=', '\x80', '\xff', ' '}) {
            std::string text = encoded;
            text[at] = bad;
            const auto decoded = base::base64_decode(text);
            ASSERT_FALSE(decoded) << at;
            // The cast makes '\x80' print as 128 even where char is signed.
            EXPECT_EQ(decoded.error(), fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(bad), at));
        }
    }
}
