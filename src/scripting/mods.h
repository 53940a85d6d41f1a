#pragma once
// The mod runner as the run loop drives it: made on the mods folder, started on the default
// experience, updated once a frame. Loading and running mods comes with the script host.
#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace engine::world {
struct World;
}

namespace scripting {

inline constexpr double kFixedStep = 1.0 / 60.0;
inline constexpr double kMaxAccumulated = 1.0 / 15.0;

// Adds dt (a negative or NaN dt counts as 0) to the accumulator, capped at 1/15 s, and takes
// out as many whole fixed steps as it holds; returns their count.
std::uint32_t take_fixed_steps(double& accumulator, double dt);

class ModRunner {
public:
    static base::Result<ModRunner> create(const std::filesystem::path& mods);

    void start_default_experience(engine::world::World& world, const std::filesystem::path& saves);
    void update(engine::world::World& world, double dt);

    std::filesystem::path mods_folder;
    double accumulator = 0;
};

}  // namespace scripting
