/*
 * Checks that redaction replaces every copy of a secret, even adjacent ones, and leaves text alone
 * when the secret is empty or only partly present.
 */
#include "base/redact.h"

#include <gtest/gtest.h>

namespace {

TEST(Redacted, EveryCopyOfTheSecretIsReplaced) {
    const struct { std::string_view text, secret, out; } cases[] = {
        {"bad key sk-1 (sk-1)", "sk-1", "bad key [key] ([key])"},
        {"sk-1sk-1", "sk-1", "[key][key]"},
        {"no secret here", "sk-1", "no secret here"},
        {"sk-", "sk-1", "sk-"},
        {"anything", "", "anything"},
        {"", "sk-1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base::redacted(c.text, c.secret, "[key]"), c.out) << c.text;
}

}  // namespace
