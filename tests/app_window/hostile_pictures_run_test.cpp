// Pictures far larger than their files, in an app whose address space is capped: an
// experience's tile picture of gigabytes (a sparse file) leaves Home with every tile, and a
// 260 KB PNG that decodes to 8192 x 8192 pixels, shown on a mod's actor, never ends the app.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "address_space_cap.h"
#include "child_process.h"
#include "live_app.h"
#include "temp_folder.h"

namespace {

// The app with its GPU driver's threads holds about 3.2 GB of address space at rest. Under the
// tighter cap the app once ended staging the huge texture's upload, with room left for the
// texture itself on the GPU (the software driver keeps it in the same address space).
constexpr rlim_t kAddressSpace = 4'500'000ull * 1024;
constexpr rlim_t kTightAddressSpace = 4'000'000ull * 1024;

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(v >> shift & 0xff));
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
    put_be32(out, std::uint32_t(data.size()));
    const std::string body = std::string(type) + std::string(data);
    out += body;
    put_be32(out, crc32(body));
}

// Deflate's bits, first bit lowest; Huffman codes go in from their highest bit.
struct Bits {
    std::string bytes;
    int used = 8;
    void put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++used) {
            if (used == 8) bytes.push_back(0), used = 0;
            bytes.back() = char(std::uint8_t(bytes.back()) | ((value >> i & 1) << used));
        }
    }
    void code(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) put(value >> i & 1, 1);
    }
};

// A zlib stream of `size` zero bytes in one block of its own codes: a match of 258 bytes one back
// in 2 bits, a zero byte and the block's end in 2 bits each.
std::string zlib_zeros(std::uint64_t size) {
    Bits bits;
    bits.put(1, 1);   // the last block
    bits.put(2, 2);   // with codes of its own
    bits.put(29, 5);  // 286 length and literal codes
    bits.put(0, 5);   // 1 distance code
    bits.put(14, 4);  // 18 code length codes, in deflate's order: 18 is 1 bit, 2 and 1 are 2 bits
    for (const int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) bits.put(std::uint32_t(length), 3);
    // Code lengths: 18 is 0, 1 is 10, 2 is 11.
    const auto zeros = [&](int count) { bits.code(0, 1), bits.put(std::uint32_t(count - 11), 7); };
    bits.code(3, 2);  // the zero byte: 2 bits
    zeros(138), zeros(117);
    bits.code(3, 2);  // the end of the block: 2 bits
    zeros(28);
    bits.code(2, 2);  // the 258-byte match: 1 bit
    bits.code(2, 2);  // distance 1: 1 bit
    // Codes: match 0, zero byte 10, end 11; distance 0.
    bits.code(2, 2);
    std::uint64_t left = size - 1;
    for (; left >= 258; left -= 258) bits.code(0, 1), bits.code(0, 1);
    for (; left > 0; --left) bits.code(2, 2);
    bits.code(3, 2);
    std::string out("\x78\x01", 2);
    out += bits.bytes;
    put_be32(out, std::uint32_t((size % 65521) << 16 | 1));  // Adler-32 of zeros
    return out;
}

// An RGBA PNG of `side` x `side` transparent pixels, filter 0 on every row.
std::string zero_png(std::uint32_t side) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_be32(header, side);
    put_be32(header, side);
    header.append("\x08\x06\0\0\0", 5);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_zeros(std::uint64_t(side) * (1 + std::uint64_t(side) * 4)));
    put_chunk(png, "IEND", "");
    return png;
}

}  // namespace

TEST(HostilePicturesRun, ATilePictureOfGigabytesIsLeftOutAndHomeShowsEveryTile) {
    TempFolder data;
    data.write("mods/racer/morvic.md", "---\ntitle: Racer\nimage: cover.png\norder: 1\n---\nFast cars.\n");
    data.write("mods/racer/mod.rn", "pub fn init() { println!(\"racing\"); }\n");
    data.write("mods/moon/morvic.md", "---\ntitle: Moon\norder: 2\n---\nA quiet walk.\n");
    data.write("mods/moon/mod.rn", "pub fn init() {}\n");
    // A picture's header, then 3 GB that an archive keeps in a few bytes.
    data.write("mods/racer/cover.png", zero_png(64).substr(0, 33));
    std::filesystem::resize_file(data / "mods/racer/cover.png", std::uint64_t{3} << 30);
    LiveApp app(data, "800x600", {}, {}, ChildLimits{kAddressSpace});
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen() << app.errors();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.wait_for_widget("Racer")) << app.tree_text() << app.errors();
    EXPECT_TRUE(app.wait_for_widget("Moon")) << app.tree_text();
    EXPECT_TRUE(app.wait_frames(5)) << app.errors();
    EXPECT_EQ(app.errors().find("error in panel"), std::string::npos) << app.errors();
    // The tile without its picture still opens its experience.
    ASSERT_TRUE(app.click_until("Racer", [&] { return app.seen().find("experience: racer\n") != std::string::npos; }))
        << app.tree_text();
    EXPECT_TRUE(app.wait_for("[racer] racing", std::chrono::seconds(30))) << app.seen();
}

TEST(HostilePicturesRun, AHugeTextureFromASmallPngNeverEndsTheApp) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    TempFolder data;
    write_mods(data, R"(
pub fn init() {
    let m = Mesh::new();
    m.vertex(0.0, 0.0, 0.0);
    m.vertex(1.0, 0.0, 0.0);
    m.vertex(0.0, 1.0, 0.0);
    m.triangle(0, 1, 2);
    let a = spawn(m);
    a.texture = "huge";
    println!("textured");
}
)");
    const std::string png = zero_png(8192);
    ASSERT_LT(png.size(), 300'000u);
    data.write("mods/probe/huge.png", png);
    LiveApp app(data, "640x480", {}, {}, ChildLimits{kTightAddressSpace});
    ASSERT_TRUE(app.wait_for("textured")) << app.seen() << app.errors();
    EXPECT_TRUE(app.wait_frames(10)) << "the app stopped drawing: " << app.errors();
    EXPECT_EQ(app.errors().find("[mod probe] error"), std::string::npos) << app.errors();
}
