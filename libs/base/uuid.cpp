/*
 * Fills sixteen bytes from the system's random source, stamps the version and variant bits into
 * them and prints them as hyphenated hex. The check for such texts is separate and looks at shape
 * alone, not at version or variant.
 */
#include "base/uuid.h"

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "base/hex.h"

namespace base {

std::string random_uuid_v4() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        // Without the system random source no unguessable name can be made at all.
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();
        }
        // getrandom may give fewer bytes than asked, so the next round goes on behind those
        // already filled.
        filled += static_cast<size_t>(got);
    }
    // Only the high four bits change: 0xAB becomes 0x4B.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // variant 10
    const std::string hex = to_hex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20);
}

bool is_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place != (c == '-')) return false;
        if (!hyphen_place && !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace base
