// The assistant's Reply as scripts see it: read-only fields that the World tick fills as the
// answer streams in, the one settable `when_done`, and done, failed and cancel.
#include "engine/world/api/root_module.h"
#include "engine/world/objects.h"
#include "rune/module.h"

namespace engine::world::api {

// Describes Reply in two parts: fields with their meanings and accessors on the type builder, then
// done, failed and cancel as a method table. The World tick fills the object in C++, so scripts
// need only getters for everything but `when_done`.
base::Status register_reply_type(rune::Module& root) {
    auto type = root.type<Reply>("Reply");
    type.fields({"text", "error", "when_done", "input_tokens", "output_tokens", "cost", "thinking", "reasoning"});
    type.meanings({
        {"text", "The answer received so far."},
        {"error", "\"\" while nothing went wrong, else why the request failed (\"cancelled\" after `cancel`)."},
        {"when_done", "What runs once the answer is complete, failed or cancelled, `()` for nothing."},
        {"input_tokens", "The question's size in tokens as the service reported it (0 until it does)."},
        {"output_tokens", "The answer's size in tokens as the service reported it (0 until it does)."},
        {"cost", "What the request cost in dollars, for services that say (0.0 until then)."},
        {"thinking", "True once the model has sent reasoning."},
        {"reasoning", "The model's reasoning received so far, \"\" when it sends none."},
    });
    type.getter("text", [](const Reply& self) { return self.text; });
    type.getter("error", [](const Reply& self) { return self.error; });
    type.getter("when_done", [](const Reply& self) { return self.when_done; });
    // The value is taken by copy and moved in, replacing the earlier one. It is stored as given:
    // nothing here looks at whether it can be called.
    type.setter("when_done", [](Reply& self, rune::Value value) { self.when_done = std::move(value); });
    type.getter("input_tokens", [](const Reply& self) { return self.input_tokens; });
    type.getter("output_tokens", [](const Reply& self) { return self.output_tokens; });
    type.getter("cost", [](const Reply& self) { return self.cost; });
    type.getter("thinking", [](const Reply& self) { return self.thinking; });
    type.getter("reasoning", [](const Reply& self) { return self.reasoning; });
    // The builder calls above return no error of their own; a refused field or accessor shows up
    // here and ends the step before any method is added.
    TRY_VOID(root.status());
    // `done` is the wider test: a cancelled or failed reply is finished too, so a script that
    // needs to know whether the answer is good has to ask `failed` as well.
    const NativeFn methods[] = {
        native("done", {"self"}, {" True once the answer is complete, failed or cancelled."},
               [](const Reply& self) { return self.finished; }),
        native("failed", {"self"}, {" True when the request failed; `error` says why."},
               [](const Reply& self) { return self.failed(); }),
        native("cancel", {"self"}, {" Stops the request; what arrived so far stays in `text`. Returns ()."},
               [](Reply& self) { self.stop(); }),
    };
    // The methods are attached by type name, so this string has to stay equal to the one given to
    // `type<Reply>` above.
    return add_methods(root, root_type_info("Reply"), methods);
}

}  // namespace engine::world::api
