/*
 * Assembles the contexts that scripts are compiled and run against. filled_builder installs the
 * standard modules and then each entry of app_modules, and build_context and build_test_context
 * turn the filled builder into a finished context. host_types_context stands apart: it holds only
 * the root module and is built once for the whole process, while the other two make a new context
 * on every call.
 */
#include "scripting/context.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_module.h"
#include "editor/editor_module.h"
#include "engine/world/api/draw_module.h"
#include "engine/world/api/guide_module.h"
#include "engine/world/api/music_module.h"
#include "engine/world/api/pointer_module.h"
#include "engine/world/api/root_module.h"
#include "mod_runtime/math_module.h"
#include "mod_runtime/table_module.h"
#include "rune/module.h"
#include "scripting/code_module.h"
#include "scripting/rooms.h"
#include "scripting/test_module.h"
#include "modui/app_api/app_module.h"
#include "modui/ui_module.h"

namespace app {
namespace {

using Installer = std::function<base::Status(rune::ContextBuilder&)>;

// Adapts a function that cannot fail to the Installer form. It is called when the installer runs,
// not when the list is made, so each context gets a module of its own.
Installer module(std::function<rune::Module()> make) {
    return [make = std::move(make)](rune::ContextBuilder& context) { return context.install(make()); };
}

// A new module joins both the normal and the test context by being added here. Entries whose
// registration can fail unwrap it with TRY, which passes the error out as the installer's status;
// the return type is spelled out so that this error and the result of install share one type.
std::vector<Installer> app_modules() {
    return {
        [](rune::ContextBuilder& context) -> base::Status {
            // The UI types are handed in as a callback, so the root module can include them
            // without the engine layer naming modui. host_types_context passes the same callback;
            // keep the two alike, or the contexts will differ in their root types.
            return context.install(TRY(engine::world::api::register_root_module(modui::register_ui_types)));
        },
        mod_runtime::install_math_module,
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(engine::world::api::register_music_module()));
        },
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(engine::world::api::register_draw_module()));
        },
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(engine::world::api::register_pointer_module()));
        },
        [](rune::ContextBuilder& context) -> base::Status { return context.install(TRY(scripting::register_rooms_module())); },
        mod_runtime::install_table_module,
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(modui::register_ui_module()));
        },
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(modui::app_api::register_app_module()));
        },
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(engine::world::api::register_guide_module()));
        },
        module(scripting::code_module),
        [](rune::ContextBuilder& context) -> base::Status {
            return context.install(TRY(editor::register_editor_module()));
        },
        [](rune::ContextBuilder& context) -> base::Status { return context.install(TRY(ai::register_ai_module())); },
    };
}

base::Result<rune::ContextBuilder> filled_builder(std::shared_ptr<scripting::OutputCapture> output) {
    rune::ContextBuilder context;
    context.install_std();
    context.output(std::move(output));
    // Installers run in list order, and the first failure ends the loop and is returned; the
    // partly filled builder is dropped.
    for (const Installer& install : app_modules()) TRY_VOID(install(context));
    return context;
}

}  // namespace
}  // namespace app

// The scripting layer declares these; they are defined here because the context holds the
// modules of every layer above it.
const rune::Context& scripting::host_types_context() {
    // The static local is initialised on the first call, once even if threads race, and keeps the
    // context alive, so the returned reference outlives the call.
    static const std::shared_ptr<const rune::Context> context = [] {
        auto root = engine::world::api::register_root_module(modui::register_ui_types);
        rune::ContextBuilder builder;
        // A returned reference cannot carry an error, so failure here ends the process. The left
        // test comes first because *root may be read only when registration succeeded.
        if (!root || !builder.install(std::move(*root))) std::abort();
        return builder.build();
    }();
    return *context;
}

base::Result<scripting::ScriptContext> scripting::build_context(std::shared_ptr<OutputCapture> output) {
    rune::ContextBuilder context = TRY(app::filled_builder(std::move(output)));
    return context.build();
}

base::Result<scripting::ScriptContext> scripting::build_test_context(std::shared_ptr<OutputCapture> output) {
    rune::ContextBuilder context = TRY(app::filled_builder(std::move(output)));
    // Installed on top of the full set and only here, so contexts from build_context do not get
    // the test module.
    TRY_VOID(context.install(test_module()));
    return context.build();
}
