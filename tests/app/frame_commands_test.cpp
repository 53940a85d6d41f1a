// The frame's command buffer is ended exactly once however the frame ends: cancelled when it
// fails before a swapchain texture is held, submitted after, and never again after the frame
// ended it itself. The ends are counted on a buffer that is never given to SDL.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/frame_commands.h"

namespace {

struct EndCounts {
    int submits = 0, fenced_submits = 0, cancels = 0;
    bool operator==(const EndCounts&) const = default;
};

void PrintTo(const EndCounts& c, std::ostream* out) {
    *out << c.submits << " submits, " << c.fenced_submits << " with a fence, " << c.cancels << " cancels";
}

EndCounts g_ends;
SDL_GPUCommandBuffer* g_ended_buffer = nullptr;

app::CommandBufferEnds counting_ends() {
    app::CommandBufferEnds ends;
    ends.submit = [](SDL_GPUCommandBuffer* b) { return g_ended_buffer = b, ++g_ends.submits, true; };
    ends.submit_with_fence = [](SDL_GPUCommandBuffer* b) {
        g_ended_buffer = b, ++g_ends.fenced_submits;
        return reinterpret_cast<SDL_GPUFence*>(b);
    };
    ends.cancel = [](SDL_GPUCommandBuffer* b) { return g_ended_buffer = b, ++g_ends.cancels, true; };
    return ends;
}

}  // namespace

TEST(FrameCommands, EndTheBufferExactlyOnceHoweverTheFrameEnds) {
    // A stand-in address: the counting ends never pass it to SDL.
    alignas(16) static char storage[16];
    SDL_GPUCommandBuffer* buffer = reinterpret_cast<SDL_GPUCommandBuffer*>(storage);
    struct Case {
        std::string frame;
        std::function<void(app::FrameCommands&)> run;
        EndCounts ends;
    };
    const std::vector<Case> cases = {
        {"the uploads fail", [](app::FrameCommands&) {}, {0, 0, 1}},
        {"the swapchain is held, then drawing fails", [](app::FrameCommands& c) { c.swapchain_acquired(); }, {1, 0, 0}},
        {"the frame submits",
         [](app::FrameCommands& c) {
             c.swapchain_acquired();
             EXPECT_TRUE(c.submit());
         },
         {1, 0, 0}},
        {"a screenshot submits with a fence",
         [&](app::FrameCommands& c) {
             c.swapchain_acquired();
             EXPECT_EQ(c.submit_with_fence(), reinterpret_cast<SDL_GPUFence*>(buffer));
         },
         {0, 1, 0}},
        {"a second submit after the first",
         [](app::FrameCommands& c) {
             c.swapchain_acquired();
             EXPECT_TRUE(c.submit());
             EXPECT_FALSE(c.submit());
             EXPECT_EQ(c.submit_with_fence(), nullptr);
         },
         {1, 0, 0}},
        {"submitted before the swapchain (nothing to draw)", [](app::FrameCommands& c) { EXPECT_TRUE(c.submit()); },
         {1, 0, 0}},
    };
    for (const Case& c : cases) {
        g_ends = {};
        g_ended_buffer = nullptr;
        {
            app::FrameCommands commands(buffer, counting_ends());
            EXPECT_EQ(commands.get(), buffer);
            c.run(commands);
        }
        EXPECT_EQ(g_ends, c.ends) << c.frame;
        EXPECT_EQ(g_ended_buffer, buffer) << c.frame;
    }

    // A frame that never got a buffer ends nothing.
    g_ends = {};
    { app::FrameCommands commands(nullptr, counting_ends()); }
    EXPECT_EQ(g_ends, EndCounts{});
}
