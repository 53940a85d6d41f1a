#pragma once
// A byte count as people read it: bytes, whole KB, or MB with one decimal.
#include <cstdint>
#include <string>

namespace cloud::publish {

std::string size_text(std::uint64_t size);

}  // namespace cloud::publish
