// The folders `submit --all` lists when reading the mods folder fails part way through, as a
// disk or network file system can: this test binary's own readdir stands in front of the C
// library's and, when armed, fails one read with an I/O error.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "cloud/cli/submit_run.h"
#include "temp_folder.h"

namespace {

// How many reads go through before the failing one; below 0, none fails.
std::atomic<int> reads_before_failure{-1};

}  // namespace

extern "C" struct dirent* readdir(DIR* folder) {
    static const auto real = reinterpret_cast<struct dirent* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir"));
    if (reads_before_failure.load() == 0) {
        reads_before_failure = -1;
        errno = EIO;
        return nullptr;
    }
    if (reads_before_failure > 0) --reads_before_failure;
    return real(folder);
}

TEST(ModCandidates, AFailedReadOfTheFolderCostsNoModAfterIt) {
    TempFolder mods;
    const std::vector<std::string> names{"a", "b", "c", "d", "e"};
    for (const std::string& name : names) mods.write(name + "/mod.rn", "fn main() {}\n");
    const std::filesystem::path root = std::filesystem::canonical(mods.path());
    std::vector<std::filesystem::path> all;
    for (const std::string& name : names) all.push_back(root / name);

    // The first two reads give "." and "..": a failure there is one of opening the folder.
    for (int reads : {3, 4, 6}) {
        reads_before_failure = reads;
        const auto listed = cloud::cli::mod_candidates(mods.path());
        reads_before_failure = -1;
        ASSERT_TRUE(listed) << listed.error();
        EXPECT_EQ(*listed, all) << "failing after " << reads << " reads";
    }
}
