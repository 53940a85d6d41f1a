// A second start of the app on a data folder that a running app holds (as opening a join link
// does): it says so in one line and ends, cutting neither the running app's log nor changing
// its mods, and a join link it was given reaches the running app's join prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "child_process.h"
#include "live_app.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Every file under the data folder's mods, with its size and time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> mods_files(const TempFolder& data) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data / "mods"))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), data.path()).string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

ChildResult start_again(const TempFolder& data, std::vector<std::string> args = {}) {
    args.insert(args.begin(), MORVIC_EXECUTABLE);
    return ChildProcess(args, {{"MORVIC_DATA_DIR", data.path().string()}}, data.path().string())
        .wait(std::chrono::seconds(20));
}

}  // namespace

TEST(SecondApp, LeavesTheRunningAppsFolderAloneAndHandsItTheJoinLink) {
    TempFolder data;
    write_mods(data, "pub fn init() { }\n");
    LiveApp first(data);
    ASSERT_TRUE(first.wait_for("[probe] loaded")) << first.seen() << first.errors();
    // The console has the line a moment before the file does.
    ASSERT_TRUE(first.wait_until([&] { return data.read("morvic.log").find("[probe] loaded") != std::string::npos; }))
        << data.read("morvic.log");
    const auto mods_before = mods_files(data);
    const std::string log_before = data.read("morvic.log");
    const std::string running = "Morvic is already running on the data folder " + data.path().string();

    const ChildResult plain = start_again(data);
    EXPECT_EQ(plain.status, 1) << plain.out << plain.err;
    EXPECT_EQ(plain.err, running + ", so this one ends\n");
    EXPECT_EQ(plain.out, "");

    const ChildResult joining = start_again(data, {"morvic://join/ABCD-2345"});
    EXPECT_EQ(joining.status, 0) << joining.out << joining.err;
    EXPECT_EQ(joining.err, running + ": the join link went to it\n");
    EXPECT_TRUE(first.wait_for_widget("Sign in to join group with code ABCD-2345")) << first.tree_text();

    EXPECT_EQ(mods_files(data), mods_before);
    const std::string log_after = data.read("morvic.log");
    EXPECT_TRUE(log_after.starts_with(log_before)) << log_after;
    EXPECT_EQ(log_after.find('\0'), std::string::npos) << "the running app's log was cut under it";
}
