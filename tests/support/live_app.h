#pragma once
// The built app running on a data folder of the test's making, watched through what it
// prints and driven by real X input from xdotool on the test's display. Needs
// MORVIC_EXECUTABLE.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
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

// The app on a window of `size` (width x height). With `access_tree` it writes its
// accessibility tree into the data folder, where `find` looks a widget up by its label.
class LiveApp {
public:
    // `env` adds to (or replaces) the data folder and the window size; `args` follow the
    // executable on its command line, as a mods folder does.
    explicit LiveApp(const TempFolder& data, const std::string& size = "800x600",
                     std::map<std::string, std::string> env = {}, bool access_tree = false,
                     std::vector<std::string> args = {})
        : tree_(data.path() / "access-tree.txt"),
          app_(command(std::move(args)), with_data(data, size, std::move(env), access_tree ? tree_ : ""),
               data.path().string()) {}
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

    // The middle of the widget labelled exactly `label`, in window pixels, once the app shows
    // it in one place for two looks in a row (a window that opens may move after its first
    // frame); none when it has not within `limit`.
    std::optional<std::pair<int, int>> find(const std::string& label,
                                            std::chrono::seconds limit = std::chrono::seconds(30)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::optional<std::pair<int, int>> last;
        while (true) {
            const std::optional<std::pair<int, int>> now = look_up(label);
            if (now && now == last) return now;
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    }
    // True once no widget is labelled `label`, within `limit`.
    bool gone(const std::string& label, std::chrono::seconds limit = std::chrono::seconds(30)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            if (!look_up(label)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // Moves the pointer onto the widget labelled `label` and clicks it; false when it never showed.
    bool click(const std::string& label) {
        const std::optional<std::pair<int, int>> point = find(label);
        if (!point) return false;
        at(point->first, point->second);
        xdotool("click 1");
        return true;
    }
    static void xdotool(const std::string& args) {
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

private:
    static std::vector<std::string> command(std::vector<std::string> args) {
        args.insert(args.begin(), MORVIC_EXECUTABLE);
        return args;
    }

    // Where the last tree the app wrote shows the widget labelled `label`.
    std::optional<std::pair<int, int>> look_up(const std::string& label) const {
        std::ifstream file(tree_);
        std::string line;
        while (std::getline(file, line)) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos || line.substr(tab + 1) != label) continue;
            std::istringstream bounds(line.substr(0, tab));
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (bounds >> x0 >> y0 >> x1 >> y1) return std::pair{(x0 + x1) / 2, (y0 + y1) / 2};
        }
        return std::nullopt;
    }

    static std::map<std::string, std::string> with_data(const TempFolder& data, const std::string& size,
                                                        std::map<std::string, std::string> env,
                                                        const std::filesystem::path& tree) {
        env.try_emplace("MORVIC_DATA_DIR", data.path().string());
        env.try_emplace("MORVIC_WINDOW", size);
        if (!tree.empty()) env.try_emplace("MORVIC_ACCESS_TREE", tree.string());
        return env;
    }

    std::filesystem::path tree_;
    ChildProcess app_;
    std::string seen_;
    std::string window_;
};
