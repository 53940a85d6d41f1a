#pragma once
// A server on 127.0.0.1 that takes connections into its backlog and never answers.
#include <string>

#include "loopback_listener.h"

class SilentServer {
public:
    std::string url() const { return listener_.url(); }

private:
    LoopbackListener listener_{4};
};
