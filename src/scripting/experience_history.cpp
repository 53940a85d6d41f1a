// Which experience ran last and which ones were played recently, kept in the saves folder.
// Losing one costs only the start-up choice or the list, so one that can't be read is set aside.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "scripting/experiences.h"
#include "sys/data_files.h"
#include "sys/log.h"

namespace scripting {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxRecent = 20;
// One experience's name, and a list of kMaxRecent of them, with room to spare.
constexpr size_t kCurrentFileBytes = 4096;
constexpr size_t kRecentFileBytes = 65536;

fs::path current_file(const fs::path& saves) { return saves / "current_experience.txt"; }
fs::path recent_file(const fs::path& saves) { return saves / "recent_experiences.txt"; }

}  // namespace

std::string read_current_experience(const fs::path& saves) {
    const auto bytes = sys::read_data_file(saves.parent_path(), current_file(saves), kCurrentFileBytes);
    if (!bytes || !base::is_valid_utf8(*bytes)) return std::string(kHomeExperience);
    const std::string_view name = base::trim_unicode(*bytes);
    return std::string(name.empty() ? kHomeExperience : name);
}

// A file that is not text reads as missing.
std::vector<std::string> recent_experiences(const fs::path& saves) {
    std::vector<std::string> names;
    const auto bytes = sys::read_data_file(saves.parent_path(), recent_file(saves), kRecentFileBytes);
    if (!bytes || !base::is_valid_utf8(*bytes)) return names;
    for (std::string_view line : base::split(*bytes, '\n')) {
        line = base::trim_unicode(line);
        if (!line.empty() && line != kHomeExperience) names.emplace_back(line);
    }
    return names;
}

void record_experience(const fs::path& saves, std::string_view name) {
    const base::Status current = sys::write_data_file(saves.parent_path(), current_file(saves), name);
    if (name == kHomeExperience) return sys::log_outcome("experience history", current);
    std::vector<std::string> names = recent_experiences(saves);
    std::erase(names, name);
    names.insert(names.begin(), std::string(name));
    if (names.size() > kMaxRecent) names.resize(kMaxRecent);
    const base::Status recent =
        sys::write_data_file(saves.parent_path(), recent_file(saves), fmt::format("{}\n", fmt::join(names, "\n")));
    sys::log_outcome("experience history", current ? recent : current);
}

}  // namespace scripting
