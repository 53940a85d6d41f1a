/*
 * Parses versions and version requirements, orders versions and decides which ones a requirement
 * accepts. The first half splits a version into three numbers and two identifier lists and
 * compares them in the order numbers, pre-release, build. The second half reads a requirement with
 * take_ helpers that cut what they read from the front of one shared string_view, so the order of
 * their calls is the grammar. Matching then tests the comparators one by one and applies a
 * separate rule to pre-releases. Both halves share parse_number, parse_identifiers and
 * compare_lists, so a change there affects versions and requirements alike.
 */
#include "base/semver.h"

#include <cctype>
#include <charconv>

#include "base/text.h"

namespace base {
namespace {

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<uint64_t> parse_number(std::string_view s) {
    // "0" is accepted and "01" is not. The digit check also refuses empty text.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number beyond 64 bits is reported through ec and refused, not clamped.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// With numeric_rules set, as for pre-releases, an all-digit identifier such as "01" is refused;
// build metadata may hold it. An empty identifier, as in "a..b", is refused in both.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rules) {
    std::vector<std::string> out;
    for (std::string_view part : split(s, '.')) {
        if (part.empty()) return std::nullopt;
        for (char c : part) {
            const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!ok) return std::nullopt;
        }
        if (numeric_rules && is_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
        out.emplace_back(part);
    }
    return out;
}

// Numeric identifiers are compared as text, length first, so they can't overflow: "9" is below
// "10" because it is shorter. A numeric identifier ranks below one with letters or a hyphen.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_num = is_digits(a), b_num = is_digits(b);
    if (a_num && b_num) {
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
        return a <=> b;
    }
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    // When one list is a prefix of the other, the shorter ranks lower: "alpha" comes before
    // "alpha.1".
    return a.size() <=> b.size();
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    // The build part is cut off before the dash search because it may contain a dash itself: in
    // "1.2.3+a-b" there is no pre-release.
    if (size_t plus = text.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // The first dash starts the pre-release; later ones belong to it, so "1.2.3-a-b" yields "a-b".
    if (size_t dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre_release = std::move(*pre);
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = parse_number(core[0]), minor = parse_number(core[1]), patch = parse_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::string SemVer::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    auto join = [&](char lead, const std::vector<std::string>& ids) {
        for (size_t i = 0; i < ids.size(); ++i) {
            out += i == 0 ? lead : '.';
            out += ids[i];
        }
    };
    join('-', pre_release);
    join('+', build);
    return out;
}

std::strong_ordering SemVer::precedence(const SemVer& o) const {
    if (auto c = major <=> o.major; c != 0) return c;
    if (auto c = minor <=> o.minor; c != 0) return c;
    if (auto c = patch <=> o.patch; c != 0) return c;
    // This must be settled before compare_lists, which would rank the empty list of a release
    // lowest instead of highest.
    if (pre_release.empty() != o.pre_release.empty())
        return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    return compare_lists(pre_release, o.pre_release);
}

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
    if (auto c = precedence(o); c != 0) return c;
    return compare_lists(build, o.build);
}

}  // namespace base

namespace base {
namespace {

using Op = VersionReq::Op;
using Comparator = VersionReq::Comparator;

// Bounds the list a requirement text can build; a comma after the 32nd comparator makes the parse
// fail.
constexpr size_t max_comparators = 32;

bool is_wildcard(char c) { return c == '*' || c == 'x' || c == 'X'; }

std::string_view skip_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Leading decimal digits of `s` as a number (no leading zeros), advancing `s`.
std::optional<uint64_t> take_number(std::string_view& s) {
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    auto value = parse_number(s.substr(0, n));
    // On failure `s` stays as it was; no digits at all also counts as failure.
    if (value) s.remove_prefix(n);
    return value;
}

// Leading identifier characters of `s` (alphanumerics, '-', '.'), advancing `s`.
std::string_view take_identifiers(std::string_view& s) {
    // The cast is needed because std::isalnum is undefined for negative values other than EOF.
    // Which identifiers are valid is left to parse_identifiers.
    size_t n = 0;
    while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '-' || s[n] == '.')) ++n;
    std::string_view out = s.substr(0, n);
    s.remove_prefix(n);
    return out;
}

// The two-character operators are tested first, or ">=" would be read as ">" with a stray "=" left
// behind. Without an operator `s` is left untouched.
Op take_op(std::string_view& s) {
    auto take = [&](size_t n, Op op) { s.remove_prefix(n); return op; };
    if (s.starts_with(">=")) return take(2, Op::GreaterEq);
    if (s.starts_with("<=")) return take(2, Op::LessEq);
    if (s.starts_with('=')) return take(1, Op::Exact);
    if (s.starts_with('>')) return take(1, Op::Greater);
    if (s.starts_with('<')) return take(1, Op::Less);
    if (s.starts_with('~')) return take(1, Op::Tilde);
    if (s.starts_with('^')) return take(1, Op::Caret);
    return Op::Caret;
}

// Reads one comparator and the spaces after it from the front of `s`. Whatever remains, be it a
// comma, nothing or stray text, is judged by VersionReq::parse. After a failure `s` may be partly
// consumed.
std::optional<Comparator> take_comparator(std::string_view& s) {
    Comparator c;
    const size_t before = s.size();
    c.op = take_op(s);
    // An unchanged length means no operator was written, which tells a bare "1.2.*" from "^1.2.*",
    // though take_op returns Caret for both.
    const bool default_op = s.size() == before;
    s = skip_spaces(s);
    auto major = take_number(s);
    if (!major) return std::nullopt;
    c.major = *major;
    bool wildcard = false;
    for (std::optional<uint64_t>* part : {&c.minor, &c.patch}) {
        if (!s.starts_with('.')) break;
        s.remove_prefix(1);
        if (!s.empty() && is_wildcard(s.front())) {
            s.remove_prefix(1);
            wildcard = true;
            // As a caret, "1.2.*" would accept 1.3.0; as Wildcard it holds the minor at 2. A
            // written operator is kept.
            if (default_op) c.op = Op::Wildcard;
            // The part stays empty, meaning any value. The loop goes on so that "1.*.*" is read
            // and "1.*.3" is refused.
            continue;
        }
        if (wildcard) return std::nullopt;  // nothing concrete may follow a wildcard
        *part = take_number(s);
        if (!*part) return std::nullopt;
    }
    // A pre-release needs all three numbers: in "1.2-beta" the "-beta" stays unread, and the
    // caller refuses it.
    if (c.patch && s.starts_with('-')) {
        s.remove_prefix(1);
        auto pre = parse_identifiers(take_identifiers(s), true);
        if (!pre) return std::nullopt;
        c.pre_release = std::move(*pre);
    }
    if (c.patch && s.starts_with('+')) {
        s.remove_prefix(1);
        // Build metadata is checked for form and then dropped, so it plays no part in matching.
        if (!parse_identifiers(take_identifiers(s), false)) return std::nullopt;
    }
    s = skip_spaces(s);
    return c;
}

std::strong_ordering compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // A release (no pre-release part) ranks above every pre-release of the same numbers.
    if (a.empty() != b.empty()) return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    return compare_lists(a, b);
}

// Parts left out match any number, but the pre-release must be equal: "=1.2" accepts 1.2.7 and not
// 1.2.7-beta.
bool matches_exact(const Comparator& c, const SemVer& v) {
    if (v.major != c.major) return false;
    if (c.minor && v.minor != *c.minor) return false;
    if (c.patch && v.patch != *c.patch) return false;
    return compare_pre(v.pre_release, c.pre_release) == 0;
}

// `sign` +1 for "greater than", -1 for "less than".
bool matches_beyond(const Comparator& c, const SemVer& v, int sign) {
    auto beyond = [sign](uint64_t a, uint64_t b) { return sign > 0 ? a > b : a < b; };
    if (v.major != c.major) return beyond(v.major, c.major);
    // With the minor left out, the same major is not beyond: ">1" refuses 1.9.0 and accepts 2.0.0.
    // The missing patch below works alike.
    if (!c.minor) return false;
    if (v.minor != *c.minor) return beyond(v.minor, *c.minor);
    if (!c.patch) return false;
    if (v.patch != *c.patch) return beyond(v.patch, *c.patch);
    const auto order = compare_pre(v.pre_release, c.pre_release);
    return sign > 0 ? order > 0 : order < 0;
}

// The numbers written before the patch must be equal, and the patch may grow: "~1.2.3" accepts
// 1.2.9 but not 1.3.0, while "~1" accepts any 1.x.y release.
bool matches_tilde(const Comparator& c, const SemVer& v) {
    if (v.major != c.major) return false;
    if (c.minor && v.minor != *c.minor) return false;
    if (c.patch && v.patch != *c.patch) return v.patch > *c.patch;
    return compare_pre(v.pre_release, c.pre_release) >= 0;
}

bool matches_caret(const Comparator& c, const SemVer& v) {
    if (v.major != c.major) return false;
    if (!c.minor) return true;
    const uint64_t minor = *c.minor;
    // Without a patch, "^1.2" accepts 1.5.0, while "^0.2" accepts only minor 2.
    if (!c.patch) return c.major > 0 ? v.minor >= minor : v.minor == minor;
    const uint64_t patch = *c.patch;
    if (c.major > 0) {
        if (v.minor != minor) return v.minor > minor;
        if (v.patch != patch) return v.patch > patch;
    } else if (minor > 0) {
        if (v.minor != minor) return false;
        if (v.patch != patch) return v.patch > patch;
    } else if (v.minor != minor || v.patch != patch) {
        return false;
    }
    // All three numbers are equal here, so the pre-release alone decides.
    return compare_pre(v.pre_release, c.pre_release) >= 0;
}

bool matches_one(const Comparator& c, const SemVer& v) {
    switch (c.op) {
        case Op::Exact:
        case Op::Wildcard: return matches_exact(c, v);
        case Op::Greater: return matches_beyond(c, v, 1);
        // The two tests complete each other for short versions: ">=1.2" takes 1.2.0 through the
        // exact test and 1.3.0 through the other.
        case Op::GreaterEq: return matches_exact(c, v) || matches_beyond(c, v, 1);
        case Op::Less: return matches_beyond(c, v, -1);
        case Op::LessEq: return matches_exact(c, v) || matches_beyond(c, v, -1);
        case Op::Tilde: return matches_tilde(c, v);
        case Op::Caret: return matches_caret(c, v);
    }
    return false;
}

}  // namespace

// Empty text and a trailing comma both fail, since take_comparator then finds no major number.
std::optional<VersionReq> VersionReq::parse(std::string_view text) {
    text = skip_spaces(text);
    if (!text.empty() && is_wildcard(text.front())) {
        // A leading wildcard must stand alone, so "*, >=1" is refused.
        if (!skip_spaces(text.substr(1)).empty()) return std::nullopt;
        return VersionReq{};
    }
    VersionReq req;
    while (true) {
        auto comparator = take_comparator(text);
        if (!comparator) return std::nullopt;
        req.comparators.push_back(std::move(*comparator));
        if (text.empty()) return req;
        if (!text.starts_with(',') || req.comparators.size() == max_comparators) return std::nullopt;
        text = skip_spaces(text.substr(1));
    }
}

// The comparators are joined by "and"; with none, as for "*", the first loop passes and any
// release matches.
bool VersionReq::matches(const SemVer& version) const {
    for (const auto& c : comparators)
        if (!matches_one(c, version)) return false;
    if (version.pre_release.empty()) return true;
    // Being in range isn't enough for a pre-release: ">=1.2.3-alpha" accepts 1.2.3-beta but
    // refuses 1.3.0-beta, whose numbers no comparator names.
    for (const auto& c : comparators)
        if (c.major == version.major && c.minor == version.minor && c.patch == version.patch && !c.pre_release.empty())
            return true;
    return false;
}

}  // namespace base
