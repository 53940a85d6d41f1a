/*
 * Answers questions about single characters and maps the case of characters and whole texts, all
 * from ICU's tables. The character functions are direct lookups. lower_case and upper_case pass an
 * ICU function to map_case, which runs it on the calling thread's case map and handles buffer
 * sizes and errors.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <memory>

namespace base {
namespace {
UChar32 u(char32_t c) { return static_cast<UChar32>(c); }

using CaseMap = std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>;

// A case map per thread: ICU's map is not safe to share between threads, and opening one
// per call would cost more than the mapping of a short text.
UCaseMap* root_case_map() {
    thread_local CaseMap map = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The status isn't needed: a failed open gives a null map, which map_case checks for.
        return CaseMap(ucasemap_open("", 0, &status), &ucasemap_close);
    }();
    return map.get();
}

using MapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, MapFn fn) {
    if (text.empty()) return {};
    UCaseMap* map = root_case_map();
    // ICU takes lengths as int32_t, and this limit leaves room for the output to grow threefold.
    // Text that is too long, like text ICU fails on, comes back unchanged.
    if (!map || text.size() > static_cast<size_t>(INT32_MAX / 3)) return std::string(text);
    const auto length = static_cast<int32_t>(text.size());
    // Case mapping rarely changes the length much; the first guess fits almost always.
    std::string out(text.size() + text.size() / 4 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = fn(map, out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
    // On overflow ICU returns the length it needs, so the second call fits exactly. The status has
    // to be reset first, because ICU functions do nothing when handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(written), '\0');
        status = U_ZERO_ERROR;
        written = fn(map, out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<size_t>(written));
    return out;
}
}  // namespace

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(u(c), UCHAR_ALPHABETIC); }
bool is_numeric(char32_t c) {
    // Wider than the decimal digits: "½" and the Roman numeral "Ⅷ" count as well.
    const auto category = u_charType(u(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}
bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(u(c), UCHAR_LOWERCASE); }
bool is_uppercase(char32_t c) { return u_hasBinaryProperty(u(c), UCHAR_UPPERCASE); }
bool is_control(char32_t c) { return u_charType(u(c)) == U_CONTROL_CHAR; }
char32_t to_lower(char32_t c) { return static_cast<char32_t>(u_tolower(u(c))); }
char32_t to_upper(char32_t c) { return static_cast<char32_t>(u_toupper(u(c))); }

std::string lower_case(std::string_view utf8) { return map_case(utf8, &ucasemap_utf8ToLower); }
std::string upper_case(std::string_view utf8) { return map_case(utf8, &ucasemap_utf8ToUpper); }

}  // namespace base
