#include "sys/platform.h"

namespace sys {

void draw_frame_ui(app::FrameContext& /*frame*/) {}

}  // namespace sys
