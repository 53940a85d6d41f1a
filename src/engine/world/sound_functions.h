#pragma once
// The root functions `tone` and `sound`: a Sound per (mod, argument), cached in the World so
// that calling them at every game event costs one lookup.
#include <expected>
#include <string_view>

#include "base/result.h"
#include "rune/value.h"
#include "rune/vm.h"

namespace engine::world {

// Notes as text, or a number in its decimal form; "tone takes notes like "C5 E5 G5" or a
// frequency like 440" for any other value.
base::Result<rune::Value> tone(rune::Vm& vm, const rune::Value& notes);
// The name found as .wav, then .ogg; the key is the name as written.
base::Result<rune::Value> sound(rune::Vm& vm, std::string_view name);

// The shortest decimal text that reads back as the same number, without an exponent:
// 440.0 gives "440", 1e21 "1000000000000000000000".
std::string plain_decimal(double value);

}  // namespace engine::world
