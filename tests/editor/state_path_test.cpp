// Paths into a mod's state: their text, parsing, lookup, changes in place, and the memory of
// each row's last short text.
#include <gtest/gtest.h>

#include <cstdint>

#include "editor/state_path.h"
#include "rune/value_helpers.h"
#include "rune/value_view.h"

namespace sp = editor::state_panel;

namespace {

// #{ player: #{ pos: [1, 2, 3] }, pair: (1, 2), count: 5 }
rune::Value fixture_state() {
    using rune::Value;
    // Holds one object, one list, one tuple and one plain number, so each kind of step can succeed
    // or meet the wrong kind of value. Every call builds new values, so a change in one case
    // cannot show up in the next.
    return rune::make_object({
        {"player", rune::make_object({{"pos", rune::make_vec({Value::i64(1), Value::i64(2), Value::i64(3)})}})},
        {"pair", rune::make_tuple({Value::i64(1), Value::i64(2)})},
        {"count", Value::i64(5)},
    });
}

// Keeps two failures apart: "unparsed" for a text that is no path, "nothing" for a path that leads
// nowhere in this state.
std::string at(const rune::Value& state, std::string_view path) {
    const auto parsed = sp::parse_path(path);
    if (!parsed) return "unparsed";
    const auto found = sp::lookup_path(state, *parsed);
    return found ? rune::value_label(*found) : "nothing";
}

}  // namespace

TEST(StatePath, ParsesAndWritesPathTexts) {
    struct Case {
        const char* text;
        std::optional<sp::StatePath> path;
        const char* written;  // path_text of the result, when it differs from the text
    };
    using K = sp::Key;
    using I = sp::Index;
    // "my" alone is the empty path, the state itself. An index may go up to UINT64_MAX,
    // 18446744073709551615, and one more is refused instead of wrapping round to 0. The closing
    // bracket may be missing only at the very end and after at least one digit, so "my[3" parses
    // and "my.a[" does not. After a bracket, the text must end or go on with another step, which
    // rules out "my[2]x".
    const Case cases[] = {
        {"my", sp::StatePath{}, nullptr},
        {"my.player.pos[2]", sp::StatePath{K("player"), K("pos"), I{2}}, nullptr},
        {"my[0][1]", sp::StatePath{I{0}, I{1}}, nullptr},
        {"my[+7]", sp::StatePath{I{7}}, "my[7]"},
        {"my[3", sp::StatePath{I{3}}, "my[3]"},  // a missing last bracket is accepted
        {"my[18446744073709551615]", sp::StatePath{I{UINT64_MAX}}, nullptr},
        {"my.a b", sp::StatePath{K("a b")}, nullptr},
        {"my[18446744073709551616]", std::nullopt, nullptr},
        {"my[]", std::nullopt, nullptr},
        {"my[+]", std::nullopt, nullptr},
        {"my[-1]", std::nullopt, nullptr},
        {"my[1x]", std::nullopt, nullptr},
        {"my[2", sp::StatePath{I{2}}, "my[2]"},
        {"my[2]x", std::nullopt, nullptr},
        {"my.", std::nullopt, nullptr},
        {"my..a", std::nullopt, nullptr},
        {"my.a[", std::nullopt, nullptr},
        {"myx", std::nullopt, nullptr},
        {"state.a", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {" my", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<sp::StatePath> parsed = sp::parse_path(c.text);
        EXPECT_EQ(parsed, c.path) << c.text;
        if (parsed) {
            // Writing gives the plain form, so "my[+7]" comes back as "my[7]", while texts already
            // in that form must survive the round trip unchanged.
            EXPECT_EQ(sp::path_text(*parsed), c.written ? c.written : c.text) << c.text;
        }
    }
}

TEST(StatePath, LooksUpItemsOfObjectsListsAndTuples) {
    const rune::Value state = fixture_state();
    EXPECT_EQ(at(state, "my"), "{3 fields}");
    EXPECT_EQ(at(state, "my.player.pos[2]"), "3");
    EXPECT_EQ(at(state, "my.pair[1]"), "2");
    EXPECT_EQ(at(state, "my.player.pos[3]"), "nothing");
    // Asking a list for a field, or below a number for an item, finds nothing. Lookup reports no
    // error here, unlike replacing at the same paths.
    EXPECT_EQ(at(state, "my.player.pos.x"), "nothing");
    EXPECT_EQ(at(state, "my.count[0]"), "nothing");
    EXPECT_EQ(at(state, "my.nobody"), "nothing");
    // A field name holding a point reads back as a different path.
    const rune::Value dotted = rune::make_object({{"a.b", rune::Value::i64(1)}});
    // The text splits into the keys a and b, and the object has no field a.
    EXPECT_EQ(at(dotted, "my.a.b"), "nothing");
}

TEST(StatePath, ReplacesInPlaceOrSaysWhyNot) {
    struct Case {
        const char* path;
        const char* error;  // nullptr: the change is made
        const char* after;  // the item's short text afterwards, when the path still leads somewhere
    };
    // Everything up to the last step must exist already. The last step may add a field to an
    // object, but lists and tuples keep their length, so an index past the end is refused. If the
    // last step does not suit the value it is applied to, the script runtime's own type error
    // comes back.
    const Case cases[] = {
        {"my", "can't replace the whole state", "{3 fields}"},
        {"my.player.pos[2]", nullptr, "9"},
        {"my.player.pos[3]", "that item is gone", "nothing"},
        {"my.player.lives", nullptr, "9"},  // a missing field is added
        {"my.pair[0]", nullptr, "9"},
        {"my.pair[2]", "that item is gone", "nothing"},
        {"my.nobody.x", "that's gone", nullptr},
        {"my.player.pos[7].x", "that's gone", nullptr},
        {"my.player.pos.x", "Expected type `::std::object::Object` but found `::std::vec::Vec`", "nothing"},
        {"my.count[0]", "Expected type `::std::vec::Vec` but found `::std::i64`", "nothing"},
    };
    for (const Case& c : cases) {
        const rune::Value state = fixture_state();
        // A second handle to the same object. The change is made through state and read through
        // this one, which shows that it happened in place and not on a copy.
        const rune::Value shared = state;  // the mod's own handle
        const base::Status done = sp::replace_value(state, *sp::parse_path(c.path), rune::Value::i64(9));
        if (c.error) {
            ASSERT_FALSE(done) << c.path;
            EXPECT_EQ(done.error(), c.error) << c.path;
        } else {
            // The streamed part runs only when the check fails, so error() is not called on a
            // success.
            EXPECT_TRUE(done) << c.path << ": " << done.error();
        }
        // Also checked after a refusal: the value must be as it was, and no item may have been
        // added.
        if (c.after) {
            EXPECT_EQ(at(shared, c.path), c.after) << c.path;
        }
    }
}

TEST(StatePath, RefusesAValueAScriptIsUsing) {
    const rune::Value state = fixture_state();
    const rune::Value pos = *sp::lookup_path(state, *sp::parse_path("my.player.pos"));
    // Marks the list as held exclusively, as it would be while a script is working on it. pos
    // shares the list with state, so the replacement below runs into the mark.
    pos.heap()->access = rune::Heap::kExclusive;
    const base::Status done = sp::replace_value(state, *sp::parse_path("my.player.pos[0]"), rune::Value::i64(9));
    // Lifted before the assertions, because ASSERT_FALSE can leave the test early and the lookup
    // at the end has to read the list again.
    pos.heap()->access = 0;
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Cannot write, value has snapshot -X000000 and is not available for writing");
    EXPECT_EQ(at(state, "my.player.pos[0]"), "1");
}

TEST(StatePath, RecentlyChangedForNineTenthsOfASecond) {
    using namespace std::chrono_literals;
    sp::RecentTexts recent;
    // Times are passed in rather than read from a clock, so the test covers several seconds
    // without waiting.
    const sp::Clock::time_point t0{};
    EXPECT_FALSE(sp::recently_changed(recent, "row", "1", t0));  // first seen: not highlighted
    EXPECT_FALSE(sp::recently_changed(recent, "row", "1", t0 + 5s));
    // The text differs from the remembered "1", so the 900 ms start here. Asking again with the
    // same text does not restart them: at 899 ms the row is still highlighted, at 900 ms no
    // longer.
    EXPECT_TRUE(sp::recently_changed(recent, "row", "2", t0 + 10s));
    EXPECT_TRUE(sp::recently_changed(recent, "row", "2", t0 + 10s + 899ms));
    EXPECT_FALSE(sp::recently_changed(recent, "row", "2", t0 + 10s + 900ms));
    // Rows are remembered by id, so a text known from one row is still a first sight in another.
    EXPECT_FALSE(sp::recently_changed(recent, "other", "2", t0 + 10s));
}
