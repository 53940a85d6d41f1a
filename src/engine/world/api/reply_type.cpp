// The assistant's Reply as scripts see it: read-only fields that the World tick fills as the
// answer streams in, the one settable `when_done`, and done, failed and cancel.
#include "engine/world/api/root_module.h"
#include "engine/world/objects.h"
#include "rune/module.h"

namespace engine::world {

base::Status register_reply_type(rune::Module& root) {
    auto type = root.type<Reply>("Reply");
    type.fields({"text", "error", "when_done", "input_tokens", "output_tokens", "cost", "thinking", "reasoning"});
    type.getter("text", [](const Reply& self) { return self.text; });
    type.getter("error", [](const Reply& self) { return self.error; });
    type.getter("when_done", [](const Reply& self) { return self.when_done; });
    type.setter("when_done", [](Reply& self, rune::Value value) { self.when_done = std::move(value); });
    type.getter("input_tokens", [](const Reply& self) { return self.input_tokens; });
    type.getter("output_tokens", [](const Reply& self) { return self.output_tokens; });
    type.getter("cost", [](const Reply& self) { return self.cost; });
    type.getter("thinking", [](const Reply& self) { return self.thinking; });
    type.getter("reasoning", [](const Reply& self) { return self.reasoning; });
    type.method("done", [](const Reply& self) { return self.finished; }).args({"self"});
    type.method("failed", [](const Reply& self) { return self.failed(); }).args({"self"});
    type.method("cancel", [](Reply& self) { self.stop(); }).args({"self"});
    return root.status();
}

}  // namespace engine::world
