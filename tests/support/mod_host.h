#pragma once
// A mods folder, a saves folder, a World and a mod manager over them, for driving frames.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/world/world.h"
#include "scripting/mods.h"
#include "sys/log.h"
#include "temp_folder.h"

// Gives a file a time later than any before, as an edit a moment later would.
inline void touch(const std::filesystem::path& path) {
    static int edits = 0;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++edits));
}

class ModHost {
public:
    TempFolder root;
    engine::world::World world;
    std::optional<scripting::ModRunner> runner;

    ModHost() {
        std::filesystem::create_directories(root / "mods");
        std::filesystem::create_directories(root / "saves");
        world.folders.mods = root / "mods";
        world.folders.saves = root / "saves";
    }

    void write_mod(std::string_view rel, std::string_view text) const { root.write("mods/" + std::string(rel), text); }

    // Makes the manager (scanning once) and starts the default experience; `builtin` is a folder
    // of built-in mods run in place beside the mods folder.
    void start(std::optional<std::filesystem::path> builtin = std::nullopt) {
        mark_ = next_mark();
        sys::log_info(mark_);
        world.folders.builtin = builtin;
        auto made = scripting::ModRunner::create(root / "mods", builtin);
        ASSERT_TRUE(made) << made.error();
        runner.emplace(std::move(*made));
        runner->start_default_experience(world, root / "saves");
    }

    // One frame that rescans, as if 250 ms had passed.
    void frame(double dt = 1.0 / 60.0) {
        runner->rescan_soon();
        runner->update(world, dt);
    }

    scripting::RunningMod& mod(std::string_view name) {
        auto it = std::ranges::find(runner->mods, name, &scripting::RunningMod::name);
        EXPECT_NE(it, runner->mods.end()) << name;
        return *it;
    }

    // The log lines written since start() or the last call.
    std::vector<std::string> logged() {
        std::vector<std::string> out;
        bool after = false;
        for (const sys::LogLine& line : sys::recent_log_lines(sys::kRecentLogLines)) {
            // Which experience runs has tests of its own.
            if (after && !line.text.starts_with("[experiences]"))
                out.push_back(line.is_error ? "ERROR " + line.text : line.text);
            if (line.text == mark_) after = true;
        }
        mark_ = next_mark();
        sys::log_info(mark_);
        return out;
    }

    static std::string problem(std::string_view tag) {
        for (const sys::Problem& p : sys::problems())
            if (p.tag == tag) return p.message;
        return "";
    }

private:
    static std::string next_mark() {
        static int n = 0;
        return "--- mark " + std::to_string(++n);
    }
    std::string mark_;
};
