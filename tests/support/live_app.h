#pragma once
// The built app running on a data folder of the test's making, watched through what it
// prints and driven by real X input from xdotool on the test's display. Needs
// MORVIC_EXECUTABLE.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"

// A data folder whose home experience runs every mod, with the one mod `mod.rn` of "probe".
inline void write_mods(const TempFolder& data, std::string_view probe) {
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\nmods: *\n---\nWhere every run starts.\n");
    data.write("mods/@morvic/home/mod.rn", "pub fn init() {}\n");
    data.write("mods/probe/mod.rn", probe);
}

inline std::string run_command(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

inline size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The app on a window of `size` (width x height).
class LiveApp {
public:
    // `env` adds to (or replaces) the data folder and the window size; `args` follow the
    // executable on its command line, as a mods folder does.
    explicit LiveApp(const TempFolder& data, const std::string& size = "800x600",
                     std::map<std::string, std::string> env = {}, std::vector<std::string> args = {})
        : app_(command(std::move(args)), with_data(data, size, std::move(env)), data.path().string()) {}
    ~LiveApp() {
        app_.signal(SIGKILL);
        app_.wait(std::chrono::seconds(10));
    }

    bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
        return app_.wait_for_output(text, limit, seen_);
    }
    // Whatever the app prints within `time`.
    const std::string& settle(std::chrono::milliseconds time = std::chrono::milliseconds(600)) {
        app_.wait_for_output("\x01never printed",
                             std::chrono::duration_cast<std::chrono::seconds>(time + std::chrono::milliseconds(999)),
                             seen_);
        return seen_;
    }
    const std::string& seen() const { return seen_; }
    // What it wrote to standard error while the test waited on it.
    const std::string& errors() const { return app_.errors_so_far(); }

    // Finds the app's window; false when there is none.
    bool find_window() {
        window_ = run_command("xdotool search --sync --onlyvisible --pid " + std::to_string(app_.pid()) + " | head -1");
        while (!window_.empty() && window_.back() == '\n') window_.pop_back();
        return !window_.empty();
    }
    void at(int x, int y) { xdotool("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y)); }
    static void xdotool(const std::string& args) {
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

private:
    static std::vector<std::string> command(std::vector<std::string> args) {
        args.insert(args.begin(), MORVIC_EXECUTABLE);
        return args;
    }
    static std::map<std::string, std::string> with_data(const TempFolder& data, const std::string& size,
                                                        std::map<std::string, std::string> env) {
        env.try_emplace("MORVIC_DATA_DIR", data.path().string());
        env.try_emplace("MORVIC_WINDOW", size);
        return env;
    }

    ChildProcess app_;
    std::string seen_;
    std::string window_;
};
