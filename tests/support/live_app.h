#pragma once
// The built app running on a data folder of the test's making, watched through what it
// prints and through the widgets of its accessibility tree (which it writes to a file of the
// data folder), and driven by real X input from xdotool on the test's display: clicks go to a
// widget found by its label, and waits poll for the state they need until a deadline. Needs
// MORVIC_EXECUTABLE.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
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

// The lines of `text` without their indents: code typed into the editor, which indents lines
// itself, compared with what was typed.
inline std::vector<std::string> unindented_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        lines.emplace_back(line);
        if (end == text.size()) return lines;
        start = end + 1;
    }
}

// The number of the frame after which the app last wrote its accessibility tree to `tree_file`
// (MORVIC_ACCESS_TREE); 0 before the first.
inline std::uint64_t frame_in_tree(const std::string& tree_file) {
    std::ifstream in(tree_file, std::ios::binary);
    std::string head;
    std::getline(in, head);
    std::uint64_t number = 0;
    std::sscanf(head.c_str(), "frame %lu", &number);
    return number;
}

// One labelled widget of the app's accessibility tree, as the app last wrote it.
struct LiveWidget {
    std::string role;  // "button", "text", "checkbox", "label", ...
    bool enabled = true;
    std::optional<bool> checked;
    std::optional<std::array<int, 4>> bounds;  // x0 y0 x1 y1 in window pixels
    std::string label;

    bool operator==(const LiveWidget&) const = default;
};

// The widgets of one written tree (see app/access_tree_file.h for the lines).
inline std::vector<LiveWidget> parse_widgets(const std::string& text) {
    std::vector<LiveWidget> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        if (fields.size() != 5) continue;
        LiveWidget w{fields[0], fields[1] == "1", std::nullopt, std::nullopt, {}};
        if (fields[2] != "-") w.checked = fields[2] == "1";
        std::array<int, 4> b{};
        if (std::sscanf(fields[3].c_str(), "%d %d %d %d", &b[0], &b[1], &b[2], &b[3]) == 4) w.bounds = b;
        for (std::size_t i = 0; i < fields[4].size(); ++i) {
            const char c = fields[4][i];
            if (c != '\\' || i + 1 == fields[4].size()) {
                w.label += c;
                continue;
            }
            const char next = fields[4][++i];
            w.label += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        }
        out.push_back(std::move(w));
    }
    return out;
}

// The app on a window of `size` (width x height).
class LiveApp {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kPatience{30};  // how long any one wait may take

    // `env` adds to (or replaces) the data folder and the window size.
    explicit LiveApp(const TempFolder& data, const std::string& size = "800x600",
                     std::map<std::string, std::string> env = {}, std::vector<std::string> args = {},
                     ChildLimits limits = {})
        : tree_file_((data / "access_tree.txt").string()),
          app_(command(std::move(args)), with_data(data, size, tree_file_, std::move(env)), data.path().string(),
               limits) {}
    ~LiveApp() {
        app_.signal(SIGKILL);
        app_.wait(std::chrono::seconds(10));
    }

    bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
        return app_.wait_for_output(text, limit, seen_);
    }
    // Whatever the app prints within `time`.
    const std::string& settle(std::chrono::milliseconds time = std::chrono::milliseconds(600)) {
        app_.wait_for_output("\x01never printed", time, seen_);
        return seen_;
    }
    const std::string& seen() const { return seen_; }
    // What it wrote to standard error while the test waited on it.
    const std::string& errors() const { return app_.errors_so_far(); }

    // Polls `done` every 50 ms, reading what the app prints meanwhile, until it holds or
    // `limit` has passed; whether it held.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            settle(std::chrono::milliseconds(50));
        }
        return true;
    }

    // The tree the app wrote last, as written (empty before its first frame): for messages.
    std::string tree_text() const {
        std::ifstream in(tree_file_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<LiveWidget> widgets() const { return parse_widgets(tree_text()); }
    // The `n`th widget so labelled, counted from 0 in the tree's order.
    std::optional<LiveWidget> widget(const std::string& label, std::size_t n = 0) const {
        for (const LiveWidget& w : widgets())
            if (w.label == label && n-- == 0) return w;
        return std::nullopt;
    }
    bool shows(const std::string& label) const { return widget(label).has_value(); }
    // Waits for the widget so labelled to show; the widget, or none at the deadline.
    std::optional<LiveWidget> wait_for_widget(const std::string& label, std::size_t n = 0,
                                              std::chrono::milliseconds limit = kPatience) {
        std::optional<LiveWidget> found;
        wait_until([&] { return (found = widget(label, n)).has_value(); }, limit);
        return found;
    }

    // The `n`th widget so labelled that takes a click or text (no label or heading).
    std::optional<LiveWidget> control(const std::string& label, std::size_t n = 0) const {
        for (const LiveWidget& w : widgets())
            if (w.label == label && w.role != "label" && w.role != "heading" && w.role != "window" && n-- == 0) return w;
        return std::nullopt;
    }
    // The number of the frame the app wrote its tree after; 0 before the first.
    std::uint64_t frame() const { return frame_in_tree(tree_file_); }
    // Waits for the app to draw `frames` more frames: a key goes to whatever held the keyboard
    // when the frame before it was drawn, so a click that moves the keyboard needs frames of its
    // own before the key. Whether they came by the deadline.
    bool wait_frames(std::uint64_t frames) {
        const std::uint64_t from = frame();
        return wait_until([&] { return frame() >= from + frames; });
    }
    // Holds `key` down over two drawn frames, as a person's press lasts: on a loaded machine
    // that draws a few frames a second, a press and release sent at once can fall into one frame.
    bool press(const std::string& key) {
        xdotool("keydown " + key);
        const bool held = wait_frames(2);
        xdotool("keyup " + key);
        return held;
    }
    // Waits for the `n`th enabled control so labelled to show and keep its place over three
    // frames (a window still finding its size moves its widgets, and a loaded machine draws
    // few frames a second); it, or none at the deadline.
    std::optional<LiveWidget> wait_for_still(const std::string& label, std::size_t n = 0) {
        std::optional<LiveWidget> seen;
        std::uint64_t since = 0;
        std::optional<LiveWidget> still;
        wait_until([&] {
            const std::uint64_t now = frame();
            const std::optional<LiveWidget> found = control(label, n);
            if (!found || !found->bounds || !found->enabled) {
                seen.reset();
                return false;
            }
            if (found != seen) {
                seen = found;
                since = now;
                return false;
            }
            if (now < since + 3) return false;
            still = found;
            return true;
        });
        return still;
    }
    // Clicks the middle of that control with the real pointer; false when there was none.
    bool click(const std::string& label, std::size_t n = 0) {
        const std::optional<LiveWidget> target = wait_for_still(label, n);
        if (!target) return false;
        click(*target);
        return true;
    }
    // Clicks the middle of a widget that has bounds.
    void click(const LiveWidget& target) {
        const std::array<int, 4>& b = *target.bounds;
        at((b[0] + b[2]) / 2, (b[1] + b[3]) / 2);
        xdotool("click 1");
    }
    // Clicks that control until `done` holds, looking for it again before each click: a line
    // that comes and goes above it can move it between the look and the click. Each click is
    // given `each` to take effect; false when `done` did not hold by the deadline.
    bool click_until(const std::string& label, const std::function<bool()>& done, std::size_t n = 0,
                     std::chrono::milliseconds each = std::chrono::seconds(3)) {
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline)
            if (click(label, n) && wait_until(done, each)) return true;
        return done();
    }
    // Clicks the text field so labelled (or showing it as its hint) and types `text`.
    bool type_into(const std::string& label, const std::string& text) {
        if (!click(label)) return false;
        xdotool("type --delay 30 '" + text + "'");
        return true;
    }

    // Finds the app's window; false when there is none.
    bool find_window() {
        window_ = run_command("xdotool search --sync --onlyvisible --pid " + std::to_string(app_.pid()) + " | head -1");
        while (!window_.empty() && window_.back() == '\n') window_.pop_back();
        return !window_.empty();
    }
    void at(int x, int y) { xdotool("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y)); }
    static void xdotool(const std::string& args) {
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    }

private:
    static std::vector<std::string> command(std::vector<std::string> args) {
        args.insert(args.begin(), MORVIC_EXECUTABLE);
        return args;
    }
    static std::map<std::string, std::string> with_data(const TempFolder& data, const std::string& size,
                                                        const std::string& tree_file,
                                                        std::map<std::string, std::string> env) {
        env.try_emplace("MORVIC_DATA_DIR", data.path().string());
        env.try_emplace("MORVIC_WINDOW", size);
        env.try_emplace("MORVIC_ACCESS_TREE", tree_file);
        return env;
    }

    std::string tree_file_;
    ChildProcess app_;
    std::string seen_;
    std::string window_;
};
