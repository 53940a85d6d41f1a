#include "scripting/mods.h"

#include <algorithm>
#include <cmath>

namespace scripting {

std::uint32_t take_fixed_steps(double& accumulator, double dt) {
    if (!(dt > 0)) dt = 0;
    accumulator = std::min(accumulator + dt, kMaxAccumulated);
    // A tiny tolerance keeps 1/30 s from counting as 1.999... steps.
    const auto steps = static_cast<std::uint32_t>(std::floor(accumulator / kFixedStep + 1e-9));
    accumulator = std::max(accumulator - steps * kFixedStep, 0.0);
    return steps;
}

base::Result<ModRunner> ModRunner::create(const std::filesystem::path& mods) {
    ModRunner runner;
    runner.mods_folder = mods;
    return runner;
}

void ModRunner::start_default_experience(engine::world::World& /*world*/, const std::filesystem::path& /*saves*/) {}

void ModRunner::update(engine::world::World& /*world*/, double dt) {
    // Each fixed step runs the mods' fixed update once they can be loaded.
    take_fixed_steps(accumulator, dt);
}

}  // namespace scripting
