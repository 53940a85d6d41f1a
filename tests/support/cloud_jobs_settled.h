#pragma once
// Waiting for a cloud state's requests, so that none outlives its test: a job's thread still at
// work as the program ends races the network libraries' own teardown at exit.
#include <chrono>
#include <filesystem>
#include <thread>

#include "cloud/cloud_state.h"

// Polls until no job is in flight (the events applied and their follow-ups done); false when
// one is still at work after 20 s.
inline bool cloud_jobs_settled(cloud::CloudState& state, const std::filesystem::path& saves) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
        state.poll(saves);
        if (!state.job) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
