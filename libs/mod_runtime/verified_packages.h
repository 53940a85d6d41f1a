#pragma once
// Dependency packages that passed the lock check, remembered by the SHA-256 of their cache
// file's bytes together with the dependency's name and lock entry. The check is a pure
// function of exactly those inputs, so a package whose bytes and entry are unchanged can
// reuse the outcome; any change of either (a resolved or reinstalled dependency, an edited
// cache file) misses and is checked afresh. Every compile still reads every cache file.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/dependencies.h"

namespace mod_runtime {

// The package's script files as modules: (module key, text) in the package's file order.
using PackageModules = std::vector<std::pair<std::string, std::string>>;

struct VerifiedPackageKey {
    std::array<unsigned char, 32> file_digest{};
    std::string name;
    protocol::LockedDependency locked;
    bool operator==(const VerifiedPackageKey&) const = default;
};

VerifiedPackageKey verified_package_key(std::string_view cache_file_bytes, std::string_view name,
                                        const protocol::LockedDependency& locked);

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
