#pragma once
// Object keys named in code (field sites, `#{..}` literals), interned for the whole process:
// one string per text, never freed, so two interned keys hold the same text exactly when
// they are the same pointer. Units and Objects on any thread may share them, since they
// are never written after interning; interning itself takes a lock and is done when a unit
// is built, not while scripts run.
#include <string>
#include <string_view>

namespace rune {

using InternedKey = const std::string*;

InternedKey intern_key(std::string_view text);

}  // namespace rune
