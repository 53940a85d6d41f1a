/*
 * Checks how pictures become textures, from files, from embedded bytes and from covers fetched
 * over HTTP. File tests write generated PNGs, or bare headers, to a temporary folder and look at
 * the texture's size or its absence. Cover tests use a loopback server that picks its answer by
 * project id and records requests, so they can tell a cached answer from a new fetch. Fetches run
 * on other threads and signal completion through the context's repaint request, while the clock
 * that governs retries is moved by hand.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cover.h"
#include "cloud/cover_source.h"
#include "address_space_cap.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/components/pictures.h"
#include "ui/gui/context.h"

using namespace std::chrono_literals;

namespace {

// Opaque pixels whose green value counts up with the pixel index, wrapping at 256, so the picture
// is not one flat colour.
std::string png(int width, int height) {
    std::vector<std::uint8_t> rgba(size_t(width) * height * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = std::uint8_t(i / 4 % 256);
    std::string out;
    // The encoder takes a plain function pointer, so the lambda cannot capture; the output string
    // travels through the context argument instead.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

// A PNG signature and header claiming a picture far beyond the pixel budget, with no pixels.
std::string huge_png_header() {
    // The length is explicit because the literal contains zero bytes: 8 of signature, 4 of chunk
    // length and 4 of chunk name. Width and height therefore start at offsets 16 and 20.
    std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores its integers with the highest byte first.
    const auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(v >> shift & 0xFF));
    };
    be32(30000);
    be32(30000);
    out.append("\x08\x06\0\0\0", 5);
    be32(0);  // the checksum is not what is being checked
    return out;
}

}  // namespace

// A picture's header, and its file only as far as its pixels may need: sparse files of
// gigabytes behind a picture's header give no picture, with the address space capped well below
// them, and a file within its header's bound still shows.
TEST(Pictures, AFileFarLargerThanItsPixelsNeedIsNotRead) {
    TempFolder folder;
    const std::string small = png(100, 50);
    struct Case {
        const char* name;
        std::string head;
        std::uint64_t size;
        bool shown;
    };
    const std::uint64_t gigabytes = std::uint64_t{3} << 30;
    // 8000x8000 is within the pixel limit; its file may be no more than 512 MB and 16 MiB.
    std::string large_header = huge_png_header();
    // Overwrites width and height in place; 0x1f40 is 8000.
    for (int at : {16, 20}) large_header.replace(at, 4, std::string("\0\0\x1f\x40", 4));
    for (const Case& c : {Case{"sparse.png", small, gigabytes, false}, Case{"large.png", large_header, gigabytes, false},
                          Case{"padded.png", small, small.size() + (std::uint64_t{1} << 20), true}}) {
        folder.write(c.name, c.head);
        // Growing the file adds zeros after the header without writing them out, so the two large
        // files can claim 3 GiB while taking little disk where sparse files are supported.
        std::filesystem::resize_file(folder / c.name, c.size);
    }
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    // Set once the files and the context exist. With 1 GiB of address space, an attempt to hold a
    // 3 GiB file in memory would fail.
    AddressSpaceCap cap(std::size_t{1} << 30);
    ASSERT_TRUE(cap.set());
    for (const char* name : {"sparse.png", "large.png"})
        EXPECT_FALSE(ui::components::load_image(gui, (folder / name).string())) << name;
    const ui::components::TextureHandle padded = ui::components::load_image(gui, (folder / "padded.png").string());
    ASSERT_TRUE(padded) << "a PNG's bytes after its end are no reason to refuse it";
    EXPECT_EQ(padded->width(), 640);
}

TEST(Pictures, FitTheBoundBoxBothWays) {
    struct Case {
        int w, h, bound, fw, fh;
    };
    // The longer side becomes the bound, whether that means growing or shrinking, and the other
    // keeps the ratio: 100x50 becomes 640x320. For 1x5000 the short side would be 0.128, so it is
    // held at 1 to keep the picture from vanishing.
    for (const Case& c : std::vector<Case>{{100, 50, 640, 640, 320},
                                           {2000, 1000, 640, 640, 320},
                                           {1, 5000, 640, 1, 640},
                                           {200, 400, 640, 320, 640},
                                           {1024, 1024, 512, 512, 512}})
        EXPECT_EQ(ui::components::fitted_size(c.w, c.h, c.bound), std::make_pair(c.fw, c.fh)) << c.w << "x" << c.h;
}

TEST(Pictures, FilesAreDecodedOnceAndBadOnesGiveNone) {
    TempFolder folder;
    folder.write("small.png", png(100, 50));
    folder.write("tall.png", png(1, 5000));
    folder.write("broken.png", "\x89PNG not really");
    folder.write("huge.png", huge_png_header());
    ui::gui::GuiContext gui{ui::components::gui_theme()};

    const ui::components::TextureHandle small = ui::components::image_texture(gui, (folder / "small.png").string());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 640);
    EXPECT_EQ(small->height(), 320);
    // Compares handles, not sizes: a second request for the path must return the very same
    // texture.
    EXPECT_EQ(ui::components::image_texture(gui, (folder / "small.png").string()), small) << "one texture for every use";
    const ui::components::TextureHandle tall = ui::components::load_image(gui, (folder / "tall.png").string());
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->width(), 1);
    EXPECT_EQ(tall->height(), 640);
    EXPECT_FALSE(ui::components::load_image(gui, (folder / "broken.png").string()));
    EXPECT_FALSE(ui::components::load_image(gui, (folder / "huge.png").string())) << "the header is over the pixel budget";
    EXPECT_FALSE(ui::components::load_image(gui, (folder / "missing.png").string()));
    // A file that failed is not read again, even once it exists.
    folder.write("missing.png", png(4, 4));
    // The file is now a valid picture, so a null here can only come from the remembered failure.
    EXPECT_FALSE(ui::components::load_image(gui, (folder / "missing.png").string()));
    // Short paths and ones that are not UTF-8 are file paths, not covers.
    EXPECT_FALSE(ui::components::image_texture(gui, "cloud"));
    EXPECT_FALSE(ui::components::image_texture(gui, std::string("cloud:\xff/x", 9)));

    // The uploads reach the frame's texture changes, premultiplied and of the fitted size.
    const ui::gui::GuiFrameOutput out = gui.run({100, 100, 1, 0, {}}, [] {});
    bool found = false;
    for (const auto& [id, image] : out.textures.set)
        if (id == small->id()) {
            found = true;
            EXPECT_EQ(image.width, 640);
            EXPECT_EQ(image.rgba.size(), 640u * 320 * 4);
        }
    // Without this flag the checks in the loop would pass unnoticed if the upload were missing.
    EXPECT_TRUE(found);

    const std::string bytes = png(1024, 1024);
    const auto embedded = ui::components::load_embedded_image(
        gui, "brand/test.png", {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(embedded);
    // Embedded pictures are fitted to 512, not to the 640 that files get.
    EXPECT_EQ(embedded->width(), 512);
}

namespace {

// A loopback server answering cover requests by project id, recording what it was sent.
class CoverServer {
public:
    // Binding before the thread starts means the port is known as soon as the constructor returns,
    // and waiting until the server runs means that no test asks too early.
    CoverServer() {
        // The project is one path segment, while the revision runs up to the final /cover and may
        // contain slashes.
        server_.Get(R"(/api/v1/projects/([^/]+)/revisions/(.+)/cover)", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Handlers run on the server's threads while a test reads the list on its own, so
                // both sides take the lock.
                std::lock_guard lock(lock_);
                requests_.push_back({req.matches[1], req.matches[2], req.get_header_value("Authorization")});
            }
            const std::string project = req.matches[1];
            // Any other project, such as "down" in the tests below, gets a 500.
            if (project == "ok") res.set_content(png(100, 50), "image/png");
            else if (project == "missing") res.status = 404;
            else if (project == "moved") res.set_redirect("/elsewhere");
            else if (project == "text") res.set_content("not a picture", "text/plain");
            else res.status = 500;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~CoverServer() {
        // Stopping makes the listening call return; without it the join would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    struct Seen {
        std::string project, revision, authorization;
    };
    // Returns a copy, so a test can look through it while further requests arrive.
    std::vector<Seen> requests() {
        std::lock_guard lock(lock_);
        return requests_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::vector<Seen> requests_;
};

class Covers : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads now_, which stands still until a test moves it. The lambda captures this
        // fixture, so TearDown has to remove it before the fixture is destroyed.
        ui::components::set_picture_clock([this] { return now_; });
        ui::components::set_cover_source(cloud::cover_source());
        cloud::set_shared_session(server_.url(), "secret-token");
    }
    void TearDown() override {
        ui::components::set_picture_clock(nullptr);
        ui::components::set_cover_source({});
    }

    // Does not wait: it gives the texture if the cover is there, and otherwise null, possibly
    // after starting a fetch.
    ui::components::TextureHandle ask(std::string_view id) { return ui::components::image_texture(gui_, "cloud:" + std::string(id)); }

    // Asks until the fetch thread has delivered (it asks for a repaint when it has).
    ui::components::TextureHandle settle(std::string_view id) {
        ui::components::TextureHandle t = ask(id);
        for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            if (gui_.remote_repaint()->take()) return ask(id);
            std::this_thread::sleep_for(5ms);
        }
        return t;
    }

    // Declared before the context, so the server is destroyed after it.
    CoverServer server_;
    ui::gui::GuiContext gui_{ui::components::gui_theme()};
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

}  // namespace

TEST_F(Covers, ACoverBecomesATextureWithTheBearerToken) {
    EXPECT_FALSE(ask("ok/r1")) << "nothing while the fetch runs";
    const ui::components::TextureHandle cover = settle("ok/r1");
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->width(), 640);
    EXPECT_EQ(ask("ok/r1"), cover);
    const auto seen = server_.requests();
    // Four asks were made in all, and the ones during and after the fetch must not have sent
    // another request.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].revision, "r1");
    EXPECT_EQ(seen[0].authorization, "Bearer secret-token");
}

TEST_F(Covers, NoCoverIsFinalAndFailuresWaitEightSeconds) {
    EXPECT_FALSE(settle("missing/r"));
    EXPECT_FALSE(settle("text/r")) << "a body that is no picture";
    EXPECT_FALSE(settle("moved/r")) << "a redirect is not followed: its empty body is no cover";
    EXPECT_FALSE(settle("down/r"));
    ASSERT_EQ(server_.requests().size(), 4u);
    // Time for the retry is moved by hand: 7 seconds is short of the 8, and the 2 more below make
    // 9.
    now_ += 7s;
    for (const char* id : {"missing/r", "text/r", "moved/r", "down/r"}) EXPECT_FALSE(ask(id));
    EXPECT_EQ(server_.requests().size(), 4u) << "no retry before 8 seconds";
    now_ += 2s;
    EXPECT_FALSE(settle("down/r"));
    EXPECT_EQ(server_.requests().size(), 5u) << "the failure is tried again; 404, a redirect and a broken body are final";
    EXPECT_FALSE(ask("missing/r"));
    EXPECT_FALSE(ask("text/r"));
    EXPECT_FALSE(ask("moved/r"));
    EXPECT_EQ(server_.requests().size(), 5u);

    // A new session is tried at once.
    cloud::set_shared_session(server_.url(), "new-token");
    EXPECT_FALSE(settle("down/r"));
    const auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.back().authorization, "Bearer new-token");
}

TEST_F(Covers, IdsWithoutARevisionSendNothingAndIdsStayInTheirSegment) {
    EXPECT_FALSE(ui::components::image_texture(gui_, "cloud:"));
    // There is no slash, hence no revision to ask for.
    EXPECT_FALSE(ui::components::image_texture(gui_, "cloud:abc"));
    EXPECT_FALSE(gui_.remote_repaint()->take()) << "no fetch was started";

    // The first slash ends the project and the rest is the revision. Sent unescaped, the ? would
    // begin a query, the # would cut the path short and the .. could climb out of it.
    EXPECT_TRUE(settle("ok/a?b#c/../d"));
    const auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].project, "ok");
    EXPECT_EQ(seen[0].revision, "a?b#c/../d") << "escaped into the revision's segment, not a query or another path";
}

TEST_F(Covers, AtMostFourFetchesRunAtOnce) {
    // Six covers are wanted at once, two more than may be fetched together.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(ask("ok/" + std::to_string(i)));
    // Each delivered fetch makes room for a waiting one.
    for (auto until = std::chrono::steady_clock::now() + 10s;
         server_.requests().size() < 4 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    // Gives a fifth request time to show up if the limit did not hold; nothing is asked for in the
    // meantime.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server_.requests().size(), 4u);
    int loaded = 0;
    for (auto until = std::chrono::steady_clock::now() + 10s; loaded < 6 && std::chrono::steady_clock::now() < until;) {
        // Counts afresh on each pass. Asking for all six again also gives the covers turned away
        // at first another chance to start.
        loaded = 0;
        for (int i = 0; i < 6; ++i) loaded += ask("ok/" + std::to_string(i)) != nullptr;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(loaded, 6);
}

TEST_F(Covers, WithoutASourceNoCoverIsFetched) {
    ui::components::set_cover_source({});
    EXPECT_FALSE(ask("ok/r1"));
    // Leaves time for a fetch to reach the server, so that an empty list means something.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(gui_.remote_repaint()->take()) << "no fetch was started";
    EXPECT_TRUE(server_.requests().empty());
    // Once the program hands one in, the same cover is fetched.
    ui::components::set_cover_source(cloud::cover_source());
    // Being refused for want of a source is not remembered as a failure: no time has passed on the
    // clock, yet the cover loads.
    EXPECT_TRUE(settle("ok/r1"));
}
