#pragma once
// SHA-256 (FIPS 180-4) through OpenSSL's EVP interface.
#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace base {

// Incremental digest for data that arrives in pieces (a tag, a separator, a document).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The 32 digest bytes; the object is spent afterwards.
    std::array<unsigned char, 32> finish();
    // The digest as 64 lowercase hex digits; the object is spent afterwards.
    std::string finish_hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// SHA-256 of `bytes` as 64 lowercase hex digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace base
