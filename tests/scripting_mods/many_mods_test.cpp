// Thousands of mods in one run: each loaded mod's VM must hold little address space, so that
// an app under an address-space limit does not abort partway through loading them.
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "address_space_cap.h"
#include "mod_host.h"

namespace {

constexpr int kMods = 3000;
constexpr rlim_t kAddressSpace = 4'000'000ull * 1024;  // `ulimit -v 4000000`

// Runs in a child: exits 0 when every mod loaded and ran a frame, 1 when some did not; an
// allocation past the limit aborts the child instead. It ends without the exit handlers: a
// static the parent's threads wait on (the time limit's watchdog) would hang them in the child.
void load_under_the_limit(const ModHost& host) {
    const rlimit limit{kAddressSpace, kAddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    auto made = scripting::ModRunner::create(host.root / "mods");
    if (!made) std::_Exit(3);
    engine::world::World world;
    world.folders.mods = host.root / "mods";
    made->update(world, 1.0 / 60.0);
    made->rescan_soon();
    made->update(world, 1.0 / 60.0);
    int loaded = 0;
    for (const scripting::RunningMod& mod : made->mods) loaded += mod.loaded();
    // The second frame's list names every mod the first one loaded.
    std::_Exit(loaded == kMods && world.mod_names.size() == kMods ? 0 : 1);
}

}  // namespace

TEST(ManyMods, ThreeThousandLoadUnderAFourGigabyteAddressSpace) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    ModHost host;
    for (int i = 0; i < kMods; ++i)
        host.write_mod("mod" + std::to_string(i) + "/mod.rn",
                       "pub fn init() { #{ calls: 0 } }\n"
                       "fn depth(n) { if n == 0 { 0 } else { 1 + depth(n - 1) } }\n"
                       "pub fn update(dt, state) { state.calls += depth(8); }\n");
    EXPECT_EXIT(load_under_the_limit(host), ::testing::ExitedWithCode(0), "");
}
