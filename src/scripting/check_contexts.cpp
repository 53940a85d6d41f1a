#include "scripting/check_contexts.h"

#include <memory>
#include <optional>

namespace scripting {
namespace {

// Empty until first use, then the context or null for good.
using Slot = std::optional<ScriptContext>;

template <typename Build>
ScriptContext slot_context(Slot& slot, Build build) {
    if (!slot) {
        auto built = build(std::make_shared<OutputCapture>());
        slot = built ? std::move(*built) : nullptr;
    }
    return *slot;
}

}  // namespace

ScriptContext plain_check_context() {
    thread_local Slot slot;
    return slot_context(slot, build_context);
}

ScriptContext test_check_context() {
    thread_local Slot slot;
    return slot_context(slot, build_test_context);
}

}  // namespace scripting
