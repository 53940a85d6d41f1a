/*
 * Feeds raw error texts to describe_script_error and compares the whole reworded text, or its
 * start, end and length. The three arguments are the message, the path of the mod's main script
 * and whether the mod is a folder. Rune puts hashes in place of names, so the helpers below build
 * the same hashes from words, and the tests expect the words back after a search through the
 * script files. Most tests read fixed fixture scripts, whose file names and line numbers are part
 * of the expected texts; the last two write their own scripts into a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "engine/world/objects.h"
#include "rune/hash.h"
#include "rune/types.h"
#include "scripting/script_error.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using scripting::describe_script_error;

namespace {

// Editing a script below this folder can move a word to another line and so break the places
// written out in the tests.
const fs::path fixtures = fs::path(MORVIC_TEST_FIXTURES) / "scripting_errors";
const fs::path folder_main = fixtures / "hashes" / "mod.rn";

// The full replacement text, not a prefix. It has no file, line or seconds, because
// describe_script_error is given none of them.
constexpr std::string_view kBudgetText =
    "ran too long without finishing, so it was stopped. Is there a loop that never ends? Long work (a game AI's "
    "search, generating a level) should be spread over several frames.";

// Hash of the word alone, in the backticks that the rewording looks for. It differs from
// method_hash for the same word, since no type goes into it.
std::string name_hash(std::string_view word) { return fmt::format("`{}`", rune::hash_text(rune::hash_ident(word))); }

// The type's hash is mixed with the word's, so `jump` gives one value for Actor and another for
// Mesh. A word can therefore be matched only by trying it together with the right type.
std::string method_hash(rune::Hash type, std::string_view word) {
    return fmt::format("`{}`", rune::hash_text(rune::hash_instance_fn(type, rune::hash_ident(word))));
}

// `type` decides the hash and `type_name` just the visible text, so the two may disagree;
// EveryListedTypeIsTried uses that by passing "T".
std::string missing_method(rune::Hash type, std::string_view word, std::string_view type_name) {
    return fmt::format("Missing instance function {} for `{}`", method_hash(type, word), type_name);
}

// The ending expected after a resolved missing method. `places` is put in as given, so a caller
// with several places joins them with ", " itself.
std::string note(std::string_view places) {
    return fmt::format(
        " - method name found at {}. This method is unavailable for that type; check the script API in "
        "mods/README.md.",
        places);
}

// A function, not a constant: the type record is another file's static and may not be made yet.
rune::Hash actor() { return rune::hash_type("Actor"); }

}  // namespace

TEST(DescribeScriptError, BudgetWordingReplacesEverything) {
    // Guards the literal above, which is split over source lines where a space is easily lost.
    // ASSERT ends the test here, before four comparisons fail for the same reason.
    ASSERT_EQ(kBudgetText.size(), 172u);
    const std::string tuple = "Unsupported binary operation `-` on `::std::tuple::Tuple` and `::std::i64`";
    // The marker stands after different beginnings, and the last two messages would also match the
    // tuple and missing method rules. The result is the budget text alone, so this rule has to win
    // over both.
    for (const std::string& message : {std::string("Halted for unexpected reason `limited`"),
                                       std::string("at the end `limited`"),
                                       tuple + " `limited`",
                                       missing_method(actor(), "jump", "Actor") + " `limited`"}) {
        EXPECT_EQ(describe_script_error(message, folder_main, true), kBudgetText) << message;
    }
    // The marker is the word in backticks, not the word alone.
    EXPECT_EQ(describe_script_error("limited budget", folder_main, true), "limited budget");
}

TEST(DescribeScriptError, TupleOperationGetsTheHintAndKeepsItsHashes) {
    const std::string message =
        "Unsupported binary operation `-` on `::std::tuple::Tuple` and `::std::i64` " + method_hash(actor(), "jump");
    // enemies.rn holds `jump`, so this hash could be resolved. It stays as it is because the tuple
    // rule adds its hint to the untouched message.
    const std::string described = describe_script_error(message, folder_main, true);
    EXPECT_TRUE(described.starts_with(message + ". The left side is `()` (nothing) or a tuple.")) << described;
    EXPECT_TRUE(described.ends_with("or write `return` before the value.")) << described;
    // The 2 is the ". " between message and hint, and 256 is the hint's length in bytes. Together
    // with the checks of start and end this pins the hint without writing it out.
    EXPECT_EQ(described.size(), message.size() + 2 + 256);
}

// A slip in a field of the app's own types gets the field meant, on a line of its own.
TEST(DescribeScriptError, AWrongFieldNameNamesTheNearestField) {
    // `when_click` is two letters short of `when_clicked`, and `txt` lacks one letter of `text`.
    // The first message is about setting a field, the second about reading one, and both forms get
    // the suggestion.
    for (const auto& [message, meant] :
         {std::pair<std::string, std::string>{"Field `when_click` not available to set on `Element`", "when_clicked"},
          {"Field `txt` not available on `Widget`", "text"}}) {
        EXPECT_EQ(describe_script_error(message, folder_main, true), message + "\nDid you mean `" + meant + "`?");
    }
    // No suggestion without a close field or without a known type: `colour` resembles no field of
    // Element closely enough, and the near miss `when_click` does not help on a type that is not
    // known.
    for (const char* far : {"Field `colour` not available to set on `Element`",
                            "Field `when_click` not available to set on `NoSuchType`"})
        EXPECT_EQ(describe_script_error(far, folder_main, true), far);
}

TEST(DescribeScriptError, MessagesWithoutARuleComeBackUnchanged) {
    // Near misses of the hash form: `0x` has no digits, 0x1f has no backticks, and the last is
    // well formed but matches no word in the scripts.
    for (std::string_view message : {"Division by zero", "", "Panicked: `0x` is not a hash", "0x1f without backticks",
                                     "Missing instance function `0xdeadbeef` for `Actor`"}) {
        EXPECT_EQ(describe_script_error(message, folder_main, true), message);
    }
}

TEST(DescribeScriptError, MissingMethodNamesTheWordAndWhereItIsWritten) {
    const std::string message = missing_method(actor(), "jump", "Actor");
    EXPECT_EQ(describe_script_error(message, folder_main, true),
              "Missing instance function `jump` for `Actor`" + note("enemies.rn:3"));
    // The engine names the method itself: the note still says where the name is written.
    for (const bool folder : {true, false}) {
        // `hero` stands in the main script itself, so the place is the same whether or not the
        // rest of the folder is searched.
        EXPECT_EQ(describe_script_error("Missing instance function `hero` for `Actor`", folder_main, folder),
                  "Missing instance function `hero` for `Actor`" + note("mod.rn:3"));
    }
    // A name that is in no script has no place to give, so the note is left out as a whole.
    EXPECT_EQ(describe_script_error("Missing instance function `never_written` for `Actor`", folder_main, true),
              "Missing instance function `never_written` for `Actor`");
}

TEST(DescribeScriptError, EveryListedTypeIsTried) {
    const rune::Hash types[] = {
        actor(),
        rune::hash_type("Instances"),
        rune::hash_type("Mesh"),
        rune::hash_type("Texture"),
        rune::hash_type("Button"),
        rune::hash_type("Direction"),
        rune::hash_type("Sound"),
        rune::types::String.hash,
        rune::types::Vec.hash,
        rune::types::Object.hash,
    };
    for (rune::Hash type : types) {
        // The hash alone carries the type here. The label "T" fits none of the types, so a lookup
        // that went by the printed name would fail.
        EXPECT_EQ(describe_script_error(missing_method(type, "ponder", "T"), folder_main, true),
                  "Missing instance function `ponder` for `T`" + note("ai/search.rn:8"))
            << rune::hash_text(type);
    }
    // A type outside the list is not tried.
    const rune::Hash other = rune::types::HashMap.hash;
    // `ponder` is found for the types above, so this message stays unchanged because of the type
    // and not because of the word.
    EXPECT_EQ(describe_script_error(missing_method(other, "ponder", "T"), folder_main, true),
              missing_method(other, "ponder", "T"));
}

TEST(DescribeScriptError, WordsAreFoundAtTheirFirstPlaceInFileOrder) {
    struct Case {
        std::string word;
        std::string place;
    };
    const Case cases[] = {
        {"shared_name", "mod.rn:6"},  // also in enemies.rn, but the main script comes first
        {"hero", "mod.rn:3"},         // first line that holds it
        {"spawn_hero", "mod.rn:3"},   // underscores join a word
        {"größe", "mod.rn:5"},        // letters outside ASCII
        {"order_word", "a/z.rn:3"},   // folder `a` sorts before the file `a.rn`
        {"ponder", "ai/search.rn:8"},
    };
    for (const Case& c : cases) {
        // Places are relative to the main script's folder, with forward slashes, as in
        // `ai/search.rn:8`.
        EXPECT_EQ(describe_script_error(missing_method(actor(), c.word, "Actor"), folder_main, true),
                  fmt::format("Missing instance function `{}` for `Actor`", c.word) + note(c.place))
            << c.word;
    }
}

TEST(DescribeScriptError, HiddenAndNonScriptFilesAreNotSearched) {
    // `spawn` stays unresolved although `spawn_hero` resolves, since a word counts only as a
    // whole. A dot ends a word, so `hero.wave` is no candidate even though `hero` is.
    for (std::string_view word : {"hidden_word", "dot_word", "text_word", "upper_word", "hero.wave", "spawn"}) {
        const std::string message = missing_method(actor(), word, "Actor");
        EXPECT_EQ(describe_script_error(message, folder_main, true), message) << word;
    }
}

TEST(DescribeScriptError, ResolvedNamesWithoutAMissingMethodGetNoNote) {
    const std::string message = fmt::format("Missing function with hash {}", name_hash("order_word"));
    // The hash becomes a word here too, but the note belongs to missing instance functions and
    // must not follow other messages.
    EXPECT_EQ(describe_script_error(message, folder_main, true), "Missing function with hash `order_word`");
}

TEST(DescribeScriptError, OneWordReplacesEveryHashItMatches) {
    // Three hashes with two distinct values: the method hash stands twice, the plain name hash
    // once. All three become `jump`, while the note has two places, one for each distinct value,
    // even though both are enemies.rn:3.
    const std::string message = fmt::format("Missing instance function {} for `Actor`, not {} or {} again",
                                            method_hash(actor(), "jump"), name_hash("jump"), method_hash(actor(), "jump"));
    EXPECT_EQ(describe_script_error(message, folder_main, true),
              "Missing instance function `jump` for `Actor`, not `jump` or `jump` again" +
                  note("enemies.rn:3, enemies.rn:3"));
}

TEST(DescribeScriptError, SeveralWordsAreNotedInTheOrderFound) {
    // `ponder` comes first in the message but `hero` first in the note, because mod.rn is searched
    // before ai/search.rn.
    const std::string message = fmt::format("Missing instance function {} for `Actor` after {}",
                                            method_hash(actor(), "ponder"), name_hash("hero"));
    EXPECT_EQ(describe_script_error(message, folder_main, true),
              "Missing instance function `ponder` for `Actor` after `hero`" + note("mod.rn:3, ai/search.rn:8"));
}

TEST(DescribeScriptError, SingleFileModsSearchOnlyTheirScript) {
    const fs::path game = fixtures / "single" / "game.rn";
    const std::string beside = missing_method(actor(), "beside_word", "Actor");
    // The word is in beside.rn, next to game.rn. With the folder flag off that file must not be
    // read, since neighbours of a single-file mod are not part of it.
    EXPECT_EQ(describe_script_error(beside, game, false), beside);
    EXPECT_EQ(describe_script_error(missing_method(actor(), "solo_word", "Actor"), game, false),
              "Missing instance function `solo_word` for `Actor`" + note("game.rn:2"));
    // The same main script as a folder mod finds its neighbour too.
    EXPECT_EQ(describe_script_error(beside, game, true),
              "Missing instance function `beside_word` for `Actor`" + note("beside.rn:2"));
}

TEST(DescribeScriptError, UnreadableScriptsAreSkipped) {
    TempFolder mod;
    mod.write("mod.rn", "pub fn update() {}\n");
    // The bytes ff and fe cannot occur in UTF-8. The file is skipped as a whole, so even the plain
    // word after them is not found.
    mod.write("bad.rn", "pub fn f() { \xff\xfe broken_word }\n");
    mod.write("good.rn", "pub fn g() {\r\n    good_word()\r\n}");
    const std::string broken = missing_method(actor(), "broken_word", "Actor");
    EXPECT_EQ(describe_script_error(broken, mod / "mod.rn", true), broken);
    EXPECT_EQ(describe_script_error(missing_method(actor(), "good_word", "Actor"), mod / "mod.rn", true),
              "Missing instance function `good_word` for `Actor`" + note("good.rn:2"));

    // Without a readable main script the other scripts are still searched.
    EXPECT_EQ(describe_script_error(missing_method(actor(), "good_word", "Actor"), mod / "gone.rn", true),
              "Missing instance function `good_word` for `Actor`" + note("good.rn:2"));
    // Here the folder itself does not exist, so there is nothing to walk, and the message must
    // come back without an exception.
    EXPECT_EQ(describe_script_error(broken, mod / "nowhere" / "mod.rn", true), broken);
}

TEST(DescribeScriptError, FolderLinkedIntoItselfIsWalkedOnce) {
    TempFolder mod;
    mod.write("mod.rn", "pub fn update() {}\n");
    mod.write("deep/found.rn", "\nlooped_word\n");
    // deep/again leads back to the mod's root, so a walk that kept following it would go round in
    // a circle. The expected place is the direct path, not one through the link.
    fs::create_directory_symlink(mod.path(), mod / "deep" / "again");
    EXPECT_EQ(describe_script_error(missing_method(actor(), "looped_word", "Actor"), mod / "mod.rn", true),
              "Missing instance function `looped_word` for `Actor`" + note("deep/found.rn:2"));
}
