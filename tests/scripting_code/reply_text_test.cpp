// The prose of a reply, its READ lines and declared functions.
#include <gtest/gtest.h>

#include "scripting/reply_text.h"

using namespace scripting;

TEST(ReplyText, ProseKeepsOnePlaceholderPerRunOfBlocks) {
    const std::string reply =
        "I changed the speed.\n"
        "<<<<<<< FILE game/help.md\n# Help\n>>>>>>>\n"
        "\n"
        "<<<<<<< FIND game/mod.rn\na\n=======\nb\n>>>>>>>\n"
        "Then try it.\n"
        "```rune\nfn x() {}\n```\n";
    EXPECT_EQ(prose_text(reply, "(edit)"), "I changed the speed.\n(edit)\n\nThen try it.\n(edit)");
    EXPECT_EQ(prose_text(reply, ""), "I changed the speed.\n\nThen try it.");
    // Two blocks with only a blank line between them leave one placeholder.
    EXPECT_EQ(prose_text("a\n```\nx\n```\n\n```\ny\n```\n", "[code]"), "a\n[code]");
    // A fence line inside an edit block flips the fence, which then hides everything to the next one.
    EXPECT_EQ(prose_text("a\n<<<<<<< FILE x\n```\n>>>>>>>\nhidden\n```\nshown\n", "-"), "a\n-\nshown");
    // A stray closing marker is dropped.
    EXPECT_EQ(prose_text("a\n>>>>>>> b\nc", "-"), "a\nc");
}

TEST(ReplyText, ReadLines) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"READ: game/mod.rn", "game/mod.rn"},
        {"  READ game/mod.rn  ", "game/mod.rn"},
        {"READ::`game/mod.rn`", "game/mod.rn"},
        {"READY", "Y"},
        {"READ\tgame/a\u00a0b.rn", "game/a\u00a0b.rn"},
        {"READ game/my mod.rn", std::nullopt},
        {"read game/mod.rn", std::nullopt},
        {"READ", std::nullopt},
        {"READ: ``", std::nullopt},
        {"REA", std::nullopt},
        // Paths that leave the mods folder are never asked for.
        {"READ ../secrets.txt", std::nullopt},
        {"READ /etc/passwd", std::nullopt},
        {"READ C:\\Users\\x", std::nullopt},
        {"READ game/../../x", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(read_request_path(line), expected) << line;
}

TEST(ReplyText, DeclaredFunctions) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"pub fn update(dt, state) {", "update"},
        {"    fn spawn_enemy() {", "spawn_enemy"},
        {"fn sk\u00f6rd2_x()", "sk\u00f6rd2_x"},
        {"pub  fn update()", std::nullopt},
        {"fn  update()", std::nullopt},
        {"async fn update()", std::nullopt},
        {"pub async fn update()", std::nullopt},
        {"const fn update()", std::nullopt},
        {"fn (x)", std::nullopt},
        {"fn", std::nullopt},
        {"pub ", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(declared_function_name(line), expected) << line;
}
