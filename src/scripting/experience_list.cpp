// The experiences of the mods folder, in the order the home screen shows them.
#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "scripting/experiences.h"
#include "sys/dir_entries.h"

namespace scripting {

namespace {

// Folders that may hold an experience: neither hidden nor a namespace folder.
bool is_candidate(const sys::DirEntry& entry) {
    // At the top level, '@' folders are left to the second loop of list_experiences. Inside a
    // namespace the same test stops a further level, so names have at most two parts.
    return entry.is_folder && !entry.name.starts_with('.') && !entry.name.starts_with('@');
}

void sort_for_home(std::vector<ExperienceInfo>& list) {
    // Order decides first, so 5 comes before 100 whatever the titles; titles only break ties.
    std::ranges::stable_sort(list, [](const ExperienceInfo& a, const ExperienceInfo& b) {
        return std::tie(a.order, a.title) < std::tie(b.order, b.title);
    });
}

}  // namespace

std::vector<ExperienceInfo> list_experiences(const std::filesystem::path& mods) {
    std::vector<ExperienceInfo> list;
    const auto entries = sys::read_dir_entries(mods);
    if (!entries) return list;
    for (const sys::DirEntry& entry : *entries)
        if (is_candidate(entry))
            if (auto info = read_experience_info(mods, entry.name)) list.push_back(std::move(*info));
    // Namespaces come after the plain folders, so the stable sort puts a plain experience first
    // when order and title are equal. A namespace folder that can't be listed is skipped without
    // losing the others.
    for (const sys::DirEntry& space : *entries) {
        if (!space.is_folder || !space.name.starts_with('@')) continue;
        const auto inner = sys::read_dir_entries(space.path);
        if (!inner) continue;
        for (const sys::DirEntry& entry : *inner)
            if (is_candidate(entry))
                if (auto info = read_experience_info(mods, fmt::format("{}/{}", space.name, entry.name)))
                    list.push_back(std::move(*info));
    }
    sort_for_home(list);
    return list;
}

std::vector<ExperienceInfo> list_experiences(const std::filesystem::path& mods,
                                             const std::optional<std::filesystem::path>& builtin) {
    std::vector<ExperienceInfo> list = list_experiences(mods);
    if (!builtin) return list;
    // Counted before anything is appended, so that built-in entries are compared only with the
    // user's own.
    const std::size_t own = list.size();
    for (ExperienceInfo& info : list_experiences(*builtin)) {
        // Taken anew on each pass, because push_back may move the list's storage and leave older
        // iterators dangling.
        const auto first = list.begin(), end = list.begin() + std::ptrdiff_t(own);
        if (info.name.starts_with("@morvic/") && std::ranges::find(first, end, info.name, &ExperienceInfo::name) == end)
            list.push_back(std::move(info));
    }
    // The appended entries need sorting in; on a full tie the user's own stay ahead of them.
    sort_for_home(list);
    return list;
}

}  // namespace scripting
