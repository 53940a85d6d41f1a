/*
 * Feeds fixed texts to the functions that explain script errors and checks their exact results.
 * The cases cover counting parameters in source text, recognising engine messages that deserve a
 * hint, suggesting a near name for an unknown field, and turning a source index and offset into a
 * file and line. No script is run, so the messages are written out by hand and must keep the
 * engine's wording.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mod_runtime/error_hints.h"
#include "mod_runtime/error_location.h"
#include "mod_runtime/function_arities.h"

using namespace mod_runtime;

TEST(FunctionArities, Table) {
    const FunctionArities arities = function_arities(
        "pub fn init() {}\n"
        "fn update(dt, state) {}\n"
        "pub  fn on_hit( data , state, ) {}\n"
        "    fn method(self, a,\n"
        "              b) {}\n"
        "fn nested(a, (b, c)) {}\n"
        "fn generic<T>(x) {}\n"
        "fn no_parens\n"
        "async fn later(a) {}\n"
        "pub(crate) fn scoped(a) {}\n"
        "let f = fn inline(a) {};\n"
        "\u3000fn wide(a, b, c, d) {}\n"
        "fn update(only) {}\n"
        "fn tail(a, b");
    // The scan works on text, not on a syntax tree. Commas inside the nested tuple count, giving
    // 3, self counts as a parameter, and a trailing comma adds nothing. The later update replaces
    // the earlier one, so 2 becomes 1. Async, pub(crate) and inline functions are absent, while
    // the unclosed tail still gives 2.
    const FunctionArities expected{{"init", 0},   {"update", 1},      {"on_hit", 2}, {"method", 3}, {"nested", 3},
                                   {"generic<T>", 1}, {"wide", 4}, {"tail", 2}};
    EXPECT_EQ(arities, expected);
    EXPECT_TRUE(function_arities("").empty());
    // A byte that is not valid UTF-8 leaves the table empty.
    EXPECT_TRUE(function_arities("fn bad(\xff)").empty());
}

TEST(ErrorHints, TupleOperationHint) {
    const std::string both =
        "Unsupported binary operation `-` on `::std::tuple::Tuple` and `::std::i64`";
    const auto hint = tuple_operation_hint(both);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->size(), 256u);
    EXPECT_TRUE(hint->starts_with("The left side is `()` (nothing) or a tuple."));
    EXPECT_FALSE(tuple_operation_hint("Unsupported binary operation `-` on `::std::i64` and `::std::string::String`"));
    // The tuple type alone is not enough; the words about the unsupported operation must be there
    // too.
    EXPECT_FALSE(tuple_operation_hint("on `::std::tuple::Tuple` and"));
}

TEST(ErrorHints, DisplayHintNamesDebugText) {
    for (const char* type : {"::std::vec::Vec", "::std::object::Object", "::std::tuple::Tuple"}) {
        const auto hint = display_hint(fmt::format("Missing protocol function `DISPLAY_FMT` for `{}`", type));
        ASSERT_TRUE(hint) << type;
        EXPECT_THAT(std::string(*hint), testing::HasSubstr("`{:?}`"));
    }
    // The type would qualify, but the missing protocol is not the display one.
    EXPECT_FALSE(display_hint("Missing protocol function `ADD` for `::std::vec::Vec`"));
}

TEST(ErrorHints, UnknownFieldAndTheNearestName) {
    // Writing and reading a field produce different wording, "to set on" and "on", and both must
    // yield the field and the type.
    const auto set = unknown_field("Field `when_click` not available to set on `Element`");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->field, "when_click");
    EXPECT_EQ(set->type, "Element");
    const auto get = unknown_field("Field `txt` not available on `Widget`");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->type, "Widget");
    EXPECT_FALSE(unknown_field("Missing field `x` on `Point`"));
    // The closing backtick is missing, so there is no field name to extract.
    EXPECT_FALSE(unknown_field("Field `x"));

    const std::vector<std::string> names{"text", "when_clicked", "when_submitted", "width", "x", "y"};
    const struct {
        const char* wrong;
        // Empty means no suggestion, either because nothing is near enough, as with "colour", or
        // because the name already exists, as with "text". For "z" both "x" and "y" are one letter
        // away, and the one listed first is chosen.
        std::optional<std::string> nearest;
    } cases[] = {
        {"when_click", "when_clicked"}, {"whenclicked", "when_clicked"}, {"txet", std::nullopt}, {"tex", "text"},
        {"z", "x"},                     {"colour", std::nullopt},       {"text", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_name(c.wrong, names), c.nearest) << c.wrong;
}

TEST(ErrorHints, TimeLimit) {
    // The word must stand in backticks as the engine writes it; the bare word does not count.
    EXPECT_TRUE(is_time_limit_error("Call was `limited` by its instruction budget"));
    EXPECT_FALSE(is_time_limit_error("limited"));
    EXPECT_FALSE(is_time_limit_error("Missing function"));
}

TEST(ErrorLocation, InstructionLocation) {
    rune::Sources sources;
    sources.add(rune::Source("main", "a\nb\nc\n", std::filesystem::path("mods/game/main.rn")));
    sources.add(rune::Source("edited", "x\ny"));
    EXPECT_EQ(instruction_location(0, 0, sources), (SourceLocation{std::filesystem::path("mods/game/main.rn"), 1}));
    EXPECT_EQ(instruction_location(0, 4, sources), (SourceLocation{std::filesystem::path("mods/game/main.rn"), 3}));
    // A source without a path still gives a line, with the path left empty.
    EXPECT_EQ(instruction_location(1, 2, sources), (SourceLocation{std::nullopt, 2}));
    // Only sources 0 and 1 exist, so index 2 has no location.
    EXPECT_FALSE(instruction_location(2, 0, sources));
}
