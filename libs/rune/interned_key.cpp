#include "rune/interned_key.h"

#include <mutex>
#include <unordered_set>

namespace rune {

InternedKey intern_key(std::string_view text) {
    // Left alive at exit: Objects freed by static destructors may still hold the pointers.
    static auto* keys = new std::unordered_set<std::string>();
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    return &*keys->emplace(text).first;
}

}  // namespace rune
