// The lock that keeps a second app off a data folder: a file of its own, held by one process
// at a time whatever stands at its name, and never written to.
#include "sys/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "temp_folder.h"

// The lock is held for the process that took it: another finds it held, and it is free again
// once that process ends.
TEST(InstanceLock, IsHeldForTheProcessThatTookItUntilItEnds) {
    TempFolder dir;
    const std::filesystem::path file = dir / "morvic.instance.lock";
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const sys::InstanceLock lock = sys::InstanceLock::take(file);
        char byte = !lock.held_elsewhere() && !lock.failure() ? 1 : 0;
        (void)!write(ready[1], &byte, 1);  // the parent reads it; a lost byte fails its read
        (void)!read(done[0], &byte, 1);  // any end of the wait (the byte, or the parent gone) ends the child
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    {
        const sys::InstanceLock second = sys::InstanceLock::take(file);
        EXPECT_TRUE(second.held_elsewhere());
        EXPECT_FALSE(second.failure());
    }
    (void)!write(done[1], &byte, 1);  // the close below ends the child's wait even without the byte
    close(done[1]);
    int status = 0;
    waitpid(holder, &status, 0);
    const sys::InstanceLock after = sys::InstanceLock::take(file);
    EXPECT_FALSE(after.held_elsewhere());
    EXPECT_FALSE(after.failure());
    EXPECT_EQ(dir.read("morvic.instance.lock"), "") << "nothing is written to the lock file";
}

// A link (to a file outside or to nothing) or a folder planted at the lock's name is set aside
// and the lock taken on a fresh file, so a planted name can neither keep the app unlocked nor
// reach a file outside.
TEST(InstanceLock, WhatStandsAtTheNameInsteadOfAFileIsSetAside) {
    namespace fs = std::filesystem;
    TempFolder outside;
    outside.write("victim.txt", "the user's own file\n");
    const struct {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& outside_file);
    } cases[] = {
        {"a link to a file outside", [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); }},
        {"a link to nothing", [](const fs::path& at, const fs::path&) { fs::create_symlink("nowhere/at/all", at); }},
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const fs::path file = dir / "morvic.instance.lock";
        c.plant(file, outside / "victim.txt");
        const sys::InstanceLock lock = sys::InstanceLock::take(file);
        EXPECT_EQ(lock.failure(), std::nullopt) << c.what;
        EXPECT_FALSE(lock.held_elsewhere()) << c.what;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.what;
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "morvic.instance.lock.unreadable"))) << c.what;
    }
    EXPECT_EQ(outside.read("victim.txt"), "the user's own file\n");
}

TEST(InstanceLock, AFolderThatCannotHoldTheFileSaysWhy) {
    const sys::InstanceLock lock = sys::InstanceLock::take("/nonexistent-folder/morvic.instance.lock");
    EXPECT_FALSE(lock.held_elsewhere());
    ASSERT_TRUE(lock.failure());
    EXPECT_EQ(*lock.failure(), "No such file or directory");
}
