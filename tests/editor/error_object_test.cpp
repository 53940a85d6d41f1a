// The file and line that the editor and `editor::errors` read from a problem's message.
#include <gtest/gtest.h>

#include <string>

#include "editor/error_object.h"
#include "rune/value_helpers.h"

namespace {

// A file under /m is named relative to it, and one elsewhere keeps its whole path. When no
// location can be read, the file is empty and the line is 0, while source and message still come
// through unchanged.
TEST(ErrorObject, ReadsTheLocationLineOfADiagnostic) {
    struct Case {
        std::string message, file;
        int64_t line;
    };
    // The line number may carry a sign, so +7 reads as 7 and -2 as -2. A bare sign, a letter, a
    // number too large for int64_t or a location without a column all count as no location.
    const std::vector<Case> cases = {
        {"error: x\n  ┌─ /m/game/mod.rn:12:5\n  │", "game/mod.rn", 12},
        {"┌─\t/other/x.rn:+7:1 more", "/other/x.rn", 7},
        {"┌─ C:\\m\\a.rn:3:1", "C:\\m\\a.rn", 3},
        {"┌─ /m/a.rn:-2:1", "a.rn", -2},
        {"no location at all", "", 0},
        {"┌─ /m/a.rn:x:1", "", 0},
        {"┌─ /m/a.rn:+:1", "", 0},
        {"┌─ /m/a.rn:99999999999999999999:1", "", 0},
        {"┌─ a.rn:3", "", 0},
    };
    for (const Case& c : cases) {
        const base::Result<rune::Value> object = editor::error_object("/m", "mod game", c.message);
        ASSERT_TRUE(object) << object.error();
        const std::optional<rune::ObjectRef> fields = rune::ObjectRef::from(*object);
        ASSERT_TRUE(fields);
        EXPECT_EQ(*rune::read_text(*fields->get("source")), "mod game");
        EXPECT_EQ(*rune::read_text(*fields->get("file")), c.file) << c.message;
        EXPECT_EQ(fields->get("line")->as_i64(), c.line) << c.message;
        EXPECT_EQ(*rune::read_text(*fields->get("message")), c.message);
    }
}

}  // namespace
