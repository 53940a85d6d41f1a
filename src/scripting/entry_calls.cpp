// Calling into a loaded mod: entry points by name and callback values, each with the World
// lent for the call, under the wall-clock limit, with what the mod printed logged after it.
#include <algorithm>
#include <chrono>
#include <expected>
#include <new>
#include <string>

#include <fmt/format.h>

#include "base/allocator.h"
#include "base/text.h"
#include "engine/world/expect_callback.h"
#include "engine/world/script_access.h"
#include "rune/hash.h"
#include "rune/memory.h"
#include "scripting/mods.h"
#include "scripting/text_lines.h"
#include "scripting/time_limit.h"
#include "sys/log.h"

namespace scripting {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a mod must have held for its going to hand freed memory back to the system: below it,
// the memory kept for reuse saves the next load's allocations their fresh pages.
constexpr int64_t kReturnFreedAfter = int64_t{64} << 20;

uint64_t limit_seconds(std::string_view name) { return name == "init" ? 20 : 5; }

// How the host calls each entry point, for the message when one declares too many parameters.
std::string signature(std::string_view name) {
    if (name == "init") return "init()";
    if (name == "fixed_update") return "fixed_update(dt, state)";
    if (name == "update") return "update(dt, state)";
    return fmt::format("{}(data, state)", name);
}

std::string too_many_parameters(std::string_view name) {
    return fmt::format(
        "too many parameters: write it as `pub fn {}`, leaving off any you don't use. There is no `world` or "
        "`input` to pass around; call spawn(), held() and friends directly. See mods/README.md.",
        signature(name));
}

// Runs one script call of a mod under its memory budget, which counts on from what its values
// held after the previous call; an allocation the system refuses fails the call the same way.
template <typename Call>
std::expected<rune::Value, CallError> under_budget(int64_t& kept, Call&& call) {
    rune::memory::Scope budget(kModMemoryBudget, kept);
    std::expected<rune::Value, CallError> result;
    try {
        result = call();
    } catch (const std::bad_alloc&) {
        result = std::unexpected(CallError(rune::err::memory_refused()));
    }
    kept = std::max<int64_t>(0, rune::memory::used());
    return result;
}

}  // namespace

void RunningMod::fail_call(engine::world::World& world, std::string_view message) {
    sys::log_problem(fmt::format("mod {}", name), message);
    world.remove_mod(world.current_mod);
    release(world, world.current_mod);
}

void RunningMod::release(engine::world::World& world, std::size_t index) {
    // The state before the VM: the pass the VM runs as it goes then frees the rings in it too.
    state = rune::Value();
    compiled.reset();
    // The allocator keeps what was freed for reuse; a mod that held much would leave it resident.
    if (std::exchange(world.memory_kept[index], 0) >= kReturnFreedAfter) base::return_freed_memory();
}

std::optional<rune::Value> RunningMod::call_entry(OutputCapture& output, engine::world::World& world,
                                                  std::string_view function, std::vector<rune::Value> args) {
    if (!compiled) return std::nullopt;
    rune::Vm& vm = *compiled->vm;
    const rune::Hash hash = rune::hash_path_text(function);
    if (!vm.has_function(hash)) return std::nullopt;
    if (auto declared = arities.find(std::string(function)); declared != arities.end()) {
        if (args.size() < declared->second) {
            flush_output(output);
            fail_call(world, fmt::format("error in {}(): {}", function, too_many_parameters(function)));
            return std::nullopt;
        }
        args.resize(declared->second);
    }
    const uint64_t limit = limit_seconds(function);
    auto result = under_budget(world.memory_kept[world.current_mod], [&] {
        return engine::world::with_lent_world(world, [&] {
            return run_with_time_limit(vm.execute(hash, std::move(args), function), Clock::now(),
                                       std::chrono::seconds(limit));
        });
    });
    std::optional<std::string> report;
    if (!result)
        report = report_script_error(result.error(), limit, sources ? &*sources : nullptr, entry_file, is_folder);
    flush_output(output);
    if (report) {
        fail_call(world, fmt::format("error in {}(): {}", function, *report));
        return std::nullopt;
    }
    return std::move(*result);
}

std::optional<rune::Value> RunningMod::call_with_state(OutputCapture& output, engine::world::World& world,
                                                       std::string_view name, rune::Value data) {
    std::vector<rune::Value> args;
    args.reserve(2);
    args.push_back(std::move(data));
    args.push_back(state);
    return call_entry(output, world, name, std::move(args));
}

void RunningMod::run_callback(OutputCapture& output, engine::world::World& world, std::string_view label,
                              rune::Value callback, std::optional<rune::Value> argument) {
    if (!compiled) return;
    rune::Vm& vm = *compiled->vm;
    const std::string_view shim = argument ? "__morvic_callback1" : "__morvic_callback0";
    const rune::Hash hash = rune::hash_path_text(shim);
    std::optional<std::string> failure;
    if (vm.has_function(hash) && callback.is(rune::Kind::Function)) {
        std::vector<rune::Value> args{std::move(callback)};
        if (argument) args.push_back(std::move(*argument));
        auto result = under_budget(world.memory_kept[world.current_mod], [&] {
            return engine::world::with_lent_world(world, [&] {
                return run_with_time_limit(vm.execute(hash, std::move(args), shim), Clock::now(), 5s);
            });
        });
        if (!result)
            failure = report_script_error(result.error(), 5, sources ? &*sources : nullptr, entry_file, is_folder);
    } else {
        auto result = under_budget(world.memory_kept[world.current_mod], [&]() -> std::expected<rune::Value, CallError> {
            auto called = engine::world::with_lent_world(
                world, [&] { return engine::world::expect_callback(vm, label, callback, std::move(argument)); });
            if (!called) return std::unexpected(CallError(called.error()));
            return std::move(*called);
        });
        if (!result) {
            const std::string* text = std::get_if<std::string>(&result.error());
            failure = describe_script_error(text ? *text : std::get<rune::VmError>(result.error()).full_text(),
                                            entry_file, is_folder);
        }
    }
    flush_output(output);
    if (failure) fail_call(world, fmt::format("error in {}: {}", label, *failure));
}

void RunningMod::flush_output(OutputCapture& output) const {
    const std::string text = output.take();
    if (text.empty() || !base::is_valid_utf8(text)) return;
    for (std::string_view line : text_lines(text)) sys::log_info(fmt::format("[{}] {}", sys::log_name(name), line));
}

}  // namespace scripting
