#pragma once
// The native types of the app's script context, for tests and benchmarks that give the World
// objects (Timers, Buttons) without running a script.
#include <memory>

#include "engine/world/world.h"
#include "scripting/context.h"

template <typename T>
engine::world::NativeTypeRef app_type() {
    static const scripting::ScriptContext context =
        scripting::build_context(std::make_shared<scripting::OutputCapture>()).value();
    return context->native_type<T>();
}
