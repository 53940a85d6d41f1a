#pragma once
// Dependency packages that passed the lock check, remembered by their cache file's path and
// stamp (size and modification time) together with the dependency's name and lock entry. The
// check is a pure function of the file's bytes and the entry, and cache files are only ever
// replaced by a rename, which gives them a new stamp; so an unchanged file under an unchanged
// entry reuses the outcome without being read, and any change of either (a resolved or
// reinstalled dependency, an edited cache file) misses and is checked afresh.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/file_stamp.h"
#include "protocol/dependencies.h"

namespace mod_runtime {

// The package's script files as modules: (module key, text) in the package's file order.
using PackageModules = std::vector<std::pair<std::string, std::string>>;

struct VerifiedPackageKey {
    std::filesystem::path cache_file;
    base::FileStamp stamp;
    std::string name;
    protocol::LockedDependency locked;
    bool operator==(const VerifiedPackageKey&) const = default;
};

// Shared by the main thread, test runs and publishing jobs. Holds at most `budget` bytes of
// module text; the least recently used packages go first.
class VerifiedPackages {
public:
    explicit VerifiedPackages(size_t budget) : budget_(budget) {}

    std::shared_ptr<const PackageModules> find(const VerifiedPackageKey& key);
    void remember(VerifiedPackageKey key, std::shared_ptr<const PackageModules> modules);

    // The one the mod loader uses.
    static VerifiedPackages& shared();

private:
    struct Entry {
        VerifiedPackageKey key;
        std::shared_ptr<const PackageModules> modules;
        size_t bytes = 0;
    };
    size_t budget_;
    size_t held_ = 0;
    std::vector<Entry> entries_;  // most recently used last; few enough to scan
    std::mutex mutex_;
};

}  // namespace mod_runtime
