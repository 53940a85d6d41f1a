#pragma once
// Semantic Versioning 2.0.0: parsing and ordering.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::vector<std::string> build;

    // Strict form: "1.2.3", "1.2.3-beta.1", "1.2.3+build.5"; no leading zeros, no "v".
    static std::optional<SemVer> parse(std::string_view text);
    std::string to_string() const;

    // SemVer precedence (pre-release below release); when that ties, build metadata
    // breaks the tie so that versions differing only in build metadata are not equal.
    std::strong_ordering operator<=>(const SemVer& other) const;
    bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }

    // Precedence alone, ignoring build metadata.
    std::strong_ordering precedence(const SemVer& other) const;
};

// A version requirement: comparators separated by commas, each an optional operator
// (=, >, >=, <, <=, ~, ^; none means ^) and a version whose minor and patch may be left out
// or written as a wildcard (*, x, X). A lone wildcard matches every release version.
struct VersionReq {
    enum class Op { Exact, Greater, GreaterEq, Less, LessEq, Tilde, Caret, Wildcard };
    struct Comparator {
        Op op = Op::Caret;
        uint64_t major = 0;
        std::optional<uint64_t> minor;
        std::optional<uint64_t> patch;
        std::vector<std::string> pre_release;
    };
    std::vector<Comparator> comparators;  // empty: the lone wildcard

    static std::optional<VersionReq> parse(std::string_view text);

    // A version with a pre-release part matches only when some comparator names a
    // pre-release of the same major, minor and patch.
    bool matches(const SemVer& version) const;
};

}  // namespace base
