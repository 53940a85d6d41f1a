/*
 * Turns Base64 file contents into a map from path to text. A file whose content is not Base64, or
 * does not decode to UTF-8, drops out without an error, while an empty content stays as an empty
 * text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/base64.h"
#include "cloud/publish/package_texts.h"

TEST(PackageTexts, KeepsDecodableUtf8FilesByPathAndNoAssets) {
    protocol::DraftPackage package;
    package.files = {
        {"b.rn", base::base64_encode("first")},
        {"bin.dat", base::base64_encode(std::string("\xc3\x28", 2))},  // broken UTF-8
        {"junk.rn", "%%%"},                                            // no Base64
        {"empty.txt", ""},
        {"unicode.md", base::base64_encode("Grüße ✓")},
        {"b.rn", base::base64_encode("second")},
    };
    package.assets = {{"music.ogg", "ab", 3, "https://x.test/a"}};
    // b.rn is listed twice and the later content wins. The asset adds no entry.
    EXPECT_EQ(cloud::publish::package_file_texts(package),
              (std::map<std::string, std::string>{{"b.rn", "second"}, {"empty.txt", ""}, {"unicode.md", "Grüße ✓"}}));
}

TEST(PackageTexts, LocalFilesDecodeTheSameWay) {
    // The byte 0x89 cannot start a UTF-8 sequence, so art.png drops out.
    const std::vector<protocol::PackageFile> files = {
        {"mod.rn", base::base64_encode("fn main() {}")},
        {"art.png", base::base64_encode(std::string("\x89PNG\xff", 5))},
        {"mod.rn", base::base64_encode("fn main() { 1 }")},
    };
    EXPECT_EQ(cloud::publish::local_file_texts(files), (std::map<std::string, std::string>{{"mod.rn", "fn main() { 1 }"}}));
}
