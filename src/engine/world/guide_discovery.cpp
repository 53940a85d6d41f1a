#include "engine/world/guide_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/file_status.h"
#include "base/json_depth.h"
#include "base/paths.h"
#include "base/text.h"
#include "sys/dir_entries.h"

namespace engine::world {
namespace {

namespace fs = std::filesystem;

struct GuideMod {
    std::string name;
    fs::path folder;
};

// A file by its path's text: most walks only ask for its status, and making a path object of
// each of thousands of files costs more than that.
struct GuideFile {
    std::string path;
    std::string stem;  // empty for `morvic-guide.json`
    bool is_link = true;  // unknown counts as a link, to be resolved
    bool in_guides = false;  // in the `guides` folder, not the mod folder itself
};

// The mod folders of one listed folder: every child folder not beginning with ".", named
// with `prefix` before its own name.
void add_mod_folders(const std::vector<sys::DirEntry>& entries, std::string_view prefix,
                     std::vector<GuideMod>& out) {
    for (const sys::DirEntry& entry : entries)
        if (entry.is_folder && !entry.name.starts_with('.')) out.push_back({std::string(prefix) + entry.name, entry.path});
}

// Namespace folders ("@ns") hold mods and are never mods themselves.
std::vector<GuideMod> guide_mods(const fs::path& mods) {
    std::vector<GuideMod> out;
    const auto entries = sys::read_dir_entries(mods);
    if (!entries) return out;
    for (const sys::DirEntry& entry : *entries) {
        if (!entry.is_folder || entry.name.starts_with('.')) continue;
        if (!entry.name.starts_with('@')) {
            out.push_back({entry.name, entry.path});
        } else if (const auto members = sys::read_dir_entries(entry.path)) {
            add_mod_folders(*members, entry.name + "/", out);
        }
    }
    std::ranges::stable_sort(out, {}, &GuideMod::name);
    return out;
}

std::vector<GuideFile> guide_files(const fs::path& folder) {
    std::vector<GuideFile> out;
    std::error_code ec;
    if (fs::is_regular_file(folder / "morvic-guide.json", ec)) out.push_back({(folder / "morvic-guide.json").native(), ""});
    const fs::path guides = folder / "guides";
    auto entries = sys::read_dir_names(guides);
    if (!entries) return out;
    std::vector<sys::DirName*> files;
    for (sys::DirName& entry : *entries)
        // ".json" alone is a name with no extension.
        if (!entry.is_folder && entry.name.size() > 5 && entry.name.ends_with(".json")) files.push_back(&entry);
    std::ranges::sort(files, {}, &sys::DirName::name);  // by the names' bytes
    for (const sys::DirName* file : files) {
        const std::string_view stem = std::string_view(file->name).substr(0, file->name.size() - 5);
        out.push_back({guides.native() + "/" + file->name, base::is_valid_utf8(stem) ? std::string(stem) : "guide",
                       file->is_link, true});
    }
    return out;
}

// Whether the file's real location lies inside the mods folder, given that its folder's does:
// a file that leads out of it (through a link) is passed over like a broken one, as asset
// paths refuse it. Only a link needs resolving (the listing tells which are), which keeps a
// walk over thousands of files cheap.
bool stays_inside(const GuideFile& file, const fs::path& real_mods) {
    std::error_code error;
    if (!file.is_link) return true;
    const fs::path real = fs::canonical(fs::path(file.path), error);
    return !error && base::path_within(real_mods, real);
}

// What tells that a file changed: a new one at the path, another size or another time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file; nothing for anything else.
std::optional<FileStamp> stamp_of(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStamp{info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
}

// The stamp of a regular file at `path` (through links); nothing for anything else or a missing one.
std::optional<FileStamp> stamp_at(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return stamp_of(info);
}

// A file as a walk found it: its guide, or nothing when it was passed over.
struct KnownGuide {
    FileStamp stamp;
    Guide guide;
    uint64_t walk = 0;  // the last walk that found it
};

// Unsigned integers past the signed range become floats, as guides expect; the depth bound
// of the reading keeps the recursion short.
void unsigned_to_float(rune::Json& json) {
    if (json.is_number_unsigned()) {
        const auto n = json.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) json = static_cast<double>(n);
    } else if (json.is_structured()) {
        for (rune::Json& item : json) unsigned_to_float(item);
    }
}

std::optional<rune::Json> parse_guide(const std::string& text) {
    if (!base::is_valid_utf8(text) || base::json_nesting_depth(text) > kMaxGuideJsonDepth) return std::nullopt;
    rune::Json json = rune::Json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    unsigned_to_float(json);
    return json;
}

void fill_in(rune::Json& guide, const std::string& mod, const std::string& stem) {
    // Room for the five keys at once: the object's entries are copied each time it grows.
    auto& entries = guide.get_ref<rune::Json::object_t&>();
    entries.reserve(entries.size() + 5);
    if (!guide.contains("id")) guide["id"] = stem.empty() ? mod : mod + ":" + stem;
    guide["mod"] = mod;
    if (!guide.contains("for")) guide["for"] = mod;
    if (!guide.contains("title")) guide["title"] = mod;
    if (!guide.contains("priority")) guide["priority"] = mod.starts_with("@morvic/") ? 10 : 50;
}

// A guide file of this walk and what the walk made of it.
struct WalkedFile {
    const GuideMod* mod = nullptr;
    GuideFile file;
    bool guides_inside = true;  // its mod's `guides` folder does not lead out of the mods folder
    std::optional<FileStamp> stamp;  // nothing: passed over, and not kept for the next walk
    bool read = false;  // read in this walk: what the last walk knew of it is replaced
    Guide guide;
};

using KnownGuides = std::unordered_map<std::string, KnownGuide>;

// Everything one file needs that no other file touches: whether it counts, its status, and its
// guide, read when the last walk did not know it by that status. `known` is only looked at.
void look_at(WalkedFile& walked, const fs::path& real_mods, const KnownGuides& known) {
    if ((!walked.guides_inside && walked.file.in_guides) || !stays_inside(walked.file, real_mods)) return;
    if (const auto last = known.find(walked.file.path); last != known.end()) {
        walked.stamp = stamp_at(walked.file.path);
        if (!walked.stamp) return;  // gone, or no regular file now
        if (*walked.stamp == last->second.stamp) {
            walked.guide = last->second.guide;
            return;
        }
    }
    // The one opening (without blocking, then its status) tells a regular file and reads it.
    struct stat status {};
    const base::Result<std::string> text =
        base::read_file_with_status(walked.file.path.c_str(), status, kMaxGuideFileBytes);
    walked.stamp = stamp_of(status);
    if (!walked.stamp) return;  // gone, or no regular file: never read
    walked.read = true;
    std::optional<rune::Json> json = text ? parse_guide(*text) : std::nullopt;
    if (!json) return;
    fill_in(*json, walked.mod->name, walked.file.stem);
    walked.guide = std::make_shared<const rune::Json>(std::move(*json));
}

// A mod's guide files, as the walk first finds them.
std::vector<WalkedFile> files_of(const GuideMod& mod, const fs::path& real_mods) {
    std::vector<WalkedFile> out;
    std::error_code error;
    // A mod folder or its `guides` folder may be a link too: resolved once for all its files.
    const fs::path real_folder = fs::canonical(mod.folder, error);
    if (error || !base::path_within(real_mods, real_folder)) return out;
    const fs::path real_guides = fs::canonical(mod.folder / "guides", error);
    const bool guides_inside = error || base::path_within(real_mods, real_guides);
    for (GuideFile& file : guide_files(mod.folder)) {
        WalkedFile& walked = out.emplace_back();
        walked.mod = &mod;
        walked.file = std::move(file);
        walked.guides_inside = guides_inside;
    }
    return out;
}

// A walk over thousands of small files mostly waits on the system, so the mods are listed and
// the files looked at on a few threads, once there are enough of them to pay for starting one.
constexpr std::size_t kModsPerThread = 8;
constexpr std::size_t kFilesPerThread = 512;
constexpr std::size_t kMostThreads = 4;

// Calls `each` with every index below `count`, on up to kMostThreads threads (the caller's one
// of them) as `count` has `per_thread` items for each. What one throws is thrown again here
// once all have stopped.
template <typename Each>
void for_each_index(std::size_t count, std::size_t per_thread, const Each& each) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    const std::size_t batch = std::max<std::size_t>(1, per_thread / 8);
    const auto work = [&] {
        try {
            for (std::size_t from; (from = next.fetch_add(batch)) < count;)
                for (std::size_t i = from; i < std::min(from + batch, count); ++i) each(i);
        } catch (...) {
            const std::lock_guard hold(failure_lock);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    };
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < std::min(count / per_thread, kMostThreads); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the others take its share
        }
    }
    work();
    helpers.clear();  // joins them
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

struct GuideWalks::Known {
    KnownGuides files;
    uint64_t walks = 0;
};

GuideWalks::GuideWalks() : known_(std::make_unique<Known>()) {}
GuideWalks::~GuideWalks() = default;

std::vector<Guide> GuideWalks::discover(const fs::path& mods) {
    std::vector<Guide> out;
    std::error_code error;
    const fs::path real_mods = fs::canonical(mods, error);
    if (error) return out;
    const uint64_t walk = ++known_->walks;
    const std::vector<GuideMod> found_mods = guide_mods(mods);
    std::vector<std::vector<WalkedFile>> listed(found_mods.size());
    for_each_index(found_mods.size(), kModsPerThread,
                   [&](std::size_t i) { listed[i] = files_of(found_mods[i], real_mods); });
    std::vector<WalkedFile> files;
    for (std::vector<WalkedFile>& of_mod : listed) std::ranges::move(of_mod, std::back_inserter(files));
    for_each_index(files.size(), kFilesPerThread,
                   [&](std::size_t i) { look_at(files[i], real_mods, known_->files); });
    out.reserve(files.size());
    for (WalkedFile& walked : files) {
        if (!walked.stamp) continue;
        KnownGuide& known = known_->files[walked.file.path];
        if (walked.read) {
            known.stamp = *walked.stamp;
            known.guide = walked.guide;
        }
        known.walk = walk;
        if (walked.guide) out.push_back(std::move(walked.guide));
    }
    std::erase_if(known_->files, [&](const auto& entry) { return entry.second.walk != walk; });
    return out;
}

std::vector<Guide> discover_guides(const fs::path& mods, const std::optional<fs::path>& builtin) {
    static std::mutex lock;
    // One each, as a walk forgets the files the walk before it found.
    static GuideWalks walks;
    static GuideWalks builtin_walks;
    const std::lock_guard hold(lock);
    std::vector<Guide> out = walks.discover(mods);
    if (!builtin) return out;
    for (Guide& guide : builtin_walks.discover(*builtin)) {
        const std::string mod = (*guide)["mod"].get<std::string>();  // always set by the walk
        std::error_code error;
        if (mod.starts_with("@morvic/") && !fs::exists(mods / std::u8string(mod.begin(), mod.end()), error))
            out.push_back(std::move(guide));
    }
    return out;
}

rune::Value guide_value(const rune::Json& json) {
    // A guide file nests at most kMaxGuideJsonDepth levels, well inside the conversion's bound.
    return rune::from_json(json).value_or(rune::Value());
}

}  // namespace engine::world
