// Saved chats: the file's exact bytes, titles, ids, the "when" texts on a test clock, and what
// junk files and bad ids come to, through the functions and through the `ai` module.
#include "ai/chats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ai_env.h"
#include "engine/world/world.h"
#include "rune/value_helpers.h"
#include "script_host.h"
#include "sys/log.h"

namespace {

using ai::SavedMessage;
using testing::ElementsAre;

// Keeps the listing's order, so a test can check the sorting through the ids alone.
std::vector<std::string> ids_of(const std::vector<ai::ChatListEntry>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
}

// A cut at a line break or after 50 characters adds "...", even if nothing follows the break.
// Without a message of role "user" the title is "Chat".
TEST(SavedChats, TitlesTakeTheFirstLineOfTheFirstUserMessage) {
    // One text over the limit and one exactly on it: sixty a's are cut to fifty plus "...", while
    // fifty b's stay whole.
    const std::string sixty(60, 'a'), fifty(50, 'b');
    struct Case {
        std::vector<SavedMessage> messages;
        std::string title;
    };
    // Roles are matched by case, so "User" doesn't count. In the last case é takes two bytes in
    // UTF-8: 49 x's and one é are 50 characters but 51 bytes.
    const std::vector<Case> cases = {
        {{{"system", "rules"}, {"user", "first line\nsecond"}}, "first line..."},
        {{{"user", sixty}}, std::string(50, 'a') + "..."},
        {{{"user", fifty}}, fifty},
        {{{"user", "abc\n"}}, "abc..."},
        {{{"user", "abc\r\nmore"}}, "abc..."},
        {{{"user", ""}}, ""},
        {{{"user", "\ngoes on"}}, "..."},
        {{{"User", "no"}, {"assistant", "a"}}, "Chat"},
        {{}, "Chat"},
        {{{"user", std::string(49, 'x') + "éé"}}, std::string(49, 'x') + "é..."},  // characters, not bytes
    };
    for (const Case& c : cases) EXPECT_EQ(ai::chat_title(c.messages), c.title) << c.title;
}

// The cases sit on both sides of each step. Units are whole and rounded down: 3599 s is 59 min,
// 86399 s is 23 h, and 172800 s is 2 days.
TEST(SavedChats, WhenTextsByElapsedSeconds) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "just now"},    {59, "just now"},      {60, "1 min ago"},     {3599, "59 min ago"},
        {3600, "1 h ago"},  {86399, "23 h ago"},   {86400, "yesterday"},  {172799, "yesterday"},
        {172800, "2 days ago"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ai::when_text(seconds), text) << seconds;
}

// Pins the bytes on disk: non-ASCII text is written as it is, and an empty reasoning is left out.
// The title gets "..." because the message ends in a line break.
TEST(SavedChats, TheFileHoldsSortedKeysWithoutBlanks) {
    EXPECT_EQ(ai::chat_file_text({{"user", "héllo \"you\"\n", ""}, {"assistant", "ok", "because"}}, 1700000000),
              R"({"messages":[{"content":"héllo \"you\"\n","role":"user"},{"content":"ok","reasoning":"because","role":"assistant"}],)"
              R"("title":"héllo \"you\"...","updated":1700000000})");
}

// All steps share one saves folder and the listing counts what the earlier ones left, so another
// save here changes the numbers below.
TEST(SavedChats, SaveListLoadAndDelete) {
    TempFolder saves;
    const std::uint64_t ms = 1700000000123;
    // An empty id asks for a new one, which is the time in milliseconds as text.
    const std::string first = ai::save_chat(saves.path(), "", {{"user", "one"}}, ms);
    EXPECT_EQ(first, "1700000000123");
    // A second new chat in the same millisecond takes the next free number.
    EXPECT_EQ(ai::save_chat(saves.path(), "", {{"user", "two"}}, ms), "1700000000124");
    std::vector<std::string> new_ids;
    // A dot, slash, blank or non-ASCII letter makes an id unusable, and the chat is saved under a
    // new id instead. All four share the time 5000, so they count up from it.
    for (const char* bad : {"a.b", "../x", "a b", "ü"}) new_ids.push_back(ai::save_chat(saves.path(), bad, {{"user", "x"}}, 5000));
    EXPECT_THAT(new_ids, ElementsAre("5000", "5001", "5002", "5003"));
    EXPECT_EQ(ai::save_chat(saves.path(), "my-chat_1", {{"user", "kept"}}, ms + 5000), "my-chat_1");
    // Saving under a known id replaces the chat. The file keeps whole seconds: 1700000006123 ms
    // becomes 1700000006.
    EXPECT_EQ(ai::save_chat(saves.path(), "my-chat_1", {{"user", "replaced"}}, ms + 6000), "my-chat_1");
    EXPECT_EQ(saves.read("chats/my-chat_1.json"),
              R"({"messages":[{"content":"replaced","role":"user"}],"title":"replaced","updated":1700000006})");

    saves.write("chats/notes.txt", "{}");          // listed, though not a .json file
    saves.write("chats/junk.json", "not json");    // left out
    saves.write("chats/bad.json", "\xff{}");       // not UTF-8: left out
    // Valid JSON with the wrong type in each member: still listed, with the title "Chat" and the
    // time 0.
    saves.write("chats/odd.json", R"({"title":5,"updated":-3,"messages":{"a":1}})");
    std::filesystem::create_directories(saves / "chats/folder.json");
    const auto rows = ai::list_chats(saves.path());
    const std::vector<std::string> ids = ids_of(rows);
    // One my-chat_1, two from the first time, four from 5000 ms, then notes and odd.
    ASSERT_EQ(ids.size(), 9u);
    EXPECT_EQ(ids[0], "my-chat_1");
    // The list runs from newest to oldest by whole seconds. Both of these fall into second
    // 1700000000, so their order isn't fixed and each such group is compared unordered.
    EXPECT_THAT(std::vector(ids.begin() + 1, ids.begin() + 3), testing::UnorderedElementsAre("1700000000123", "1700000000124"));
    EXPECT_THAT(std::vector(ids.begin() + 3, ids.begin() + 7), testing::UnorderedElementsAre("5000", "5001", "5002", "5003"));
    EXPECT_THAT(std::vector(ids.begin() + 7, ids.end()), testing::UnorderedElementsAre("notes", "odd"));
    // The last row may be notes or odd; both fall back to the same title and time.
    EXPECT_EQ(rows[8].title, "Chat");
    EXPECT_EQ(rows[8].updated, 0u);

    EXPECT_EQ(ai::load_chat(saves.path(), "notes"), std::nullopt);  // no notes.json
    EXPECT_EQ(ai::load_chat(saves.path(), "junk"), std::nullopt);
    EXPECT_EQ(ai::load_chat(saves.path(), ""), std::nullopt);
    EXPECT_EQ(ai::load_chat(saves.path(), "a b"), std::nullopt);
    // The file can be read but its messages member is no list, so the result is an empty
    // conversation, not None.
    EXPECT_EQ(ai::load_chat(saves.path(), "odd")->size(), 0u);
    // The number 3 still counts as a message and becomes an empty one from "user". The second has
    // a role that isn't text, which also turns into "user", while its reasoning is kept.
    saves.write("chats/mixed.json", R"({"messages":[3,{"role":1,"content":"c","reasoning":"r","extra":2}]})");
    const auto mixed = ai::load_chat(saves.path(), "mixed");
    ASSERT_EQ(mixed->size(), 2u);
    EXPECT_EQ((*mixed)[0].role, "user");
    EXPECT_EQ((*mixed)[0].content, "");
    EXPECT_EQ((*mixed)[1].role, "user");
    EXPECT_EQ((*mixed)[1].reasoning, "r");

    // A file under contexts with the chat's id, which must go together with the chat.
    saves.write("contexts/my-chat_1.txt", "changed = a/mod.rn\n");
    saves.write("outside.json", "{}");
    // Ids that lead out of the chats folder, or that have no file, delete nothing: "../outside"
    // would otherwise reach outside.json.
    ai::delete_chat(saves.path(), "..");
    ai::delete_chat(saves.path(), "../outside");
    ai::delete_chat(saves.path(), "missing");
    EXPECT_TRUE(std::filesystem::exists(saves / "outside.json"));
    ai::delete_chat(saves.path(), "my-chat_1");
    EXPECT_FALSE(std::filesystem::exists(saves / "chats/my-chat_1.json"));
    EXPECT_FALSE(std::filesystem::exists(saves / "contexts/my-chat_1.txt"));
}

// The message texts imitate the members that follow them, or end in a backslash just before the
// closing quote. The listing must still tell the real title and time from such text.
TEST(SavedChats, TheListReadsTitleAndTimeFromTheFilesEnd) {
    TempFolder saves;
    // Texts that look like the members after the messages, and a conversation of megabytes.
    const std::vector<std::pair<std::string, std::string>> chats = {
        {"quoted", "she wrote ,\"title\":\"fake\",\"updated\":1} and left"},
        {"backslash", "ends in a backslash \\"},
        {"unicode", "héllo ✓ \u0001"},
        {"long", std::string(3'000'000, 'x') + ",\"title\":\"inner\"}"},
    };
    std::uint64_t seconds = 100;
    // The chats get the seconds 101 to 104, so newest first is the only possible order. The answer
    // also ends in a false title, close to the real one.
    for (const auto& [id, question] : chats)
        ai::save_chat(saves.path(), id, {{"user", question}, {"assistant", question + ",\"title\":\"x\"}"}}, ++seconds * 1000);
    const auto rows = ai::list_chats(saves.path());
    ASSERT_EQ(rows.size(), chats.size());
    for (std::size_t i = 0; i < chats.size(); ++i) {
        const auto& [id, question] = chats[chats.size() - 1 - i];  // newest first
        EXPECT_EQ(rows[i].id, id);
        EXPECT_EQ(rows[i].title, ai::chat_title({{"user", question}})) << id;
        // For i = 0 the chat is the last one saved, "long", and 100 + 4 - 0 gives its 104.
        EXPECT_EQ(rows[i].updated, 100 + chats.size() - i) << id;
    }
}

// Good chats among entries that cannot be read as chats: the listing passes over each bad one,
// wherever the folder's order puts it (several good ones, so that some fall after a bad one), and
// loading a bad one gives None without blocking.
TEST(SavedChats, UnreadableEntriesArePassedOverAndTheRestListed) {
    TempFolder saves;
    for (const auto& [id, seconds] : {std::pair{"older", 1000}, {"newer", 2000}, {"newest", 3000}})
        EXPECT_EQ(ai::save_chat(saves.path(), id, {{"user", std::string("chat ") + id}}, seconds * 1000ull), id);
    const auto chat = [&](std::string_view name) { return saves / "chats" / (std::string(name) + ".json"); };
    // In the second text the byte c3 opens a two-byte character that 28 can't complete, so it
    // isn't UTF-8.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"garbage", "\x01\x02 not json {"},
        {"not-utf8", "{\"title\":\"\xc3\x28\"}"},
        {"truncated", R"({"messages":[{"role":"user","content":"cut)"},
        {"empty", ""},
    };
    for (const auto& [name, text] : texts) saves.write("chats/" + name + ".json", text);
    // Opening a fifo for reading normally blocks until a writer comes, so a plain open would hang
    // the test here.
    ASSERT_EQ(::mkfifo(chat("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(saves / "nowhere.json", chat("dangling"));
    // A relative target is resolved from the link's own folder, so this link points to itself.
    std::filesystem::create_symlink("loop.json", chat("loop"));
    std::filesystem::create_directories(chat("folder") / "inner.json");

    const auto rows = ai::list_chats(saves.path());
    EXPECT_THAT(ids_of(rows), ElementsAre("newest", "newer", "older"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].title, "chat older");
    EXPECT_EQ(rows[2].updated, 1000u);
    for (const char* bad : {"garbage", "not-utf8", "truncated", "empty", "fifo", "dangling", "loop", "folder"})
        EXPECT_EQ(ai::load_chat(saves.path(), bad), std::nullopt) << bad;
}

// A plain file named chats stands where the folder is needed, so the write fails. The caller still
// gets the id, and the failure shows only in the log.
TEST(SavedChats, AFailedWriteIsLoggedAndStillGivesTheId) {
    TempFolder saves;
    saves.write("chats", "a file where the folder should be");
    EXPECT_EQ(ai::save_chat(saves.path(), "c1", {{"user", "x"}}, 1000), "c1");
    const auto lines = sys::recent_log_lines(sys::kRecentLogLines);
    ASSERT_FALSE(lines.empty());
    // Compares the last line only, since the log may hold earlier ones.
    EXPECT_EQ(lines.back().text, "couldn't save the chat: Not a directory");
}

// Takes a chat through saving, listing, loading and deleting in a single script call and returns
// every result as one text.
TEST(SavedChats, TheModuleRoundTripsAConversation) {
    AiEnvironment env;
    TempFolder mods;
    engine::world::World world;
    world.folders.mods = mods.path();
    world.folders.saves = env.saves();
    world.folders.running_parent = mods / "@morvic";
    ScriptHost script(
        "pub fn run() {\n"
        "    let id = ai::save_chat(\"\", [#{ role: \"user\", content: \"Hi there\" },\n"
        "                                #{ role: \"assistant\", content: \"Hello\", reasoning: \"greet\" }]);\n"
        "    let rows = ai::chats();\n"
        "    let messages = ai::load_chat(id).unwrap();\n"
        "    let out = [rows.len(), rows[0].title, rows[0].when, messages[0].reasoning, messages[1].reasoning,\n"
        "               ai::load_chat(\"missing\").is_none()];\n"
        "    ai::delete_chat(id);\n"
        "    out.push(ai::chats().len());\n"
        "    format!(\"{:?}\", out)\n"
        "}\n"
        "pub fn bad() { ai::save_chat(\"\", [#{ role: \"user\" }]) }\n");
    const auto result = script.call(world, "run");
    ASSERT_TRUE(result) << result.error();
    // In order: one row, its title and age, an empty reasoning for the user's message, the
    // assistant's reasoning, None for an unknown id, and no rows after the delete.
    EXPECT_EQ(*rune::read_text(*result), R"([1, "Hi there", "just now", "", "greet", true, 0])");
    const auto bad = script.call(world, "bad");
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error(), testing::HasSubstr("each message is #{ role, content }"));
    // The rejected save must leave nothing behind; the folder itself may remain from the first
    // call, but empty.
    EXPECT_FALSE(std::filesystem::exists(env.saves() / "chats") && !std::filesystem::is_empty(env.saves() / "chats"));
}

}  // namespace
