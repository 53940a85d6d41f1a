#pragma once
// The picture cache's covers, fetched from the server with the shared session.
#include "ui/components/pictures.h"

namespace cloud {

::ui::components::CoverSource cover_source();

}  // namespace cloud
