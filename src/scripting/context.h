#pragma once
// The script context every script compiles against: the engine's standard library with its
// output going into an OutputCapture, then the app's native modules in a fixed order. The
// order matters because a later module may not take a name an earlier one holds.
#include <memory>

#include "base/result.h"
#include "rune/context.h"
#include "rune/output.h"

namespace scripting {

// Where print, println and dbg write; the mod runner logs its lines after every call.
using OutputCapture = rune::OutputBuffer;

using ScriptContext = std::shared_ptr<const rune::Context>;

// Every app module, or the first module the engine refuses, with the engine's message.
base::Result<ScriptContext> build_context(std::shared_ptr<OutputCapture> output);

// The same, with the `test` module added last: for test runs and the code checker.
base::Result<ScriptContext> build_test_context(std::shared_ptr<OutputCapture> output);

}  // namespace scripting
