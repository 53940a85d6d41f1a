#pragma once
// What the runs of the real app in these tests share: a data folder whose home experience
// runs every mod, a photographed run compared with its reference image, F12's picture of a live
// app, and the loudness of what SDL's disk audio driver wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "child_process.h"
#include "live_app.h"
#include "png_image.h"
#include "temp_folder.h"

// The home experience that runs every mod of the data folder.
inline void write_home(const TempFolder& data) {
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\nmods: *\n---\nWhere every run starts.\n");
}

// Copies the files of tests/fixtures/<area>/<fixture> into the data folder's mod folder.
inline void copy_fixture(const TempFolder& data, const std::string& fixture, const std::string& mod,
                         const std::string& area = "app_window") {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(MORVIC_TEST_FIXTURES) / area / fixture)) {
        const auto bytes = base::read_file(entry.path());
        ASSERT_TRUE(bytes);
        data.write("mods/" + mod + "/" + entry.path().filename().string(), *bytes);
    }
}

// Compares the picture at `shot` with the reference tests/fixtures/app_window/<name>.png.
inline void expect_like_reference(const std::filesystem::path& shot, const std::string& name) {
    const std::optional<Image> image = load_png(shot);
    ASSERT_TRUE(image) << shot;
    const std::optional<Image> reference = load_png(std::string(MORVIC_TEST_FIXTURES "/app_window/") + name + ".png");
    ASSERT_TRUE(reference) << "missing reference image " << name;
    ASSERT_EQ(image->width, reference->width);
    ASSERT_EQ(image->height, reference->height);
    // The references were drawn by these runs on lavapipe and looked at; the tolerance allows
    // for rasteriser and font-hinting differences between driver versions.
    const ImageDifference d = image_difference(*image, *reference);
    EXPECT_LT(d.mean, 1.5) << name;
    EXPECT_LT(d.far_off, image->rgba.size() / 200) << name;
}

// Runs the app on the data folder in an 800 x 450 window (unless the test sets another) and checks its screenshot against the
// reference tests/fixtures/app_window/<name>.png; the run's own image stays in the test's
// working folder for a look. `during` runs beside the app while it runs. Unless
// `with_builtin_mods`, the data folder's mods folder is given as the argument, as a mod author
// runs the app, so that the screen shows the test's own mods only; with it the app installs
// and runs the built-in mods as on a user's machine.
inline void expect_screen(const TempFolder& data, const std::string& name, std::map<std::string, std::string> env,
                          const std::function<void()>& during = {}, bool with_builtin_mods = false) {
    const std::filesystem::path shot = std::filesystem::current_path() / (name + ".png");
    env["MORVIC_SCREENSHOT"] = shot.string();
    env.try_emplace("MORVIC_WINDOW", "800x450");
    std::vector<std::string> args{MORVIC_EXECUTABLE};
    if (with_builtin_mods) env["MORVIC_DATA_DIR"] = data.path().string();
    else args.push_back((data / "mods").string());
    ChildProcess app(args, env, data.path().string());
    std::thread beside(during ? during : [] {});
    const ChildResult r = app.wait(std::chrono::seconds(120));
    beside.join();
    ASSERT_EQ(r.status, 0) << r.err;
    expect_like_reference(shot, name);
}

// The loudest 100 ms of the disk driver's interleaved float samples (48 kHz stereo), as RMS.
inline double loudest_rms(const std::string& bytes) {
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    double best = 0;
    const std::size_t window = 9600;
    for (std::size_t start = 0; start + window <= samples.size(); start += window / 2) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i) sum += double(samples[i]) * samples[i];
        best = std::max(best, std::sqrt(sum / window));
    }
    return best;
}

// Presses F12 and waits until the app says it saved the picture; its copy stays in the test's
// working folder as `name`.png for a look.
inline std::filesystem::path photograph(LiveApp& app, const std::string& name) {
    const std::string said = "screenshot saved to ";
    const std::size_t before = count(app.seen(), said);
    LiveApp::xdotool("key F12");
    app.wait_until([&] { return count(app.seen(), said) > before; });
    const std::string& seen = app.seen();
    const std::size_t at = seen.rfind(said);
    if (count(seen, said) == before || at == std::string::npos) {
        ADD_FAILURE() << "no screenshot: " << seen;
        return {};
    }
    const std::filesystem::path saved = seen.substr(at + said.size(), seen.find('\n', at) - at - said.size());
    const std::filesystem::path kept = std::filesystem::current_path() / (name + ".png");
    std::filesystem::copy_file(saved, kept, std::filesystem::copy_options::overwrite_existing);
    return kept;
}
