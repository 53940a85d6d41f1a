/*
 * Runs the functions of one unit: it lays out frames on segmented stacks, calls natives, and turns
 * the outcome into a status, a value or an error. execute and execute_value prepare an ExecState
 * and wrap it in an Execution, whose resume drives run; call and call_value do both steps at once.
 * A native that calls back goes through call_from_native, which nests another run on the current
 * state above the frames already there. Errors wait in error_ until the host-facing functions move
 * them out. An Execution points back to its Vm, so the Vm has to outlive it.
 */
#include "rune/vm.h"

#include <fmt/format.h>

#include "rune/bad_argument.h"
#include "rune/collector.h"
#include "rune/value_format.h"
#include "rune/ops.h"

namespace rune {

// Each thread has its own budget, which starts unlimited. constinit promises that no code has to
// run to set it up, so reading it needs no first-use check.
constinit thread_local int64_t budget::detail::counter = budget::kUnlimited;
constinit thread_local const std::atomic<bool>* budget::detail::stop = nullptr;

namespace {
enum class Entered { Failed, Pushed, Made };
}  // namespace

// Segment `seg` with room for `n` slots at its start. Segments from `seg` on hold no live
// frame, so one too small for `n` is replaced, and those after it go.
Value* ValueStack::open(uint32_t seg, uint32_t n) {
    if (seg < segments_.size() && segments_[seg].size >= n) return segments_[seg].data.get();
    // Drops the segment that is too small together with those after it, so that seg becomes the
    // next index to append.
    segments_.resize(seg);
    // Start counts the slots in the earlier segments, which is what the limit is measured against.
    uint32_t start = seg ? segments_[seg - 1].start + segments_[seg - 1].size : 0;
    // Compared by subtraction so that a huge n cannot wrap around. The subtraction itself is sound
    // because sizes are clipped below, which keeps start within limit_.
    if (n > limit_ - start) return nullptr;
    // Each segment doubles the last one up to kMaxSegment, but a larger request wins and the
    // remaining room caps both. After a segment of 1024, with room to spare, a request for 5000
    // slots gets 5000.
    uint32_t size = seg ? std::min(segments_[seg - 1].size * 2, kMaxSegment) : first_;
    size = std::min(std::max(size, n), limit_ - start);
    // The slots have their own allocation, so growing segments_ later does not move them and the
    // pointers held in frames stay valid.
    segments_.push_back(Segment{std::make_unique<Value[]>(size), size, start});
    return segments_.back().data.get();
}

Execution::~Execution() {
    // A moved-from Execution has no state left to return.
    if (state_) vm_->give_back(std::move(state_));
}

Status Execution::resume() {
    // Resuming a finished execution reports its outcome again and runs nothing. A non-empty
    // message is what marks the failure.
    if (done_) return error_.message.empty() ? Status::Complete : Status::Error;
    // No frames means the work was done when the execution was made: a native has already run, or
    // a generator was created. The result is already in the state.
    if (state_->frames.empty()) {
        done_ = true;
        return Status::Complete;
    }
    // Charges what the last run spent beyond its budget: a debt of 30 turns a new budget of 100
    // into 70. Under an unlimited budget the debt is kept for later.
    if (debt_ > 0 && budget::get() != budget::kUnlimited) budget::set(budget::get() - std::exchange(debt_, 0));
    vm_->overdrawn_ = 0;
    // What the run makes goes to the VM's record, and its frames count as held.
    collector::Running running(vm_->record_, state_.get());
    Status s = vm_->run(*state_, 0);
    // A limited run keeps its frames and is not marked done, so the next resume goes on from where
    // it stopped.
    if (s == Status::Limited) debt_ = vm_->overdrawn_;
    if (s == Status::Error) error_ = std::exchange(vm_->error_, {});
    if (s == Status::Complete || s == Status::Error) done_ = true;
    return s;
}

uint32_t Execution::ip() const {
    return state_->frames.empty() ? 0 : static_cast<uint32_t>(state_->frames.back().pc - vm_->unit_->code.data());
}

std::optional<DebugEntry> Execution::location() const {
    if (state_->frames.empty()) return std::nullopt;
    const DebugEntry* d = vm_->unit_->debug_at(ip());
    if (!d) return std::nullopt;
    return *d;
}

// The initialisers read context_ and unit_, not the parameters, which have been moved from. Both
// members therefore have to be declared before those built from them. The caches get one entry per
// call site, so a site's index finds its entry directly.
Vm::Vm(std::shared_ptr<const Context> context, std::shared_ptr<const Unit> unit)
    : context_(std::move(context)),
      unit_(std::move(unit)),
      output_(context_->output()),
      call_cache_(unit_->call_sites.size()),
      method_cache_(unit_->method_sites.size()),
      field_cache_(unit_->field_sites.size()),
      recycled_(*unit_) {
    memory::ready_thread();
    for (size_t i = 0; i < field_cache_.size(); ++i) field_cache_[i].name = unit_->field_sites[i].name;
    for (size_t i = 0; i < method_cache_.size(); ++i) method_cache_[i].value_unused = unit_->method_sites[i].value_unused;
    call_targets_.reserve(unit_->functions.size());
    // Entries keep the order of the unit's functions, so one index serves both lists. The raw
    // pointers into the code stay valid because unit_ keeps the unit alive.
    for (const FunctionInfo& f : unit_->functions) call_targets_.push_back({unit_->code.data() + f.entry, f.slots});
}

std::unique_ptr<ExecState> Vm::take_state() {
    // Taking the spare leaves spare_ null, so an execution started while another is open gets a
    // new state.
    if (spare_) return std::move(spare_);
    return std::make_unique<ExecState>(kStackFirstSegment, kStackCapacity);
}

void Vm::give_back(std::unique_ptr<ExecState> state) {
    // Frames left by a call stopped midway still hold values; no other slot holds a heap value.
    for (size_t i = 0; i < state->frames.size(); ++i)
        for (Value* p = state->frames[i].base; p < state->frames[i].top; ++p) *p = Value();
    state->stack.trim();
    state->frames.clear();
    state->result = Value();
    state->suspended = false;
    // One state is kept for reuse; if there is a spare already, this one is freed on return.
    if (!spare_) spare_ = std::move(state);
    recycled_.let_go();
}

// The unit's own functions come before the context's natives. An index of -1 marks a native, and
// an empty Callee means that neither has the hash.
Vm::Callee Vm::resolve_hash(Hash hash) const {
    if (auto f = unit_->function(hash)) return Callee{nullptr, *f};
    if (const NativeEntry* e = context_->lookup(hash)) return Callee{e, -1};
    return Callee{};
}

bool Vm::resolve_method(const Value& receiver, uint32_t site, Callee& out) {
    const MethodSite& method = unit_->method_sites[site];
    Hash hash = hash_instance_fn(receiver.type_hash(), method.name_hash);
    // Here natives come first, the reverse of resolve_hash. The comma expression stores the callee
    // and then returns true.
    if (const NativeEntry* e = context_->lookup(hash)) return out = Callee{e, -1}, true;
    if (auto f = unit_->function(hash)) return out = Callee{nullptr, *f}, true;
    return fail(err::missing_instance_fn(method.name, receiver.type_name()));
}

bool Vm::fail_argument(uint32_t k, VmError error) {
    // Put in front, so that the newest note is read before those already in the chain.
    error.chain.insert(error.chain.begin(), fmt::format("Bad argument #{}", k));
    return fail(std::move(error));
}

// A function value names its code by an index into its own unit, and in another unit the same
// index would pick unrelated code. Debug text is used for the message because it exists for every
// value, while Display can fail.
bool Vm::check_unit(const Value& v, const Unit* unit) {
    if (unit == unit_.get()) return true;
    std::string text;
    debug(v, text);
    return fail(VmError{ErrorKind::Other, fmt::format("Function `{}` belongs to another unit", text), {}, {}});
}

// Remeasure asks for the sizes of the arguments and the result to be taken again under a memory
// limit. Consume clears the arguments once the call is over, whether it succeeded or not.
template <bool Remeasure, bool Consume>
__attribute__((always_inline)) inline bool Vm::invoke_native(const NativeEntry& e, Value* args, uint32_t argc, Value& out) {
    // A wrong count returns before the arguments are touched, so they stay with the caller even
    // when Consume is set.
    if (e.arity != NativeEntry::kAnyArity && argc != static_cast<uint32_t>(e.arity))
        return fail(err::wrong_arguments(argc, static_cast<size_t>(e.arity)));
    bool ok = e.invoke(*this, args, argc, out);
    // Has to run before the arguments are cleared below, since it is given them to describe the
    // error.
    if (!ok) [[unlikely]]
        name_bad_argument(error_, e, args, argc);
    if (memory::limited()) [[unlikely]] {
        // Natives grow their receiver and arguments in place, or fill a result they made.
        if constexpr (Remeasure) {
            for (uint32_t i = 0; i < argc; ++i)
                if (args[i].is_heap()) remeasure(args[i].heap());
            if (out.is_heap()) remeasure(out.heap());
        }
        // A breach can turn a successful call into a failure, but a call that failed already keeps
        // its own error.
        if (ok) ok = settle_breach();
    }
    if constexpr (Consume)
        for (uint32_t i = 0; i < argc; ++i) args[i] = Value();
    return ok;
}

// Read from left to right: no breach is fine, next the collector gets a chance to relieve it, and
// failing that the breach becomes the call's error.
bool Vm::settle_breach() {
    return !memory::breached() || collector::relieve_breach() || fail(memory::take_breach());
}

bool Vm::call_native(const NativeEntry& e, Value* args, uint32_t argc, Value& out) {
    return invoke_native<true>(e, args, argc, out);
}

// Skips measuring the arguments and the result again, so it suits natives that do not change the
// size of either.
bool Vm::call_self_contained(const NativeEntry& e, Value* args, uint32_t argc, Value& out) {
    return invoke_native<false>(e, args, argc, out);
}

// The receiver is passed where it lies and left in place afterwards, unlike the arguments of the
// other two calls.
bool Vm::call_on_receiver(const NativeEntry& e, Value& receiver, Value& out) {
    return invoke_native<false, false>(e, &receiver, 1, out);
}

static __attribute__((always_inline)) inline Entered enter_frame(Vm& vm, ExecState& st, const CallTarget& t, uint32_t fi,
                                                          Value* args, uint32_t argc, const FunctionObj* closure,
                                                          uint16_t ret) {
    uint32_t seg = st.frames.empty() ? 0 : st.frames.back().seg;
    Value* r = nullptr;
    // At the frame limit r stays null, so too many frames and a full stack end in the same error
    // below.
    if (st.frames.size() < Vm::kMaxFrames)
        r = st.frames.empty() ? st.stack.first(t.slots) : st.stack.after(seg, st.frames.back().top, t.slots);
    if (!r) {
        vm.fail(err::stack_overflow(st.frames.size()));
        return Entered::Failed;
    }
    // The arguments are moved only once the room is certain, so a stack overflow leaves them with
    // the caller.
    for (uint32_t i = 0; i < argc; ++i) r[i] = std::move(args[i]);
    // Captures follow the arguments, whose count is the function's arity.
    if (closure)
        for (size_t j = 0; j < closure->captures.size(); ++j) r[argc + j] = closure->captures[j];
    // The frame owns the slots from r up to r + t.slots, and that upper end is where the next
    // frame looks for room.
    st.frames.push_back(Frame{t.entry, r, r + t.slots, st.stack.end(seg), fi, seg, ret});
    return Entered::Pushed;
}

bool Vm::enter(ExecState& st, uint32_t fi, Value* args, uint32_t argc, const FunctionObj* closure, uint16_t ret,
               Value* made) {
    const FunctionInfo& f = unit_->functions[fi];
    if (argc != f.arity) return fail(err::wrong_arguments(argc, f.arity));
    // Calling a generator function runs none of its body. Its first frame goes on a stack of its
    // own, the generator object goes to made, and st gains no frame, which is how callers tell
    // this case apart.
    if (f.kind == FnKind::Generator) {
        auto gs = std::make_unique<ExecState>(kGeneratorFirstSegment, kGeneratorCapacity);
        if (enter_frame(*this, *gs, call_targets_[fi], fi, args, argc, closure, 0) == Entered::Failed) return false;
        auto* g = new GeneratorObj(std::move(gs));
        // resume_generator compares this with its own unit before it runs any code.
        g->unit = unit_.get();
        *made = Value::adopt(g);
        return true;
    }
    return enter_frame(*this, st, call_targets_[fi], fi, args, argc, closure, ret) == Entered::Pushed;
}

Status Vm::run(ExecState& st, size_t stop_depth) {
    // Runs nest when natives call back or generators resume, so the outer state is put back after
    // the dispatch.
    ExecState* previous = current_;
    current_ = &st;
    // The memory limit is checked where the budget is, so it runs a counted loop too. That loop
    // counts an unlimited budget down from its largest count, and would leave it short of
    // unlimited, sending every later run of the thread to a counted loop: it stays unlimited.
    const bool unlimited = budget::detail::counter == budget::kUnlimited;
    Status s = memory::limited() ? dispatch<Metering::BudgetAndMemory>(st, stop_depth)
               : !unlimited      ? dispatch<Metering::Budget>(st, stop_depth)
                                 : dispatch<Metering::None>(st, stop_depth);
    if (unlimited) budget::detail::counter = budget::kUnlimited;
    current_ = previous;
    // A breach still open at the end turns a completed or yielded run into an error. An error or a
    // limited run keeps its status.
    if (memory::breached() && (s == Status::Complete || s == Status::Yielded)) [[unlikely]] {
        fail(memory::take_breach());
        return finish_error(st, stop_depth);
    }
    return s;
}

Status Vm::finish_error(ExecState& st, size_t stop_depth) {
    // Goes from the innermost frame outwards, so the trace begins where the error arose. A caller
    // that saved instruction 8 is listed at 7, its call.
    for (size_t i = st.frames.size(); i > stop_depth; --i) {
        auto ip = static_cast<uint32_t>(st.frames[i - 1].pc - unit_->code.data());
        // Caller frames saved the instruction after their call.
        if (i != st.frames.size() && ip > 0) --ip;
        error_.trace.push_back(Location{unit_, ip});
    }
    while (st.frames.size() > stop_depth) {
        const Frame& f = st.frames.back();
        // Popping a frame does not destroy its slots, so they are cleared by hand to release what
        // they hold.
        for (Value* p = f.base; p < f.top; ++p) *p = Value();
        st.frames.pop_back();
    }
    return Status::Error;
}

bool Vm::call_from_native(const Value& function, Value* args, uint32_t argc, Value& out) {
    if (!function.is(Kind::Function)) return fail(err::not_callable(function.type_name()));
    auto* fo = function.as<FunctionObj>();
    // Natives need no frame and belong to no unit, so they are called before the unit check.
    if (fo->native) return call_native(*fo->native, args, argc, out);
    if (!check_unit(function, fo->unit)) return false;
    if (!current_) {
        // Called from outside any execution (a host helper): run on a fresh one.
        auto e = execute_value(function, std::vector<Value>(std::make_move_iterator(args),
                                                            std::make_move_iterator(args + argc)));
        if (!e) return fail(std::move(e.error()));
        Status s = e->resume();
        if (s == Status::Complete) return out = std::move(e->value()), true;
        // The execution is local and ends here, so nobody could resume it and the limit becomes an
        // error.
        if (s == Status::Limited) return fail(err::limited());
        return fail(std::move(e->error()));
    }
    // call_direct leaves out the arity and generator handling of enter, so it is kept for
    // functions that plain_call accepts with this count.
    if (unit_->functions[fo->function].plain_call(argc)) return call_direct(*fo, args, argc, out);
    if (nesting_ >= kMaxNesting) return fail(err::stack_overflow(current_->frames.size()));
    ExecState& st = *current_;
    size_t depth = st.frames.size();
    Value made;
    if (!enter(st, fo->function, args, argc, fo->captures.empty() ? nullptr : fo, 0, &made)) return false;
    // An unchanged depth means enter made a generator instead of a frame, so there is nothing to
    // run.
    if (st.frames.size() == depth) return out = std::move(made), true;
    return run_nested(st, depth, out);
}

// Needs a running execution, a function of this unit, and one that plain_call accepts for argc;
// none of these is checked here.
bool Vm::call_direct(const FunctionObj& fo, Value* args, uint32_t argc, Value& out) {
    if (nesting_ >= kMaxNesting) return fail(err::stack_overflow(current_->frames.size()));
    ExecState& st = *current_;
    size_t depth = st.frames.size();
    const FunctionObj* closure = fo.captures.empty() ? nullptr : &fo;
    if (enter_frame(*this, st, call_targets_[fo.function], fo.function, args, argc, closure, 0) == Entered::Failed)
        return false;
    return run_nested(st, depth, out);
}

bool Vm::run_nested(ExecState& st, size_t depth, Value& out) {
    ++nesting_;
    // Stopping at depth ends the run when the frame just pushed returns, and leaves the frames of
    // the outer run alone.
    Status s = run(st, depth);
    --nesting_;
    if (s == Status::Complete) return out = std::move(st.result), true;
    if (s == Status::Limited) {
        // A native frame sits between here and the host, so this run cannot be resumed.
        error_ = err::limited();
        finish_error(st, depth);
        return false;
    }
    // After an error, error_ already holds the details for the caller.
    return false;
}

Vm::RepeatedCall::RepeatedCall(Vm& vm, const Value& function, uint32_t argc)
    : vm_(vm), function_(function), argc_(argc) {
    // The checks are made once here instead of on each call. Outside an execution, or for a
    // native, a foreign function or one that is not a plain call, direct_ is left as it was
    // initialised.
    if (!vm.current_ || !function.is(Kind::Function)) return;
    const auto* fo = function.as<FunctionObj>();
    if (!fo->native && fo->unit == vm.unit_.get() && vm.unit_->functions[fo->function].plain_call(argc)) direct_ = fo;
}

bool Vm::resume_generator(GeneratorObj& g, Value arg, Value& out, bool& yielded) {
    if (g.completed) return fail(err::generator_completed());
    if (g.unit != unit_.get()) return fail(VmError{ErrorKind::Other, "Generator belongs to another unit", {}, {}});
    ExecState& gs = *g.state;
    // A suspended generator receives arg in the slot its yield is waiting on. On the first resume
    // there is no such yield, so arg is dropped.
    if (gs.suspended) {
        gs.frames.back().base[gs.resume_slot] = std::move(arg);
        gs.suspended = false;
    }
    if (nesting_ >= kMaxNesting) return fail(err::stack_overflow(gs.frames.size()));
    // A generator the host resumes outside any run makes its values in the VM's record too.
    std::optional<collector::Running> running;
    if (!current_) running.emplace(record_, &gs);
    ++nesting_;
    // The generator has its own stack, so depth 0 means running until it yields or its last frame
    // returns.
    Status s = run(gs, 0);
    --nesting_;
    switch (s) {
        case Status::Yielded: yielded = true; return out = std::move(gs.result), true;
        case Status::Complete:
            g.completed = true;
            yielded = false;
            return out = std::move(gs.result), true;
        case Status::Limited:
            // A limited generator cannot continue later: it is marked completed and its frames are
            // unwound, so another resume reports it as completed.
            g.completed = true;
            error_ = err::limited();
            finish_error(gs, 0);
            return false;
        case Status::Error: g.completed = true; return false;
    }
    return false;
}

std::expected<Execution, VmError> Vm::execute(Hash hash, std::vector<Value> args, std::string_view name) {
    auto fi = unit_->function(hash);
    if (!fi) return std::unexpected(err::missing_entry(name, hash));
    auto st = take_state();
    Value made;
    if (!enter(*st, *fi, args.data(), static_cast<uint32_t>(args.size()), nullptr, 0, &made)) {
        give_back(std::move(st));
        return std::unexpected(std::exchange(error_, {}));
    }
    // No frame was pushed, so the call made a generator, which is the result itself. The first
    // resume then completes at once.
    if (st->frames.empty()) st->result = std::move(made);
    return Execution(*this, std::move(st));
}

std::expected<Execution, VmError> Vm::execute_value(const Value& function, std::vector<Value> args) {
    if (!function.is(Kind::Function)) return std::unexpected(err::not_callable(function.type_name()));
    auto* fo = function.as<FunctionObj>();
    auto st = take_state();
    auto argc = static_cast<uint32_t>(args.size());
    // A native runs to its end here, not in resume, which later finds no frames and just reports
    // completion.
    if (fo->native) {
        // Natives run on the execution's stack too, so that they can call back.
        ExecState* previous = current_;
        current_ = st.get();
        collector::Running running(record_, st.get());
        bool ok = call_native(*fo->native, args.data(), argc, st->result);
        current_ = previous;
        if (!ok) {
            give_back(std::move(st));
            return std::unexpected(std::exchange(error_, {}));
        }
        return Execution(*this, std::move(st));
    }
    Value made;
    // The unit is checked before enter uses the function's index, which has meaning in its own
    // unit alone.
    if (!check_unit(function, fo->unit) ||
        !enter(*st, fo->function, args.data(), argc, fo->captures.empty() ? nullptr : fo, 0, &made)) {
        give_back(std::move(st));
        return std::unexpected(std::exchange(error_, {}));
    }
    if (st->frames.empty()) st->result = std::move(made);
    return Execution(*this, std::move(st));
}

namespace {
std::expected<Value, VmError> complete(std::expected<Execution, VmError> e, const std::shared_ptr<const Unit>& unit) {
    if (!e) return std::unexpected(std::move(e.error()));
    switch (e->resume()) {
        case Status::Complete: return std::move(e->value());
        case Status::Limited: {
            VmError error = err::limited();
            // The limited run still has its frames, so ip() gives the place where it stopped. They
            // are released when the execution is destroyed on return.
            error.trace.push_back(Location{unit, e->ip()});
            return std::unexpected(std::move(error));
        }
        default: return std::unexpected(std::move(e->error()));
    }
}
}  // namespace

// Runs to the end in one go: reaching the limit is an error here, since the caller gets no
// Execution to resume.
std::expected<Value, VmError> Vm::call(Hash hash, std::vector<Value> args, std::string_view name) {
    return complete(execute(hash, std::move(args), name), unit_);
}

std::expected<Value, VmError> Vm::call_value(const Value& function, std::vector<Value> args) {
    return complete(execute_value(function, std::move(args)), unit_);
}

}  // namespace rune
