/*
 * Script-facing layer of the assistant: it builds the table of native functions and converts
 * between script values and the C++ types for messages and chat rows. The two asking functions
 * both end in start_request, one with two messages it makes itself, the other with a list checked
 * by chat_messages. The saved-chat functions fetch the saves folder through with_world and then
 * hand the work to the chat file functions. No state is kept here: folder, configuration and
 * pending replies are read from the World on each call, so a function sees the values of that
 * moment.
 */
#include "ai/ai_module.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats.h"
#include "ai/config.h"
#include "ai/lookups.h"
#include "ai/request.h"
#include "engine/world/api/native_fn.h"
#include "rune/value_helpers.h"

namespace ai {
namespace {

namespace fs = std::filesystem;
using engine::world::api::native;
using engine::world::api::NativeFn;
using engine::world::api::native_built_in;
using engine::world::with_world;
using engine::world::World;
using rune::Value;

// A field that is missing or holds anything but text counts as absent.
std::optional<std::string> object_string_field(const rune::ObjectRef& object, std::string_view key) {
    const std::optional<Value> value = object.get(key);
    if (!value) return std::nullopt;
    const auto text = rune::read_text(*value);
    if (!text) return std::nullopt;
    return std::string(*text);
}

// Stops at the first item that is no object or lacks a text role or content, and then fails as a
// whole, so no part of a list gets through. An empty list passes and gives no messages. The role's
// wording isn't checked here.
base::Result<std::vector<ChatMessage>> chat_messages(const std::vector<Value>& items) {
    std::vector<ChatMessage> messages;
    for (const Value& item : items) {
        const auto object = rune::ObjectRef::from(item);
        std::optional<std::string> role, content;
        // An item that isn't an object leaves both optionals empty, so the check below reports it
        // with the same error as a missing field.
        if (object) role = object_string_field(*object, "role"), content = object_string_field(*object, "content");
        if (!role || !content) return base::fail("each message is #{ role: \"user\", content: \"...\" }");
        messages.push_back({std::move(*role), std::move(*content)});
    }
    return messages;
}

// The messages of `ai::chat`, read while its arguments are converted: a malformed list fails
// with its own error before the built-in check, even in a mod that is not built in.
struct ChatList {
    std::vector<ChatMessage> messages;
};

// Reads the list for `save_chat`. It is as strict about role and content as chat_messages, but
// also takes an optional reasoning; a reasoning that isn't text is treated as missing and doesn't
// fail the list.
base::Result<std::vector<SavedMessage>> saved_messages(const std::vector<Value>& items) {
    std::vector<SavedMessage> messages;
    for (const Value& item : items) {
        const auto object = rune::ObjectRef::from(item);
        std::optional<std::string> role, content, reasoning;
        if (object) {
            role = object_string_field(*object, "role");
            content = object_string_field(*object, "content");
            reasoning = object_string_field(*object, "reasoning");
        }
        if (!role || !content) return base::fail("each message is #{ role, content }");
        // Empty text means no reasoning. message_value gives scripts "" where there is none, so a
        // loaded list can be passed straight back to `save_chat` without turning that "" into a
        // real entry.
        if (reasoning && reasoning->empty()) reasoning.reset();
        messages.push_back({std::move(*role), std::move(*content), std::move(reasoning)});
    }
    return messages;
}


// Returns the path by value, so callers do their file work after the with_world callback has
// ended.
fs::path saves_folder() {
    return with_world([](World& world) { return world.folders.saves; });
}
// Resolves the configuration anew for each caller; nothing is cached at this level.
AiConfig current_config() {
    return with_world([](World& world) { return resolve_config(world.folders.saves); });
}

// Wall-clock time, since it is written to chat files and compared in later sessions. A clock set
// before 1970 gives 0, because a negative count cast to unsigned would become a huge number.
std::uint64_t unix_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0 ? 0 : std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// The object has all three fields in every case, so a script can read `reasoning` without first
// testing for it. The message is taken by value to let its strings be moved out.
Value message_value(SavedMessage message) {
    return rune::make_object({{"role", rune::make_string(std::move(message.role))},
                              {"content", rune::make_string(std::move(message.content))},
                              {"reasoning", rune::make_string(message.reasoning.value_or(""))}});
}

// Turns the stored entries into script rows in the order list_chats gives them. The stored time is
// in seconds, hence the division of the milliseconds by 1000.
Value chat_rows(const fs::path& saves) {
    const std::uint64_t now = unix_millis() / 1000;
    std::vector<Value> rows;
    for (ChatListEntry& row : list_chats(saves)) {
        // Both numbers are unsigned, so a chat stamped later than the present clock would wrap to
        // an enormous age. With now 1000, an update at 940 gives 60 (\"1 min ago\") and one at
        // 1010 gives 0 (\"just now\").
        const std::uint64_t elapsed = now > row.updated ? now - row.updated : 0;
        rows.push_back(rune::make_object({{"id", rune::make_string(std::move(row.id))},
                                          {"title", rune::make_string(std::move(row.title))},
                                          {"when", rune::make_string(when_text(elapsed))}}));
    }
    return rune::make_vec(std::move(rows));
}

}  // namespace
}  // namespace ai

// A specialization of a rune::bind template has to stand in a namespace that encloses it, so `ai`
// is closed here and reopened below. It must also come before chat_function, whose lambda takes a
// ChatList: the binding has to find this version when it is instantiated.
template <>
struct rune::bind::Param<ai::ChatList> {
    ai::ChatList value;
    // Converts in two stages: the argument to a list of values, then those values to messages. The
    // first stage's failure is passed on as it is; the second becomes a panic carrying the text
    // from chat_messages.
    bool load(Vm& vm, Value& v, uint32_t k) {
        std::vector<Value> items;
        if (!From<std::vector<Value>>::convert(vm, v, k, items)) return false;
        auto messages = ai::chat_messages(items);
        if (!messages) return vm.fail(err::panic(messages.error()));
        value.messages = std::move(*messages);
        return true;
    }
    // Moves the messages out, so it yields them once per load.
    ai::ChatList get() { return std::move(value); }
};

namespace ai {
namespace {

// Built apart from the table in ai_functions because its `kinds` must be changed after
// native_built_in returns.
NativeFn chat_function() {
    NativeFn chat = native_built_in(
        "ai::", "chat", {"messages"},
        {" Sends a whole conversation, each message `#{ role, content }` with role \"system\", \"user\"",
         " or \"assistant\", and returns the `Reply` that fills in as the answer streams."},
        [](rune::Vm& vm, ChatList list) { return start_request(vm, std::move(list.messages)); });
    // The messages arrive as a list; the reference names it so, not by the C++ type that reads it.
    chat.kinds = {"list"};
    return chat;
}

std::vector<NativeFn> ai_functions() {
    return {
        native_built_in(
            "ai::", "ask", {"system", "prompt"},
            {" Asks the assistant's model one question (`prompt`) with instructions (`system`) and returns the",
             " `Reply` that fills in as the answer streams."},
            [](rune::Vm& vm, std::string system, std::string prompt) {
                // The instructions go first and the question second, the same message shape that
                // `chat` takes from a script.
                return start_request(vm, {{"system", std::move(system)}, {"user", std::move(prompt)}});
            }),
        chat_function(),
        native_built_in("ai::status", "status", {},
                        {" \"off\" with no model chosen, \"busy\" while a request is running, else \"ready\"."},
                        []() -> base::Result<std::string> {
                            return with_world([](World& world) -> std::string {
                                // The model is tested before the pending replies, so with no model
                                // chosen the answer is \"off\" even while a request is still
                                // pending.
                                if (resolve_config(world.folders.saves).model.empty()) return "off";
                                return world.pending_replies.empty() ? "ready" : "busy";
                            });
                        }),
        native_built_in("ai::model", "model", {},
                        {" The model in use and where it runs, such as \"name (provider)\", or \"none\"."},
                        []() -> base::Result<std::string> {
                            const AiConfig config = current_config();
                            return config.model.empty() ? "none"
                                                        : fmt::format("{} ({})", config.model, config.provider);
                        }),
        native_built_in("ai::credits", "credits", {},
                        {" Dollars left on the account, `Some(amount)` for services that say (OpenRouter), or",
                         " `None`. Refreshed in the background at most every 30 seconds, so it may lag a request."},
                        []() -> base::Result<std::optional<double>> {
                            // The steady clock doesn't jump when the system time is changed, which
                            // suits measuring the age of a cached amount.
                            return cached_credits(current_config(), std::chrono::steady_clock::now());
                        }),
        native_built_in("ai::save_chat", "save_chat", {"id", "messages"},
                        {" Saves a conversation (`id` \"\" starts a new one) and",
                         " returns its id. Its title is the start of the first question."},
                        [](std::string id, const std::vector<Value>& items) -> base::Result<std::string> {
                            // A malformed list returns its error here, before anything is written,
                            // so an existing chat with this id stays as it was.
                            const std::vector<SavedMessage> messages = TRY(saved_messages(items));
                            return save_chat(saves_folder(), id, messages, unix_millis());
                        }),
        native_built_in("ai::chats", "chats", {},
                        {" The saved conversations, newest first: a list of `#{ id, title, when }`."},
                        []() -> base::Result<Value> { return chat_rows(saves_folder()); }),
        native_built_in("ai::load_chat", "load_chat", {"id"},
                        {" A saved conversation's messages, `Some(list)` of `#{ role, content, reasoning }` (reasoning",
                         " \"\" where none was kept), or `None`."},
                        [](std::string id) -> base::Result<std::optional<Value>> {
                            auto messages = load_chat(saves_folder(), id);
                            // None means the chat couldn't be read or its id was refused. A
                            // readable file without messages gives `Some` of an empty list
                            // instead.
                            if (!messages) return std::nullopt;
                            std::vector<Value> values;
                            for (SavedMessage& message : *messages) values.push_back(message_value(std::move(message)));
                            return rune::make_vec(std::move(values));
                        }),
        native_built_in("ai::delete_chat", "delete_chat", {"id"},
                        {" Removes a saved conversation, and its editor context (its files",
                         " and tabs; the files themselves stay)."},
                        [](std::string id) -> base::Status {
                            delete_chat(saves_folder(), id);
                            return {};
                        }),
    };
}

}  // namespace

base::Result<rune::Module> register_ai_module() {
    rune::Module module("ai");
    // A failure while adding the functions is returned to the caller, so a partly filled module is
    // never handed out.
    TRY_VOID(engine::world::api::add_functions(module, ai_functions()));
    return module;
}

}  // namespace ai
