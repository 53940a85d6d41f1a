/*
 * Derives a key with OpenSSL and returns it as hex, and compares two texts without stopping at the
 * first difference. A failure in the derivation ends the process, so callers get no error to
 * handle.
 */
#include "base/pbkdf2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "base/hex.h"

namespace base {

std::string pbkdf2_sha256_hex(std::string_view secret, std::string_view salt, std::uint32_t iterations) {
    // The array's size is also the key length requested below, so changing it changes the length
    // of the hex text.
    std::array<unsigned char, 32> key{};
    // Lengths past INT_MAX or a built-in digest failing mean the program itself is broken.
    if (secret.size() > INT_MAX || salt.size() > INT_MAX || iterations > INT_MAX) std::abort();
    if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1)
        std::abort();
    return to_hex(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides; a
    // difference in length therefore returns at once.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace base
