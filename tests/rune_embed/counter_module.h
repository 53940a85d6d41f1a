#pragma once
// A small native module for the embedding tests: the root type `Counter` with fields,
// methods and protocols, and the module `counters` of free functions.
#include <memory>
#include <string>
#include <vector>

#include "rune/context.h"
#include "rune/module.h"

namespace rune::testing {

struct Counter {
    int64_t n = 0;
    std::string label;
    double speed = 1.0;
};

// A native iterator over high, high - 1, ..., low.
struct Countdown {
    int64_t low = 1;
    int64_t high = 0;
};

// Types with one protocol each that scripts cannot use as they would like.
struct Token {};   // INTO_ITER gives another Token, which has no NEXT
struct Broken {};  // NEXT returns no Option

// What host code keeps of the scripts' counters, as the World keeps its actors.
struct HostList {
    std::vector<Shared<Counter>> counters;
};

Module counter_type();
Module counters_module(std::shared_ptr<HostList> host);

// The standard library, then both modules.
std::shared_ptr<const Context> counter_context(std::shared_ptr<HostList> host = std::make_shared<HostList>());

}  // namespace rune::testing
