#pragma once
// While one of these lives, a death test's statement runs in a fresh process of the test
// program (started again for that one case) instead of a fork of this one: nothing that earlier
// cases of the program left behind (the allocator's free room, a process-wide counter) reaches it.
#include <string>

#include <gtest/gtest.h>

class FreshProcessDeathTests {
public:
    FreshProcessDeathTests() : previous_(GTEST_FLAG_GET(death_test_style)) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~FreshProcessDeathTests() { GTEST_FLAG_SET(death_test_style, previous_); }
    FreshProcessDeathTests(const FreshProcessDeathTests&) = delete;
    FreshProcessDeathTests& operator=(const FreshProcessDeathTests&) = delete;

private:
    std::string previous_;
};
