#include "scripting/time_limit.h"

#include "rune/budget.h"

namespace scripting {

std::expected<rune::Value, CallError> run_with_time_limit(std::expected<rune::Execution, rune::VmError> call,
                                                          std::chrono::steady_clock::time_point start,
                                                          std::chrono::steady_clock::duration limit) {
    if (!call) return std::unexpected(std::move(call.error()));
    rune::Execution& execution = *call;
    for (;;) {
        rune::budget::Scope slice(kSliceInstructions);
        switch (execution.resume()) {
            case rune::Status::Complete:
            case rune::Status::Yielded:
                return std::move(execution.value());
            case rune::Status::Error:
                return std::unexpected(std::move(execution.error()));
            case rune::Status::Limited:
                if (std::chrono::steady_clock::now() - start < limit) continue;
                TimeLimitError stopped;
                if (const std::optional<rune::DebugEntry> at = execution.location(); at && at->known())
                    stopped = {true, at->source, at->start};
                return std::unexpected(stopped);
        }
    }
}

}  // namespace scripting
