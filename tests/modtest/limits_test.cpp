// Hostile scripts through the real executables, each under a memory cap and a timeout so that a
// regression cannot take the machine: every one fails its own test or its compile with a clear
// error, and the process ends normally. The full disk also runs as a mod, where the calls after
// a failed write show what it left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine/world/cloud_saves.h"
#include "mod_host.h"
#include "temp_folder.h"

using testing::HasSubstr;
using testing::Not;

namespace {

const std::string kFixtures = MORVIC_TEST_FIXTURES "/limits";
constexpr rlim_t kAddressCap = rlim_t{3} << 30;  // the 1 GiB budget, a doubling past it, the program

ChildResult morvic_test(const std::string& mod, ChildLimits limits = {kAddressCap, 0}) {
    ChildProcess child({MORVIC_EXECUTABLE, "test", mod}, {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}}, kFixtures,
                       limits);
    // Doubling a string up to the budget copies gigabytes: minutes on a loaded machine.
    return child.wait(std::chrono::seconds(300));
}

ChildResult rune_tool(const std::string& verb, const std::string& file, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {RUNE_EXECUTABLE, verb};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    ChildProcess child(args, {}, ".", {kAddressCap, 0});
    return child.wait(std::chrono::seconds(60));
}

// "FAIL  name at file:line\n      message\n" for a failed test, "ok    name" for a passed one.
std::string failure_of(const std::string& report, const std::string& test) {
    const size_t at = report.find("FAIL  " + test + " at ");
    if (at == std::string::npos) return "<passed or missing>";
    const size_t line = report.find('\n', at) + 1;
    return report.substr(line, report.find('\n', line) - line);
}

bool passed(const std::string& report, const std::string& test) {
    return report.find("ok    " + test + " (") != std::string::npos;
}

}  // namespace

TEST(Limits, ScriptsOverTheMemoryBudgetFailWithOutOfMemory) {
    const ChildResult r = morvic_test("memory");
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* test : {"doubling_a_string_without_end", "a_string_with_the_largest_capacity",
                             "a_vector_of_four_billion_slots"})
        EXPECT_THAT(failure_of(r.out, test),
                    HasSubstr("Out of memory: script values exceeded the limit of `1073741824` bytes"))
            << test << "\n" << r.out;
    EXPECT_TRUE(passed(r.out, "ten_megabytes_stay_within_the_budget")) << r.out;
    EXPECT_THAT(r.out, HasSubstr("memory: 1 passed, 3 failed"));
}

TEST(Limits, TheRuneCommandHoldsScriptsToTheSameBudget) {
    const std::string limit = std::to_string(64 << 20);
    const std::string over = "Out of memory: script values exceeded the limit of `" + limit + "` bytes";
    const ChildResult tested = rune_tool("test", kFixtures + "/memory/mod.rn", {"--memory-limit", limit});
    EXPECT_EQ(tested.status, 1) << tested.err;
    EXPECT_THAT(tested.out, HasSubstr("test ten_megabytes_stay_within_the_budget ... ok"));
    EXPECT_THAT(tested.out, HasSubstr("1 passed, 3 failed"));
    for (const char* test : {"doubling_a_string_without_end", "a_string_with_the_largest_capacity",
                             "a_vector_of_four_billion_slots"})
        EXPECT_THAT(tested.out, HasSubstr(std::string("test ") + test + " ... FAILED\n  ")) << tested.out;
    size_t breaches = 0;
    for (size_t at = tested.out.find(over); at != std::string::npos; at = tested.out.find(over, at + 1)) ++breaches;
    EXPECT_EQ(breaches, 3u) << tested.out;

    struct Case {
        const char* body;
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"let s = \"x\"; loop { s = s + s; }", {"--memory-limit", limit}, over},
        {"let s = String::with_capacity(i64::MAX); s.push('x');", {"--memory-limit", limit}, over},
        {"let v = []; v.resize(4000000000, 0);", {"--memory-limit", limit}, over},
        // 1 GiB unless told otherwise, as mods have.
        {"let s = String::with_capacity(i64::MAX);", {}, "Out of memory: script values exceeded the limit of `1073741824` bytes"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        folder.write("main.rn", std::string("pub fn main() { ") + c.body + " }\n");
        const ChildResult r = rune_tool("run", (folder / "main.rn").string(), c.options);
        EXPECT_EQ(r.status, 1) << c.body << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr("error: " + c.message + "\n")) << c.body;
    }
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--memory-limit", "lots"},
                                                std::vector<std::string>{"--memory-limit", "0"}}) {
        const ChildResult r = rune_tool("run", (folder / "main.rn").string(), bad);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: --memory-limit takes a whole number of bytes, like 1073741824\n");
    }
}

// Eight-bit mono samples at 8 kHz, all silence: 48 times their size once decoded.
void write_silent_wav(const std::filesystem::path& path, uint32_t frames) {
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4), u32(36 + frames), out.write("WAVE", 4);
    out.write("fmt ", 4), u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    out.write("data", 4), u32(frames);
    out << std::string(frames, '\x80');
}

// A sound or texture counts in the memory budget like script values: past it, the budget's message.
TEST(Limits, AssetsThatDoNotFitInMemorySaySo) {
    TempFolder folder;
    folder.write("mods/big/mod.rn",
                 "pub fn init() {}\n"
                 "#[test]\nfn a_long_sound() { sound(\"long\"); }\n"
                 "#[test]\nfn many_textures() { let all = []; loop { all.push(Texture::new(4096, 4096)); } }\n");
    write_silent_wav(folder / "mods/big/long.wav", 32u << 20);  // 70 minutes, 1.5 GiB decoded
    ChildProcess child({MORVIC_EXECUTABLE, "test", "big"}, {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}},
                       (folder / "mods").string(), {kAddressCap, 0});
    const ChildResult r = child.wait(std::chrono::seconds(300));
    EXPECT_EQ(r.status, 1) << r.err;
    // Both count in the test's memory budget, which stops them before the system refuses.
    const std::string over = "Out of memory: script values exceeded the limit of `1073741824` bytes";
    EXPECT_THAT(failure_of(r.out, "a_long_sound"), HasSubstr(over)) << r.out;
    EXPECT_THAT(failure_of(r.out, "many_textures"), HasSubstr(over)) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("memory for script values")));
}

TEST(Limits, DeepValuesDropWhileComparingAndHashingThemFail) {
    const ChildResult r = morvic_test("deep_values");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(passed(r.out, "deep_values_are_dropped")) << r.out;
    EXPECT_TRUE(passed(r.out, "a_deep_value_prints_cut_short")) << r.out;
    EXPECT_TRUE(passed(r.out, "values_within_the_limit_compare")) << r.out;
    for (const char* test : {"comparing_deep_vectors", "ordering_deep_options", "comparing_deep_objects"})
        EXPECT_EQ(failure_of(r.out, test), "      cannot compare values nested deeper than 1000 levels") << r.out;
    EXPECT_EQ(failure_of(r.out, "a_deep_key"), "      cannot hash values nested deeper than 1000 levels") << r.out;
}

TEST(Limits, ValuesThatContainThemselvesFailToCompareAndHash) {
    const ChildResult r = morvic_test("cyclic_values");
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* test : {"equal_cycles", "ordering_cycles", "sorting_cycles"})
        EXPECT_EQ(failure_of(r.out, test), "      cannot compare a value that contains itself") << test << "\n" << r.out;
    EXPECT_EQ(failure_of(r.out, "a_cycle_as_key"), "      cannot hash a value that contains itself") << r.out;
    EXPECT_TRUE(passed(r.out, "a_cycle_prints")) << r.out;
}

TEST(Limits, ASaveOnAFullDiskFailsWhenTheCallEnds) {
    // The test's saves are over the file size cap, as on a full disk.
    const ChildResult r = morvic_test("full_disk", {kAddressCap, 64 * 1024});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(passed(r.out, "a_save_that_does_not_fit_fails_when_the_call_ends")) << r.out;
    EXPECT_THAT(r.out + r.err, HasSubstr("[mod full_disk] save failed: ")) << r.out << r.err;
    EXPECT_THAT(r.out + r.err, HasSubstr("full_disk.txt.tmp: File too large")) << r.out << r.err;
}

namespace {

// This process's file size cap, lowered for one scope; past it a write fails with EFBIG
// instead of the signal ending the process.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        const rlimit cap{bytes, before_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &cap);
        on_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, on_signal_);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit before_{};
    void (*on_signal_)(int) = nullptr;
};

}  // namespace

// The same fixture as a running mod, where later calls show what a failed write left: init's
// small save fits on the full disk, each frame's large one fails, the file keeps init's text
// byte for byte, and the next call finds init's entries and not the failed ones.
TEST(Limits, ASaveOnAFullDiskLeavesThePreviousFileWhole) {
    ModHost host;
    std::filesystem::create_directories(host.root / "mods/full_disk");
    std::filesystem::copy_file(kFixtures + "/full_disk/mod.rn", host.root / "mods/full_disk/mod.rn");
    {
        const FileSizeCap full(64 * 1024);
        host.start();
        host.frame();
        host.frame();
    }
    const std::string seen = "[full_disk] level Some(\"3\"), notes None";
    EXPECT_EQ(std::ranges::count(host.logged(), seen), 2) << seen;
    EXPECT_EQ(host.root.read("saves/mods/full_disk.txt"), "level\t3\n");
    EXPECT_FALSE(std::filesystem::exists(host.root / "saves/mods/full_disk.txt.tmp"));
    EXPECT_THAT(ModHost::problem("mod full_disk"), HasSubstr("save failed: "));
    EXPECT_THAT(ModHost::problem("mod full_disk"), HasSubstr("File too large"));
    // Only init's entry is marked for the cloud.
    const auto index = engine::world::read_save_sync_index(host.root / "saves");
    ASSERT_TRUE(index.entries.contains("full_disk"));
    EXPECT_EQ(index.entries.at("full_disk").size(), 1u);
    EXPECT_TRUE(index.entries.at("full_disk").contains("level"));
}

// Chains the parser builds in a loop, far deeper than any nesting it allows.
TEST(Limits, HugeChainsCompileOrFailWithADiagnostic) {
    std::string sum = "1";
    std::string calls = "\"x\"";
    std::string arms = "if n == 0 { 0 }";
    for (int i = 1; i < 40000; ++i) {
        sum += " + 1";
        calls += ".len().to_string()";
        arms += " else if n == " + std::to_string(i) + " { " + std::to_string(i) + " }";
    }
    TempFolder folder;
    folder.write("sum.rn", "pub fn main() { " + sum + " }\n");
    folder.write("calls.rn", "pub fn main() { " + calls + " }\n");
    folder.write("arms.rn", "fn pick(n) { " + arms + " else { -1 } }\npub fn main() { println!(\"{}\", pick(39999)); }\n");
    for (const char* file : {"sum.rn", "calls.rn"}) {
        const ChildResult r = rune_tool("run", (folder / file).string());
        EXPECT_EQ(r.status, 1) << file << r.err;
        EXPECT_THAT(r.out + r.err, HasSubstr("Expression is too deep, at most 1000 levels are supported")) << file;
    }
    // An `else if` chain has no depth to speak of: it compiles and runs.
    const ChildResult arms_run = rune_tool("run", (folder / "arms.rn").string());
    EXPECT_EQ(arms_run.status, 0) << arms_run.err;
    EXPECT_THAT(arms_run.out, HasSubstr("39999"));

    folder.write("mods/deep/mod.rn", "pub fn init() {}\n#[test]\nfn t() { " + sum + "; }\n");
    ChildProcess child({MORVIC_EXECUTABLE, "test", "deep"}, {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}},
                       (folder / "mods").string(), {kAddressCap, 0});
    const ChildResult tested = child.wait(std::chrono::seconds(60));
    EXPECT_EQ(tested.status, 2) << tested.err;
    EXPECT_THAT(tested.err, HasSubstr("Expression is too deep, at most 1000 levels are supported"));
}

TEST(Limits, TheCheckerResolvesNoFilesForATextWithoutAPath) {
    const ChildResult r = morvic_test("checker");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(passed(r.out, "file_modules_of_a_text_are_not_found")) << r.out;
}

// One long line of errors: a bounded report, each quoted line cut around its mark.
TEST(Limits, ALineOfThousandsOfErrorsGivesABoundedReport) {
    std::string line = "pub fn init() {}\n#[test]\nfn t() {";
    for (int i = 0; i < 6000; ++i) line += " let = 1;";
    line += " }\n";
    TempFolder folder;
    folder.write("mods/noisy/mod.rn", line);
    ChildProcess child({MORVIC_EXECUTABLE, "test", "noisy"}, {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}},
                       (folder / "mods").string(), {kAddressCap, 0});
    const ChildResult r = child.wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 2) << r.err.substr(0, 2000);
    EXPECT_LT(r.err.size(), 50'000u);
    EXPECT_THAT(r.err, HasSubstr("and 5950 more errors in "));
    // The mark under the 50th error sits inside a window of the line, not 3,000 columns in.
    EXPECT_THAT(r.err, Not(HasSubstr(std::string(400, ' '))));
    EXPECT_THAT(r.err, HasSubstr("3 │ …; let = 1; let = 1;"));
    EXPECT_THAT(r.err, HasSubstr(" let =…\n"));
}

// A mod folder that links to itself twice: the module tree would double at every level.
TEST(Limits, AModuleFileReachedTwiceIsRefused) {
    TempFolder folder;
    folder.write("mods/loops/mod.rn", "mod a;\nmod b;\npub fn init() {}\n#[test]\nfn t() {}\n");
    std::filesystem::create_directory_symlink(".", folder / "mods/loops/a");
    std::filesystem::create_directory_symlink(".", folder / "mods/loops/b");
    ChildProcess child({MORVIC_EXECUTABLE, "test", "loops"}, {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}},
                       (folder / "mods").string(), {kAddressCap, 0});
    const ChildResult r = child.wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr("a/mod.rn is already part of this build: a folder links back into it"));
    EXPECT_THAT(r.err, HasSubstr("mod.rn:1:1"));
}
