/*
 * Copies text while swapping each found secret for a mark, scanning left to right.
 */
#include "base/redact.h"

namespace base {

std::string redacted(std::string_view text, std::string_view secret, std::string_view mark) {
    // An empty secret would be found at every position without moving start on, so the loop would
    // never end.
    if (secret.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // The search resumes behind the match in the source text, so inserted marks are not searched
    // again.
    for (size_t at; (at = text.find(secret, start)) != std::string_view::npos; start = at + secret.size()) {
        out += text.substr(start, at - start);
        out += mark;
    }
    out += text.substr(start);
    return out;
}

std::string without_credential(std::string_view text, std::string_view secret) { return redacted(text, secret, "[key]"); }

}  // namespace base
