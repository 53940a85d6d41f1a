// Writing a downloaded frame as an image file.
#include <gtest/gtest.h>
#include <stb_image.h>

#include "app/screenshot.h"
#include "temp_folder.h"

// The conversion works in place on four-byte pixels: the first and third bytes change places for
// BGRA, and the fourth becomes 255 whatever it held, here 0 and 40.
TEST(ScreenshotPixels, SwapBgraAndMakeEveryPixelOpaque) {
    std::vector<uint8_t> bgra = {1, 2, 3, 0, 10, 20, 30, 40};
    app::to_opaque_rgba(bgra, render::TextureFormat{render::TextureFormat::Bgra8});
    EXPECT_EQ(bgra, (std::vector<uint8_t>{3, 2, 1, 255, 30, 20, 10, 255}));
    std::vector<uint8_t> rgba = {1, 2, 3, 0};
    app::to_opaque_rgba(rgba, render::TextureFormat{render::TextureFormat::Rgba8});
    EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3, 255}));
}

// Neither "a" nor "b" exists beforehand. PNG is lossless, so the red and the green pixel must come
// back byte for byte.
TEST(ScreenshotFile, IsAPngInFoldersCreatedOnTheWay) {
    TempFolder folder;
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255};
    const std::filesystem::path path = folder.path() / "a" / "b" / "shot.png";
    ASSERT_TRUE(app::write_image(path, 2, 1, pixels));
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes the buffer 2 * 1 * 4 = 8 bytes whatever the file stores, which
    // the comparison below relies on. The buffer belongs to the caller.
    unsigned char* read = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 8), pixels);
    stbi_image_free(read);
}

// A refusal must also leave no empty or partial file behind.
TEST(ScreenshotFile, OtherFormatsAreRefused) {
    TempFolder folder;
    const base::Status written = app::write_image(folder.path() / "shot.bmp", 1, 1, {0, 0, 0, 255});
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("unsupported image format"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "shot.bmp"));
}
