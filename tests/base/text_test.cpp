#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/unicode.h"

namespace {

// A sequence cut off by the end of the text stops the decoder at the end, so trimming such
// text (which a downloaded file may hold) never reads or slices past it.
TEST(Text, TruncatedSequencesStopAtTheEnd) {
    const std::string cut[] = {"\xe0\x89", "\xc2", "\xf0\x9f\x98", " \xe2\x80"};
    for (const std::string& text : cut) {
        size_t pos = text.size() - 1;
        base::decode_utf8(text, pos);
        EXPECT_EQ(pos, text.size());
        EXPECT_LE(base::trim_unicode(text).size(), text.size());
    }
}

TEST(Unicode, LettersDigitsAndCaseOfAnyScript) {
    EXPECT_TRUE(base::is_alphabetic(U'é') && base::is_alphabetic(U'Ж') && base::is_alphabetic(U'中'));
    EXPECT_FALSE(base::is_alphabetic(U'1') || base::is_alphabetic(U'-'));
    EXPECT_TRUE(base::is_numeric(U'7') && base::is_alphanumeric(U'ß'));
    EXPECT_EQ(base::to_lower(U'Ж'), U'ж');
    EXPECT_EQ(base::to_upper(U'é'), U'É');
}

TEST(Unicode, TextCaseMapsInFull) {
    const struct { std::string_view in, lower, upper; } cases[] = {
        {"Straße", "straße", "STRASSE"},
        {"ΟΔΟΣ", "\u03bf\u03b4\u03bf\u03c2", "ΟΔΟΣ"},  // the last sigma takes its final form
        {"İ", "i\u0307", "İ"},
        {"", "", ""},
        {"a\xff\xfe" "B", "a\xff\xfe" "b", "A\xff\xfe" "B"},  // ill-formed bytes stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::lower_case(c.in), c.lower) << c.in;
        EXPECT_EQ(base::upper_case(c.in), c.upper) << c.in;
    }
    EXPECT_EQ(base::lower_case(std::string(100000, 'Q')), std::string(100000, 'q'));
}

}  // namespace
