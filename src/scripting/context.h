#pragma once
// The script context every script compiles against: the engine's standard library with its
// output going into an OutputCapture, then the app's native modules in a fixed order. The
// order matters because a later module may not take a name an earlier one holds. The shell
// defines it (app/script_context.cpp), where every layer's modules are at hand.
#include <memory>
#include <utility>

#include "base/result.h"
#include "rune/context.h"
#include "rune/native.h"
#include "rune/output.h"

namespace scripting {

// Where print, println and dbg write; the mod runner logs its lines after every call.
using OutputCapture = rune::OutputBuffer;

using ScriptContext = std::shared_ptr<const rune::Context>;

// Every app module, or the first module the engine refuses, with the engine's message.
base::Result<ScriptContext> build_context(std::shared_ptr<OutputCapture> output);

// The same, with the `test` module added last: for test runs and the code checker.
base::Result<ScriptContext> build_test_context(std::shared_ptr<OutputCapture> output);

// A context that holds the full root module alone, built once: objects that a host makes outside
// any script call (a test's or a benchmark's World) take their type record from it.
const rune::Context& host_types_context();

// The type record of one of the root module's native types, for such objects.
template <typename T>
std::shared_ptr<const rune::NativeType> host_type() {
    return host_types_context().native_type<T>();
}

template <typename T>
rune::Value host_object(T value) {
    return rune::Shared<T>::make(host_type<T>(), std::move(value)).value();
}

}  // namespace scripting
