/*
 * Writes morvic.md texts into temporary folders and compares what read_experience_info makes of
 * them. Most tests go through read_text, which puts one text under one experience name; the name
 * matters because it supplies the default title, the image's folder and the namespace for mods.
 * The cases move from the fences to single lines and then to the rules of each field. The last
 * ones cover files that can't be read, names that lead out of the mods folder, and the two text
 * helpers.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "scripting/experiences.h"
#include "temp_folder.h"

using scripting::ExperienceInfo;

namespace {

// Reads `text` as the morvic.md of experience `name`.
ExperienceInfo read_text(std::string_view text, std::string_view name = "racer") {
    // The folder goes away on return, so the result has to stand without the file.
    TempFolder mods;
    mods.write(std::string(name) + "/morvic.md", text);
    auto info = scripting::read_experience_info(mods.path(), name);
    // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions returning void.
    // After a failure the caller goes on with an empty info.
    EXPECT_TRUE(info) << text;
    return info.value_or(ExperienceInfo{});
}

}  // namespace

TEST(ExperienceFile, ReadsEveryField) {
    const ExperienceInfo info = read_text(
        "---\n"
        "title: Space Race\n"
        "version: 1.2.beta\n"
        "client_version: >=0.4\n"
        "description: Fly fast.\n"
        "image: cover.png\n"
        "order: -3\n"
        "mods: tools, @morvic/guide\n"
        "permissions: rooms:read, rooms:host\n"
        "---\n"
        "\n  # Racing\n\nMore text.  \n",
        "@arcade/racer");
    // In order: name, title, version, client version, description, details, image, mods,
    // permissions and order. The image path starts at the mods folder, the plain name "tools"
    // takes on the experience's namespace, and the details lose the blanks around them but keep
    // the empty line inside.
    const ExperienceInfo expected{"@arcade/racer", "Space Race", "1.2.beta", ">=0.4", "Fly fast.", "# Racing\n\nMore text.",
                                  "@arcade/racer/cover.png", {"@arcade/tools", "@morvic/guide"},
                                  {protocol::Scope::RoomsRead, protocol::Scope::RoomsHost}, -3};
    EXPECT_EQ(info, expected);
}

TEST(ExperienceFile, CrLfReadsLikeLf) {
    const std::string lf = "---\ntitle: A\nmods: x, y\ndescription: 'd'\n---\nline one\nline two\n\nrest\n";
    std::string crlf;
    // Turns each line end into CR LF and leaves the rest alone, so any difference in the result
    // comes from the line ends.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(read_text(crlf), read_text(lf));
    EXPECT_EQ(read_text(crlf).details, "line one\nline two\n\nrest");
}

TEST(ExperienceFile, FrontMatterFences) {
    struct Case {
        const char* text;
        const char* title;
        const char* details;
    };
    // The title "racer" is the folder's name, a sign that no title was read. In "---\n---\n" the
    // newline before the second fence is byte 3, so a search from byte 4 misses it; with an empty
    // line between, it is byte 4 and is found. The opening fence must be exactly "---" at the very
    // start, so a leading space, newline or byte order mark makes everything body text. The
    // closing one is looser: further dashes are dropped, and other text after it begins the body.
    const Case cases[] = {
        // Two adjacent fences are not an empty front matter: the close is searched from byte 4.
        {"---\n---\nbody", "racer", "---\n---\nbody"},
        {"---\n\n---\nbody", "racer", "body"},
        {"---\ntitle: A\n-----\nBody\n", "A", "Body"},
        {"---\ntitle: A\n---extra\nBody", "A", "extra\nBody"},
        {"---\ntitle: A\nno closing fence", "racer", "---\ntitle: A\nno closing fence"},
        {"\xEF\xBB\xBF---\ntitle: A\n---\nB", "racer", "\xEF\xBB\xBF---\ntitle: A\n---\nB"},
        {"\n---\ntitle: A\n---\nB", "racer", "---\ntitle: A\n---\nB"},
        {" ---\ntitle: A\n---\nB", "racer", "---\ntitle: A\n---\nB"},
        {"----\ntitle: A\n---\nB", "racer", "----\ntitle: A\n---\nB"},
        {"---", "racer", "---"},
        {"---\n", "racer", "---"},
        {"", "racer", ""},
    };
    for (const Case& c : cases) {
        const ExperienceInfo info = read_text(c.text);
        EXPECT_EQ(info.title, c.title) << c.text;
        EXPECT_EQ(info.details, c.details) << c.text;
    }
}

TEST(ExperienceFile, FrontMatterLines) {
    struct Case {
        const char* line;
        const char* title;
    };
    // Keys ignore case and surrounding blanks, and the value starts after the first colon, so "a:
    // b" stays whole. Quotes come off only as a matching pair, and '' gives an empty title, not
    // the default. Lines without a colon and comments are skipped, and the last of two titles
    // wins.
    const Case cases[] = {
        {"Title: 'Space Race'", "Space Race"},
        {"  TITLE  :   \"Space Race\"  ", "Space Race"},
        {"title: 'Space Race\"", "'Space Race\""},
        {"title: '", "'"},
        {"title: ''", ""},
        {"title: a: b", "a: b"},
        {"title Space Race", "racer"},
        {"# title: commented", "racer"},
        {"- title", "racer"},
        {"title: first\ntitle: last", "last"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_text(fmt::format("---\n{}\n---\n", c.line)).title, c.title) << c.line;
}

TEST(ExperienceFile, OrderValues) {
    // Anything but one whole number that fits an int64 gives the default of 100: fractions, a lone
    // or doubled sign, trailing characters, or one past the largest value. Quotes are removed
    // before the number is read, so '4' is 4.
    const std::pair<const char*, int64_t> cases[] = {
        {"-3", -3}, {"+7", 7}, {"0", 0}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"2.5", 100}, {"+", 100}, {"-", 100}, {"", 100}, {"+-3", 100}, {"--3", 100}, {"3x", 100},
        {"9223372036854775808", 100}, {"1 2", 100}, {"'4'", 4},
    };
    for (const auto& [value, order] : cases)
        EXPECT_EQ(read_text(fmt::format("---\norder: {}\n---\n", value)).order, order) << value;
}

TEST(ExperienceFile, ModsAreQualifiedInNamespaces) {
    const char* text = "---\nmods: tools, , @morvic/guide,*mine ,*\n---\n";
    // Empty items between commas are dropped. Names that already start with "@" and items starting
    // with "*" are kept as they are, so only "tools" gets the namespace.
    EXPECT_EQ(read_text(text, "@arcade/racer").mods,
              (std::vector<std::string>{"@arcade/tools", "@morvic/guide", "*mine", "*"}));
    EXPECT_EQ(read_text(text, "racer").mods, (std::vector<std::string>{"tools", "@morvic/guide", "*mine", "*"}));
    // Brackets and dash lists are not list syntax.
    EXPECT_EQ(read_text("---\nmods: [a, b]\n- c\n---\n").mods, (std::vector<std::string>{"[a", "b]"}));
    EXPECT_TRUE(read_text("---\nmods:\n---\n").mods.empty());
}

TEST(ExperienceFile, PermissionsKeepOrderAndRepeats) {
    using protocol::Scope;
    // Of the four items, "rooms:fly" is unknown and "Rooms:Read" has the wrong case. Both are
    // skipped without failing the file, and the repeated scope stays in twice.
    EXPECT_EQ(read_text("---\npermissions: rooms:play, rooms:fly, Rooms:Read, rooms:play\n---\n").permissions,
              (std::vector<Scope>{Scope::RoomsPlay, Scope::RoomsPlay}));
}

TEST(ExperienceFile, ImageRules) {
    EXPECT_EQ(read_text("---\nimage: cover.png\n---\n", "@arcade/racer").image, "@arcade/racer/cover.png");
    EXPECT_EQ(read_text("---\nimage: art/cover.png\n---\n").image, "racer/art/cover.png");
    // Two dots anywhere refuse the image, even within a file name like a..b.png. An empty value,
    // quoted or not, gives no path, so the folder alone is never taken for an image.
    for (const char* bad : {"../cover.png", "a..b.png", "''", ""})
        EXPECT_EQ(read_text(fmt::format("---\nimage: {}\n---\n", bad)).image, "") << bad;
}

TEST(ExperienceFile, ClientVersionFallsBackToClient) {
    EXPECT_EQ(read_text("---\nclient: 0.3\n---\n").client_version, "0.3");
    // The fallback depends on whether the key is there, not on the order of the lines or on the
    // value being filled in.
    EXPECT_EQ(read_text("---\nclient_version: 0.4\nclient: 0.3\n---\n").client_version, "0.4");
    // Present but empty still wins over the fallback.
    EXPECT_EQ(read_text("---\nclient_version:\nclient: 0.3\n---\n").client_version, "");
}

TEST(ExperienceFile, DescriptionDefaultsToFirstParagraph) {
    // The paragraph ends at the first empty line. Its lines are trimmed and joined with one space.
    EXPECT_EQ(read_text("---\ntitle: A\n---\n\n  first line  \n\tsecond line\n\nnext paragraph").description,
              "first line second line");
    // The description is plain text taken as it stands, so the heading mark stays.
    EXPECT_EQ(read_text("# Big Heading\n\nText").description, "# Big Heading");
    EXPECT_EQ(read_text("one paragraph\nonly").description, "one paragraph only");
    EXPECT_EQ(read_text("---\ndescription: Given.\n---\nBody.").description, "Given.");
    EXPECT_EQ(read_text("").description, "");
}

TEST(ExperienceFile, TitleDefaultsToTheFolderPart) {
    EXPECT_EQ(read_text("body", "@arcade/racer").title, "racer");
    EXPECT_EQ(read_text("body", "racer").title, "racer");
    // Only the title is shortened to the last part; the name keeps its namespace.
    EXPECT_EQ(read_text("body", "@arcade/racer").name, "@arcade/racer");
}

TEST(ExperienceFile, UnreadableFileIsNoExperience) {
    TempFolder mods;
    // The byte 0xFF can't occur in UTF-8, so the whole file is refused and not just its title.
    mods.write("bad/morvic.md", "---\ntitle: \xFF\n---\n");
    // Writing a file below it makes morvic.md a folder, which exists but can't be read as text.
    mods.write("folder/morvic.md/inner.txt", "a folder named morvic.md");
    (void)std::filesystem::create_directories(mods / "empty");
    for (const char* name : {"bad", "folder", "empty", "missing"})
        EXPECT_FALSE(scripting::read_experience_info(mods.path(), name)) << name;
}

TEST(ExperienceFile, NamesReachingOutsideTheModsFolderReadNothing) {
    TempFolder root;
    // This file and the one in "outside" are decoys: a name that got past the check would find a
    // real file and read it, so the refusals can't be put down to nothing being there.
    root.write("morvic.md", "---\ntitle: Above\n---\n");
    root.write("outside/morvic.md", "---\ntitle: Beside\n---\n");
    root.write("mods/inside/morvic.md", "---\ntitle: Inside\n---\n");
    const std::filesystem::path mods = root / "mods";
    const std::string absolute = (root / "outside").string();
    // The third name begins in a folder that exists and leaves it only further on, so a check of
    // the first part alone would miss it.
    for (const std::string& name : {std::string(".."), std::string("../outside"), std::string("inside/../../outside"),
                                    absolute, std::string("..\\outside"), std::string("")})
        EXPECT_FALSE(scripting::read_experience_info(mods, name)) << name;
    // The same layout still reads a proper name, so the refusals above come from the names and not
    // from the folder.
    EXPECT_TRUE(scripting::read_experience_info(mods, "inside"));
}

TEST(ExperienceFile, QualifyAndNormalize) {
    // Each row is the item, the experience and the expected result. The namespace is what stands
    // before the experience's first slash, so "@arcade" alone has none to give, while
    // "@arcade/racer/deep" still gives "@arcade". A slash in the item doesn't stop it from being
    // qualified.
    const std::tuple<const char*, const char*, const char*> qualify[] = {
        {"tools", "@arcade/racer", "@arcade/tools"}, {"tools", "racer", "tools"},
        {"tools", "@arcade", "tools"},               {"@x/y", "@arcade/racer", "@x/y"},
        {"*mine", "@arcade/racer", "*mine"},         {"", "@arcade/racer", ""},
        {"a/b", "@arcade/racer/deep", "@arcade/a/b"},
    };
    for (const auto& [item, experience, qualified] : qualify)
        EXPECT_EQ(scripting::qualify_mod_name(item, experience), qualified) << item << " in " << experience;
    // Only a CR directly followed by LF is dropped. In "\r\r\n" the first CR therefore stays and
    // the second goes with its LF, and the CR at the end of the text stays too.
    EXPECT_EQ(scripting::normalize_newlines("a\r\nb\rc\r\r\n\n\r"), "a\nb\rc\r\n\n\r");
}
