/*
 * Pins down how JSON text is read into records, numbers, strings and enums, mainly through the
 * exact message and position of each error. Small holder types get their field lists from
 * RecordTraits, so syntax and number rules can be tested with a single member; later tests use
 * protocol records such as LockedDependency, ModRelease and HoldView. Table inputs go through
 * error_of, which gives "(read)" on success, so accepted and refused inputs share one table. Where
 * the decoded content matters, a test calls from_json itself and looks at the value.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/dependencies.h"
#include "protocol/enums.h"
#include "protocol/release.h"
#include "protocol/revision.h"

using namespace protocol;

namespace {

// Folds both outcomes into one string: the reader's message on failure, "(read)" on success. The
// decoded value is dropped, so a "(read)" row proves only that the input was accepted.
template <typename T>
std::string error_of(std::string_view json) {
    auto value = from_json<T>(json);
    return value ? std::string("(read)") : value.error();
}

// With a one-letter member the value under test starts at column 6, after the five characters
// {"n":, which makes the expected columns easy to check. For example, -1 fills columns 6 and 7,
// and its range error is reported at column 7.
struct U32Holder {
    uint32_t n = 0;
};
struct I64Holder {
    int64_t n = 0;
};
struct StringHolder {
    std::string s;
};
// Holding a list of itself lets typed reading go as deep as the input does. The nesting test needs
// this, because skipped values don't count towards the limit.
struct Node {
    std::vector<Node> c;
};

}  // namespace

// These specializations stand outside the unnamed namespace because C++ wants them in a namespace
// that encloses protocol::json. They must also come before the first from_json call on their type.
template <>
struct protocol::json::RecordTraits<U32Holder> {
    static constexpr std::string_view name = "U32Holder";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("n", &U32Holder::n));
};
template <>
struct protocol::json::RecordTraits<I64Holder> {
    static constexpr std::string_view name = "I64Holder";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("n", &I64Holder::n));
};
template <>
struct protocol::json::RecordTraits<Node> {
    static constexpr std::string_view name = "Node";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(defaulted("c", &Node::c));
};
template <>
struct protocol::json::RecordTraits<StringHolder> {
    static constexpr std::string_view name = "StringHolder";
    // Many syntax cases put their odd value under the undeclared key x. Because unknown keys are
    // skipped here, a malformed value reports its own error, while a well-formed one gets as far
    // as the missing field `s`.
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("s", &StringHolder::s));
};

// Columns start at 1 and begin again after a line break. Input that stops short reports the last
// character read, which is why empty input gives column 0 and the nine characters {"s":"a", give
// column 9.
TEST(JsonSyntax, MessagesWithTheirPositions) {
    struct Case { const char* json; const char* error; };
    for (auto [json, error] : {
             Case{"", "EOF while parsing a value at line 1 column 0"},
             {"  \n ", "EOF while parsing a value at line 2 column 1"},
             {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
             {"{\"s\":\"a\"} \n", "(read)"},
             {"{\"s\" \"a\"}", "expected `:` at line 1 column 6"},
             {"{\"s\":\"a\" \"t\"}", "expected `,` or `}` at line 1 column 10"},
             {"{\"s\":\"a\",}", "trailing comma at line 1 column 10"},
             {"{\"s\":\"a\",", "EOF while parsing a value at line 1 column 9"},
             {"{\"s\":\"a\"", "EOF while parsing an object at line 1 column 8"},
             {"{1:2}", "key must be a string at line 1 column 2"},
             {"{\"s\":\"a", "EOF while parsing a string at line 1 column 7"},
             {"{\"s\":\"a\\q\"}", "invalid escape at line 1 column 9"},
             {"{\"s\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
             {"{\"s\":\"\\ud800\"}", "unexpected end of hex escape at line 1 column 13"},
             {"{\"s\":\"\\udc00\"}", "lone leading surrogate in hex escape at line 1 column 12"},
             {"{\"s\":\"\\ud800\\u0041\"}", "lone leading surrogate in hex escape at line 1 column 18"},
             {"{\"s\":\"\xff\"}", "invalid unicode code point at line 1 column 8"},
             {"{\"s\":nul}", "expected ident at line 1 column 9"},
             {"{\"s\":nu", "EOF while parsing a value at line 1 column 7"},
             {"{\"x\":[1,}", "expected value at line 1 column 9"},
             {"{\"x\":[1 2]}", "expected `,` or `]` at line 1 column 9"},
             {"{\"x\":[1,2", "EOF while parsing a list at line 1 column 9"},
             {"{\"x\":01}", "invalid number at line 1 column 7"},
             {"{\"x\":1.}", "invalid number at line 1 column 8"},
             {"{\"x\":-}", "invalid number at line 1 column 7"},
             {"{\"x\":1e+}", "invalid number at line 1 column 9"},
             {"{\"x\":tru}", "expected ident at line 1 column 9"},
             {"{\"x\":{\"a\" 1}}", "expected `:` at line 1 column 11"},
             {"{\"x\":\"\\ud800\"}", "missing field `s` at line 1 column 14"},
             {"{\"x\":1e400}", "missing field `s` at line 1 column 11"},
             {"{\"s\":\"\\u00e9\\ud83d\\ude00\\/\"}", "(read)"},
         })
        EXPECT_EQ(error_of<StringHolder>(json), error) << json;
    // 1e400 is beyond the largest double, about 1.8e308, so this fails as a number before its type
    // is compared with u32.
    EXPECT_EQ(error_of<U32Holder>("{\"n\":1e400}"), "number out of range at line 1 column 10");
    EXPECT_EQ(error_of<U32Holder>("\n{\n\"n\": true}"), "invalid type: boolean `true`, expected u32 at line 3 column 9");
    // Text input carries no UTF-8 check of its own.
    EXPECT_TRUE(from_json_text<StringHolder>("{\"s\":\"\xff\"}").has_value());
    // Only whitespace may follow a complete value. Here the first object ends at column 2, the
    // space is passed over and the second brace is refused at column 4.
    EXPECT_EQ(error_of<DependencyManifest>("{} {}"), "trailing characters at line 1 column 4");
    EXPECT_EQ(error_of<DependencyManifest>("[]x"), "trailing characters at line 1 column 3");
}

TEST(JsonSyntax, DecodesEscapesAndMatchesEscapedKeys) {
    auto value = from_json<StringHolder>("{\"\\u0073\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"}");
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->s, "\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
}

// The written form decides the kind of number before its range is checked. A fraction, an exponent
// or a negative zero makes it floating point, and so does an integer too large for 64 bits.
// Floating point is never turned into u32, even when it is whole, as with 1.0 or 1e3.
TEST(JsonNumbers, RangesAndForms) {
    struct Case { const char* json; const char* error; };
    for (auto [json, error] : {
             // Scalars are reported at their last character: the ten digits of 4294967296 fill
             // columns 6 to 15. A sequence is refused before its bracket is consumed, so [5] gives
             // column 5.
             Case{"{\"n\":4294967295}", "(read)"},
             {"{\"n\":0}", "(read)"},
             {"{\"n\":4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
             {"{\"n\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
             {"{\"n\":1.0}", "invalid type: floating point `1.0`, expected u32 at line 1 column 8"},
             {"{\"n\":1e3}", "invalid type: floating point `1000.0`, expected u32 at line 1 column 8"},
             {"{\"n\":1.5e-7}", "invalid type: floating point `1.5e-7`, expected u32 at line 1 column 11"},
             {"{\"n\":-0}", "invalid type: floating point `-0.0`, expected u32 at line 1 column 7"},
             {"{\"n\":18446744073709551616}",
              "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 25"},
             {"{\"n\":\"5\"}", "invalid type: string \"5\", expected u32 at line 1 column 8"},
             {"{\"n\":null}", "invalid type: null, expected u32 at line 1 column 9"},
             {"{\"n\":[5]}", "invalid type: sequence, expected u32 at line 1 column 5"},
         })
        EXPECT_EQ(error_of<U32Holder>(json), error) << json;
    // The two limits fail differently. 9223372036854775808 still fits an unsigned 64-bit integer,
    // so it is an integer out of range for i64. One below the i64 minimum fits no 64-bit integer,
    // so it has already become floating point and is a type error.
    for (auto [json, error] : {
             Case{"{\"n\":-9223372036854775808}", "(read)"},
             {"{\"n\":9223372036854775807}", "(read)"},
             {"{\"n\":9223372036854775808}", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 24"},
             {"{\"n\":-9223372036854775809}",
              "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 25"},
         })
        EXPECT_EQ(error_of<I64Holder>(json), error) << json;
    // The table shows only that the extremes are accepted; these two lines show that they arrive
    // exact. The minimum's magnitude doesn't fit int64_t, so it can't be read as a positive
    // int64_t and then negated.
    EXPECT_EQ(from_json<I64Holder>("{\"n\":-9223372036854775808}")->n, INT64_MIN);
    // A detour through double would round this value up to 2^64.
    EXPECT_EQ(from_json<std::vector<uint64_t>>("[18446744073709551615,0]")->front(), UINT64_MAX);
}

// A record may be an object, matched by key, or an array, matched by position in the declared
// order. Missing keys are noticed only at the closing brace, and the first one in declared order
// is named. A repeated key is refused as soon as it is read, before its value.
TEST(JsonRecords, ObjectAndArrayFormsAndFieldKinds) {
    struct Case { const char* json; const char* error; };
    for (auto [json, error] : {
             // An array that is too short is reported at its closing bracket. One that is too long
             // is reported at the first extra character: four three-character strings, the opening
             // bracket and four commas fill 17 columns, so the fifth element starts at 18.
             Case{"{}", "missing field `version` at line 1 column 2"},
             {"{\"version\":\"1\",\"project\":\"p\",\"release\":\"r\"}", "missing field `hash` at line 1 column 43"},
             {"[\"a\",\"b\",\"c\"]", "invalid length 3, expected struct LockedDependency with 4 elements at line 1 column 13"},
             {"[\"a\",\"b\",\"c\",\"d\",\"e\"]", "trailing characters at line 1 column 18"},
             {"[\"a\",\"b\",\"c\",\"d\",]", "trailing comma at line 1 column 18"},
             {"[\"a\",\"b\",\"c\",\"d\"]", "(read)"},
             {"{\"version\":\"1\",\"version\":\"1\"}", "duplicate field `version` at line 1 column 24"},
             {"{\"version\":\"1\",\"project\":\"p\",\"release\":\"r\",\"hash\":\"h\",\"extra\":{\"a\":[1,{\"b\":null}]}}",
              "(read)"},
             {"null", "invalid type: null, expected struct LockedDependency at line 1 column 4"},
             {"\"x\"", "invalid type: string \"x\", expected struct LockedDependency at line 1 column 3"},
             {"{\"version\":1}", "invalid type: integer `1`, expected a string at line 1 column 12"},
         })
        EXPECT_EQ(error_of<LockedDependency>(json), error) << json;

    // Optional with default, optional, defaulted: ModRelease and HoldView.
    const std::string base = R"("visibility":"public","active":true,"attribution":["r","@a/b","1.0.0","h"],)"
                             R"("publisher":{"id":"1","username":"u"},"permissions":[],"published":false)";
    // The base text holds the required keys without braces, so each case below can append one more
    // key.
    auto release = from_json<ModRelease>("{" + base + "}");
    ASSERT_TRUE(release) << release.error();
    EXPECT_FALSE(release->project_id || release->license || release->tags || release->hold || release->client_version);
    EXPECT_EQ(release->recommendations, 0u);
    // Null and absence are the same for an optional member such as tags. The next check shows that
    // in_review, a boolean with a default, may be left out but may not be null.
    EXPECT_EQ(error_of<ModRelease>("{" + base + ",\"tags\":null}"), "(read)");
    EXPECT_EQ(error_of<ModRelease>("{" + base + ",\"in_review\":null}"),
              "invalid type: null, expected a boolean at line 1 column 165");
    EXPECT_EQ(error_of<ModRelease>(R"({"visibility":"public","active":true,"attribution":["r","m","v","h"],)"
                                   R"("publisher":["1","u"],"permissions":[]})"),
              "missing field `published` at line 1 column 108");
    // This string holds six elements and no closing bracket. The first use adds true as the
    // seventh, which is enough: the other 17 of the 24 may be left off the end. Closing it after
    // six gives the length error.
    const std::string seven = R"([null,"draft",true,["r","m","v","h"],["1","u"],["rooms:play"])";
    auto from_array = from_json<ModRelease>(seven + ",true]");
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(from_array->visibility, Visibility::Draft);
    EXPECT_EQ(error_of<ModRelease>(seven + "]"),
              "invalid length 6, expected struct ModRelease with 24 elements at line 1 column 62");
    EXPECT_EQ(error_of<ModRelease>(seven + ",null]"), "invalid type: null, expected a boolean at line 1 column 66");
    // The map starts at column 2 but is refused before its brace is consumed, hence column 1.
    EXPECT_EQ(error_of<ModRelease>(R"([{"a":1},"public"])"), "invalid type: map, expected a string at line 1 column 1");

    for (auto [json, error] : {
             // The length in the message is the position of the first missing element that has no
             // default, not the number of elements given. With four elements, note and held_by at
             // indexes 4 and 5 are filled by default, then held_at at index 6 is missing, so the
             // message says 6. With three, reason at index 3 is missing and it says 3.
             Case{R"(["h","release","t","other"])", "invalid length 6, expected struct HoldView with 7 elements at line 1 column 27"},
             {R"(["h","release","t","other",null,null])", "invalid length 6, expected struct HoldView with 7 elements at line 1 column 37"},
             {R"(["h","release","t"])", "invalid length 3, expected struct HoldView with 7 elements at line 1 column 19"},
             {R"({"id":"h","scope":"release","target":"t","reason":"other","held_at":5})", "(read)"},
             {R"({"note":null,"note":null})", "duplicate field `note` at line 1 column 19"},
         })
        EXPECT_EQ(error_of<HoldView>(json), error) << json;
    EXPECT_EQ(error_of<HoldView>(R"(["h","release","t","other",null,null])"),
              "invalid length 6, expected struct HoldView with 7 elements at line 1 column 37");

    EXPECT_EQ(error_of<Account>("{}"), "missing field `id` at line 1 column 2");
}

TEST(JsonRecords, UndeclaredKeysAreSkippedOrRefusedPerRecord) {
    // Records that refuse unknown keys stop at the key itself, here at its closing quote in column
    // 48. The PackageFile case shows that this comes before the check for missing fields, as data
    // is absent there too.
    EXPECT_EQ(error_of<PackageAsset>(R"({"path":"assets/a","sha256":"x","size":1,"mtime":2})"),
              "unknown field `mtime`, expected one of `path`, `sha256`, `size`, `url` at line 1 column 48");
    EXPECT_EQ(error_of<PackageFile>(R"({"path":"a","size":1})"),
              "unknown field `size`, expected `path` or `data` at line 1 column 18");
    // The url may be left off the end of the array and is then empty. An explicit null for it is
    // still refused below.
    auto asset = from_json<PackageAsset>(R"(["assets/a","x",3])");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->url, "");
    EXPECT_EQ(error_of<PackageAsset>(R"({"path":"a","sha256":"x","size":1,"url":null})"),
              "invalid type: null, expected a string at line 1 column 44");
    EXPECT_EQ(error_of<ContentTags>(R"({"violence":"none","x":1})"),
              "unknown field `x`, expected one of `violence`, `fear`, `competitive`, `mild_language`, "
              "`simulated_gambling` at line 1 column 22");

    // An undeclared value nested far past the depth limit is skipped without recursion.
    std::string deep = std::string(500, '[') + "{\"k\":\"\\ud800\"}" + std::string(500, ']');
    // The required members come after the skipped value, so reading the hash correctly shows that
    // skipping stopped at exactly the right bracket.
    auto locked = from_json<LockedDependency>(R"({"x":)" + deep + R"(,"version":"1","project":"p","release":"r","hash":"h"})");
    ASSERT_TRUE(locked) << locked.error();
    EXPECT_EQ(locked->hash, "h");
    // At this depth a function calling itself once per level would be likely to exhaust the call
    // stack.
    std::string very_deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(from_json<Account>(R"({"id":"1","username":"u","junk":)" + very_deep + "}"));
    // A skipped value has its own messages: a comma before the closing bracket gives "expected
    // value" here, where a declared list or record says "trailing comma".
    EXPECT_EQ(error_of<Account>(R"({"id":"1","username":"u","junk":[1,]})"), "expected value at line 1 column 36");
    EXPECT_EQ(error_of<Account>(R"({"id":"1","username":"u","junk":{"a":1,}})"),
              "key must be a string at line 1 column 40");
    EXPECT_EQ(error_of<Account>(R"({"id":"1","username":"u","junk":[)"), "EOF while parsing a list at line 1 column 33");
}

TEST(JsonRecords, NestingLimit) {
    // Every '[' opens a list or a record in array form: one level each.
    auto nested = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // Lists and nodes alternate, starting with the outer list, so level 127 is an empty list and
    // is accepted. The 128th bracket would open a node and is refused at its own column.
    EXPECT_TRUE(from_json<std::vector<Node>>(nested(127)));
    EXPECT_EQ(error_of<std::vector<Node>>(nested(128)), "recursion limit exceeded at line 1 column 128");
    // Objects count as well: list, record object, then the list of its member.
    EXPECT_TRUE(from_json<std::vector<Node>>("[{\"c\":" + nested(125) + "}]"));
    // The outer list and the object use two levels, so 126 more make 128. The prefix [{"c": is six
    // characters long, which puts the refused bracket at column 6 + 126 = 132.
    EXPECT_EQ(error_of<std::vector<Node>>("[{\"c\":" + nested(126) + "}]"),
              "recursion limit exceeded at line 1 column 132");
}

// An enum value is its name as a string, or an object with that name as the single key and null as
// the value. Names must match exactly, including case and spaces. Anything that starts with
// neither a quote nor a brace gives "expected value" instead of a type error.
TEST(JsonEnums, NameAndObjectForms) {
    struct Case { const char* json; const char* error; };
    for (auto [json, error] : {
             Case{"\"groups\"", "(read)"},
             {"{\"public\":null}", "(read)"},
             {"{ \"public\" : null }", "(read)"},
             {"\"Groups\"", "unknown variant `Groups`, expected one of `public`, `draft`, `groups` at line 1 column 8"},
             {"\" groups\"", "unknown variant ` groups`, expected one of `public`, `draft`, `groups` at line 1 column 9"},
             {"\"\"", "unknown variant ``, expected one of `public`, `draft`, `groups` at line 1 column 2"},
             {"{\"public\":{}}", "invalid type: map, expected unit at line 1 column 10"},
             {"{\"public\":1}", "invalid type: integer `1`, expected unit at line 1 column 11"},
             {"{\"public\":nil}", "expected ident at line 1 column 12"},
             {"{\"public\":null,\"draft\":null}", "expected value at line 1 column 14"},
             {"{}", "expected value at line 1 column 2"},
             {"{1:null}", "key must be a string at line 1 column 2"},
             {"{\"public\" null}", "expected `:` at line 1 column 11"},
             {"{\"public\":null", "EOF while parsing an object at line 1 column 14"},
             {"0", "expected value at line 1 column 1"},
             {"null", "expected value at line 1 column 1"},
             {"[\"public\"]", "expected value at line 1 column 1"},
         })
        EXPECT_EQ(error_of<Visibility>(json), error) << json;
    EXPECT_EQ(from_json<Visibility>("\"gr\\u006fups\""), Visibility::Groups);
    EXPECT_EQ(error_of<GroupRole>("\"owner\""), "unknown variant `owner`, expected `member` or `leader` at line 1 column 7");
    // This lookup sees only the name and not the input, so its message carries no position.
    EXPECT_EQ(variant_index<ReportReason>("x").error(),
              "unknown variant `x`, expected one of `not_allowed`, `contact_or_links`, `bullying`, `wrong_tags`, "
              "`copied`, `cheating`, `other`");
    // Null is no way to leave out an enum member; it is refused at its first character, column 19.
    EXPECT_EQ(error_of<HoldView>(R"({"id":"h","scope":null})"), "expected value at line 1 column 19");
}
