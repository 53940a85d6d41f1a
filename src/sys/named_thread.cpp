/*
 * Runs a function on a detached thread and turns a failed start into an error status.
 */
#include "sys/named_thread.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace sys {

base::Status start_named_thread(const char* name, std::function<void()> body) {
    try {
        std::thread([name, body = std::move(body)] {
            // Only the pointer was captured, so the name's text must stay valid until this call.
            pthread_setname_np(pthread_self(), name);
            body();
        }).detach();
        return {};
    } catch (const std::system_error& error) {
        return base::fail(error.what());
    }
}

}  // namespace sys
