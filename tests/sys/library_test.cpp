/*
 * Loads a shared library by name, looks up symbols in it, and turns folder paths into file URLs
 * handed to a replaceable opener.
 */
#include "sys/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/open_folder.h"
#include "sys/open_url.h"
#include "temp_folder.h"

TEST(SystemLibrary, MissingLibraryAndSymbolReportTheirFailure) {
    auto missing = sys::load_library("d3dcompiler_47.dll", 0);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("LoadLibraryExW failed: ")) << missing.error();

    auto libc = sys::load_library("libc.so.6", 0);
    ASSERT_TRUE(libc) << libc.error();
    // A name may bring its own closing null, counted in the view's 7 bytes, or come without one as
    // below.
    auto found = sys::library_symbol(*libc, std::string_view("strlen\0", 7));
    ASSERT_TRUE(found) << found.error();
    EXPECT_NE(*found, nullptr);
    EXPECT_TRUE(sys::library_symbol(*libc, "strlen"));

    auto absent = sys::library_symbol(*libc, "CryptProtectData");
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().starts_with("GetProcAddress failed: ")) << absent.error();
    // The null at index 3 would cut the name short, so both are refused; the second also ends in a
    // null and gets the other message.
    EXPECT_EQ(sys::library_symbol(*libc, std::string_view("str\0len", 7)).error(), "could not create a C string from bytes");
    EXPECT_EQ(sys::library_symbol(*libc, std::string_view("str\0len\0", 8)).error(),
              "could not create a C string from bytes with trailing null");
}

TEST(OpenFolder, UrlIsAbsoluteWithWhatAUrlWouldReadOtherwiseEscaped) {
    EXPECT_EQ(sys::folder_url(""), "");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(sys::folder_url("my  mods"), "file://" + cwd + "/my%20%20mods");
    // Unescaped, "#" would start a fragment, "?" a query and "%20" a blank.
    EXPECT_EQ(sys::folder_url("/a/#b/%20c?d/é"), "file:///a/%23b/%2520c%3Fd/é");

    std::vector<std::string> opened;
    // The opener's answer is what open_folder returns. It refers to the local opened, so it is
    // reset before the test ends.
    sys::set_url_opener([&](const std::string& url) {
        opened.push_back(url);
        return url.ends_with("yes");
    });
    // An empty path and one with a null inside are refused before the opener is called, so opened
    // holds neither.
    EXPECT_FALSE(sys::open_folder(""));
    EXPECT_FALSE(sys::open_folder(std::string_view("/a\0b", 4)));
    EXPECT_TRUE(sys::open_folder("/x/yes"));
    EXPECT_FALSE(sys::open_folder("/x/no"));
    sys::set_url_opener({});
    EXPECT_EQ(opened, (std::vector<std::string>{"file:///x/yes", "file:///x/no"}));
}
