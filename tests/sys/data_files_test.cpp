// The app's own files of a data folder that may have come from someone else: writes that
// never go through a planted link, and reads within a bound that set aside what they can't use.
#include "sys/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "address_space_cap.h"
#include "sys/log.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// How many of the ring's recent lines hold `part`.
size_t lines_with(const std::string& part) {
    size_t n = 0;
    for (const sys::LogLine& line : sys::recent_log_lines(sys::kRecentLogLines)) n += line.text.find(part) != std::string::npos;
    return n;
}

}  // namespace

// A folder of the data folder that is a link out of it, or to nothing, is never written into,
// and said so once however often it is met; one that stays inside, and the data folder itself
// being a link, are written as any other.
TEST(DataFiles, NoWriteGoesThroughAFolderLinkOutOfTheDataFolder) {
    TempFolder outside;
    const struct {
        const char* link;    // in the data folder
        const char* target;  // "@" for the outside folder, else relative to the data folder
        const char* file;    // written, in the data folder
        bool written;
    } cases[] = {
        {"saves", "@", "saves/text_size.txt", false},
        {"saves/mods", "@", "saves/mods/racer.txt", false},
        {"saves/mods", "../../nowhere", "saves/mods/racer.txt", false},
        {"saves/mods", "../kept", "saves/mods/racer.txt", true},
        {"saves", "elsewhere/inside", "saves/ui/home.txt", true},
    };
    for (const auto& c : cases) {
        TempFolder data;
        fs::create_directories(data / "kept");
        fs::create_directories(data / "elsewhere/inside");
        fs::create_directories((data / c.link).parent_path());
        fs::create_directory_symlink(std::string(c.target) == "@" ? outside.path() : fs::path(c.target), data / c.link);
        const fs::path shown_data = data.path().parent_path() / ("through-" + data.path().filename().string());
        fs::create_directory_symlink(data.path(), shown_data);  // the data folder may itself be a link
        for (int time = 0; time < 2; ++time) {
            testing::internal::CaptureStderr();
            const base::Status written = sys::write_data_file(shown_data, shown_data / c.file, "1.25\n");
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(bool(written), c.written) << c.link << " -> " << c.target;
            if (!c.written) {
                EXPECT_NE(written.error().find((shown_data / c.link).string() + " is a link to "), std::string::npos)
                    << written.error();
            }
        }
        if (c.written) EXPECT_EQ(data.read(c.file), "1.25\n") << c.link << " -> " << c.target;
        else EXPECT_EQ(lines_with((shown_data / c.link).string() + " is a link to "), 1u) << c.link << " -> " << c.target;
        fs::remove(shown_data);
    }
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A link standing at the file itself is replaced, and what it led to keeps its bytes.
TEST(DataFiles, ALinkAtTheFileIsReplacedNotWrittenThrough) {
    TempFolder data, outside;
    outside.write(".bashrc", "the user's own file\n");
    fs::create_directories(data / "saves");
    fs::create_symlink("../../" + outside.path().filename().string() + "/.bashrc", data / "saves/recent_experiences.txt");
    ASSERT_TRUE(fs::exists(data / "saves/recent_experiences.txt")) << "the relative link reaches the file";
    ASSERT_TRUE(sys::write_data_file(data.path(), data / "saves/recent_experiences.txt", "racer\n"));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(data / "saves/recent_experiences.txt")));
    EXPECT_EQ(data.read("saves/recent_experiences.txt"), "racer\n");
    EXPECT_EQ(outside.read(".bashrc"), "the user's own file\n");
}

// Whatever can't be read within the bound is set aside beside the file under a new name, said
// in the log, and reads as missing: a sparse file of 3 GB costs no memory, under a cap that
// would fail an allocation of its size.
TEST(DataFiles, AFileThatCannotBeReadWithinItsBoundIsSetAside) {
    TempFolder outside;
    outside.write("victim.txt", "x");
    const struct {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& outside_file);
        const char* reason;
    } cases[] = {
        {"a sparse 3 GB file", [](const fs::path& at, const fs::path&) {
             (void)base::write_file_direct(at, "");
             fs::resize_file(at, std::uintmax_t(3) << 30);
         }, "larger than the 64 byte limit"},
        {"a file one byte over", [](const fs::path& at, const fs::path&) { (void)base::write_file_direct(at, std::string(65, '1')); },
         "larger than the 64 byte limit"},
        {"a link to a file outside", [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        TempFolder data;
        fs::create_directories(data / "saves");
        const fs::path file = data / "saves/text_size.txt";
        c.plant(file, outside / "victim.txt");
        testing::internal::CaptureStdout();
        std::optional<std::string> read;
        {
            const AddressSpaceCap cap(size_t(256) << 20);
            ASSERT_TRUE(cap.set());
            read = sys::read_data_file(data.path(), file, 64);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read, std::nullopt) << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << c.what;
        EXPECT_TRUE(fs::exists(fs::symlink_status(data / "saves/text_size.txt.unreadable"))) << c.what;
        EXPECT_EQ(lines_with(file.string() + " could not be read (" + c.reason + "): it was kept as " + file.string() +
                             ".unreadable, and the app goes on without it"),
                  1u)
            << c.what;
    }
    EXPECT_EQ(outside.read("victim.txt"), "x");
}

TEST(DataFiles, AFileWithinItsBoundReadsAndAMissingOneOrAFolderIsLeftAsItIs) {
    TempFolder data;
    data.write("saves/text_size.txt", std::string(64, '1'));
    EXPECT_EQ(sys::read_data_file(data.path(), data / "saves/text_size.txt", 64), std::string(64, '1'));
    EXPECT_EQ(sys::read_data_file(data.path(), data / "saves/missing.txt", 64), std::nullopt);
    EXPECT_EQ(sys::read_data_file(data.path(), data / "saves/text_size.txt/below", 64), std::nullopt);
    // A folder at the name is left for the writers to report.
    fs::create_directories(data / "saves/ui/home.txt");
    EXPECT_EQ(sys::read_data_file(data.path(), data / "saves/ui/home.txt", 64), std::nullopt);
    EXPECT_TRUE(fs::is_directory(data / "saves/ui/home.txt"));
    EXPECT_EQ(data.read("saves/text_size.txt"), std::string(64, '1'));
    EXPECT_FALSE(fs::exists(data / "saves/missing.txt.unreadable"));
    EXPECT_FALSE(fs::exists(data / "saves/ui/home.txt.unreadable"));
}

// A second file set aside goes beside the first; one in a folder that leads out of the data
// folder is left where it is, as nothing is changed out there.
TEST(DataFiles, SettingAsideKeepsWhatWasSetAsideBeforeAndStaysInside) {
    TempFolder data, outside;
    for (int time = 0; time < 2; ++time) {
        data.write("saves/cloud.json", std::string(100, '{'));
        testing::internal::CaptureStdout();
        EXPECT_EQ(sys::read_data_file(data.path(), data / "saves/cloud.json", 10), std::nullopt);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(data.read("saves/cloud.json.unreadable"), std::string(100, '{'));
    EXPECT_EQ(data.read("saves/cloud.json.unreadable.1"), std::string(100, '{'));

    outside.write("cloud.json", std::string(100, '{'));
    fs::create_directory_symlink(outside.path(), data / "linked");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(sys::read_data_file(data.path(), data / "linked/cloud.json", 10), std::nullopt);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(outside.read("cloud.json"), std::string(100, '{'));
    EXPECT_FALSE(fs::exists(outside / "cloud.json.unreadable"));
}
