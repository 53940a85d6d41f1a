/*
 * Checks SHA-256 against known digests and against itself when fed in pieces, then hex output and
 * the layout of random UUIDs.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include "base/hex.h"
#include "base/uuid.h"

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(base::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(base::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(base::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    base::Sha256 pieces;
    pieces.update("ab");
    // An empty update between two pieces must not change the digest.
    pieces.update("");
    pieces.update("c");
    EXPECT_EQ(pieces.finish_hex(), base::sha256_hex("abc"));
}

// The explicit length 4 keeps the leading zero byte.
TEST(Hex, LowercaseHighNibbleFirst) { EXPECT_EQ(base::to_hex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff"); }

TEST(Uuid, VersionFourLowercaseHyphenated) {
    const std::string a = base::random_uuid_v4(), b = base::random_uuid_v4();
    // Two calls must differ, which a constant or reseeded generator would fail.
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(a[i], '-');
        else
            EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'a' && a[i] <= 'f')) << a;
    }
    EXPECT_EQ(a[14], '4');
    // This digit carries the variant: its top two bits are 10, which leaves 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos) << a;
}
