/*
 * Caches package module texts up to a byte budget, with one mutex guarding the entries and their
 * running total. Callers share the text by pointer, so a package in use outlives its removal from
 * the cache.
 */
#include "mod_runtime/verified_packages.h"

#include <algorithm>


namespace mod_runtime {
namespace {

// Room for the dependencies of a few large mods; a package beyond it is simply checked again.
constexpr size_t kSharedBudget = 64 * 1024 * 1024;

size_t text_bytes(const PackageModules& modules) {
    size_t bytes = 0;
    for (const auto& [key, text] : modules) bytes += key.size() + text.size();
    return bytes;
}

}  // namespace

std::shared_ptr<const PackageModules> VerifiedPackages::find(const VerifiedPackageKey& key) {
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    if (found == entries_.end()) return nullptr;
    // Moves the hit to the back and keeps the others in order: a hit on A turns A, B, C into B, C,
    // A.
    std::rotate(found, found + 1, entries_.end());
    return entries_.back().modules;
}

void VerifiedPackages::remember(VerifiedPackageKey key, std::shared_ptr<const PackageModules> modules) {
    const size_t bytes = text_bytes(*modules);
    // Without this, the loop below would empty the list and then still ask for its front.
    if (bytes > budget_) return;
    std::lock_guard lock(mutex_);
    // Two threads can miss and check the same package at once; the second result is dropped.
    if (std::ranges::find(entries_, key, &Entry::key) != entries_.end()) return;
    while (held_ + bytes > budget_) {
        held_ -= entries_.front().bytes;
        entries_.erase(entries_.begin());
    }
    held_ += bytes;
    entries_.push_back({std::move(key), std::move(modules), bytes});
}

VerifiedPackages& VerifiedPackages::shared() {
    static VerifiedPackages packages(kSharedBudget);
    return packages;
}

}  // namespace mod_runtime
