#pragma once
// Path hashes built a segment at a time, for paths whose last segment carries a turbofish.
#include "rune/hash.h"

namespace rune {
// The path `path_hash` with one more segment whose own hash is given: with `hash_ident(name)`
// this is the plain path; with a `hash_with_params` one it is the path called with a turbofish.
Hash hash_path_append(Hash path_hash, Hash segment_hash);
}  // namespace rune
