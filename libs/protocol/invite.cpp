/*
 * Turns pasted text into a bare invite code, and a code into its display form. Parsing cuts the
 * code out of a link if there is one and ends in normalise, which formatting shares, so both agree
 * on which characters count.
 */
#include "protocol/invite.h"

#include "base/text.h"

namespace protocol {
namespace {

// Drops whatever is not an ASCII letter or digit, so hyphens and spaces vanish and the result may
// be empty.
std::string normalise(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            out += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

std::string_view trim_slashes(std::string_view text) {
    while (text.starts_with('/')) text.remove_prefix(1);
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string parse_invite_code(std::string_view text) {
    const std::string valid = base::to_valid_utf8(text);
    std::string_view code = base::trim_unicode(valid);
    if (code.starts_with("morvic://")) {
        code.remove_prefix(9);
        // The query must go before normalise, which would join its letters to the code:
        // `join/abcd-1234?server=x` gives ABCD1234, not ABCD1234SERVERX.
        code = code.substr(0, code.find('?'));
        while (code.starts_with("join/")) code.remove_prefix(5);
        code = trim_slashes(code);
    } else if (const size_t join = code.find("/join/"); join != std::string_view::npos) {
        code.remove_prefix(join + 6);
        code = trim_slashes(code.substr(0, code.find_first_of("?#")));
    }
    return normalise(code);
}

std::string format_invite_code(std::string_view code) {
    // Normalising first makes this repeatable: ABCD-1234 loses its hyphen, counts 8 characters and
    // gets it back.
    std::string normal = normalise(code);
    if (normal.size() == 8) return normal.substr(0, 4) + "-" + normal.substr(4);
    return normal;
}

std::vector<std::string> default_trusted_namespaces() { return {"morvic"}; }

}  // namespace protocol
