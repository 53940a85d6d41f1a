/*
 * Maps token kinds to their texts and words back to keyword kinds. Everything rests on one table
 * indexed by the numeric value of TokenKind, in which the keywords form one unbroken range.
 */
#include "rune/token.h"

#include <array>
#include <fmt/format.h>

namespace rune {
namespace {

// The three lists must be expanded in the order of the TokenKind enumerators, or token_text would
// return another token's text.
constexpr std::array kTexts = {
#define RUNE_TOKEN_TEXT(name, text) std::string_view(text),
    RUNE_PUNCT_TOKENS(RUNE_TOKEN_TEXT) RUNE_KEYWORD_TOKENS(RUNE_TOKEN_TEXT) RUNE_OTHER_TOKENS(RUNE_TOKEN_TEXT)
#undef RUNE_TOKEN_TEXT
};

constexpr uint8_t kFirstKeyword = static_cast<uint8_t>(TokenKind::KwAbstract);
constexpr uint8_t kLastKeyword = static_cast<uint8_t>(TokenKind::KwYield);

}  // namespace

std::string_view token_text(TokenKind kind) { return kTexts[static_cast<size_t>(kind)]; }

bool is_keyword(TokenKind kind) {
    const auto k = static_cast<uint8_t>(kind);
    return k >= kFirstKeyword && k <= kLastKeyword;
}

std::string describe(TokenKind kind) {
    if (is_keyword(kind)) return fmt::format("`{}` keyword", token_text(kind));
    if (kind < TokenKind::KwAbstract) return fmt::format("`{}`", token_text(kind));
    return std::string(token_text(kind));
}

TokenKind keyword_kind(std::string_view word) {
    // Keywords are grouped by first letter in the table, so one scan of that group decides.
    static const auto groups = [] {
        // Each entry is a half-open range of kinds, and a `last` of 0 marks a letter without
        // keywords, whose scan ends at once.
        std::array<std::pair<uint8_t, uint8_t>, 128> g{};
        for (uint8_t k = kFirstKeyword; k <= kLastKeyword; ++k) {
            auto& [first, last] = g[static_cast<unsigned char>(kTexts[k][0])];
            if (last == 0) first = k;
            last = k + 1;
        }
        return g;
    }();
    // These bounds must cover every keyword: one of 9 characters would come back as Ident without
    // a scan. Testing the length first also keeps `word[0]` from being read on an empty word.
    if (word.size() < 2 || word.size() > 8 || static_cast<unsigned char>(word[0]) >= 128) return TokenKind::Ident;
    const auto [first, last] = groups[static_cast<unsigned char>(word[0])];
    for (uint8_t k = first; k < last; ++k)
        if (kTexts[k] == word) return static_cast<TokenKind>(k);
    return TokenKind::Ident;
}

}  // namespace rune
