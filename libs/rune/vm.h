#pragma once
// The virtual machine: a register machine over per-frame slots on a heap-allocated value
// stack, so script recursion never grows the native stack. Executions are resumable: they
// stop when the budget runs out and continue from the same instruction.
//
// Calling. Two callers, two sets of functions, because they stand in different places:
// - The host (outside any script call) uses execute / execute_value, which prepare an
//   Execution it can resume in budget slices, or call / call_value / call_path, which run to
//   the end. Each returns the value or the VmError, and leaves nothing behind on the VM.
// - A native function (inside a script call) uses callback, which re-enters the VM on the
//   running execution's stack and returns the value or the error for the native to catch or
//   pass on; call_from_native and invoke are the same for natives written against raw
//   argument slots: they return false with the error raised on the VM, which is how a raw
//   native fails. A call from inside cannot be suspended: when the host has set a stop flag,
//   a budget that runs out there is overdrawn and the outer execution pauses once control is
//   back in its own code; without one it ends the call with the "limited" error.
#include <algorithm>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "rune/budget.h"
#include "rune/context.h"
#include "rune/error.h"
#include "rune/objects.h"
#include "rune/output.h"
#include "rune/recycled.h"
#include "rune/unit.h"

namespace rune {

// Deeper than this many frames, a call raises "Stack overflow".
inline constexpr size_t kMaxFrames = 100'000;

struct Frame {
    // The saved instruction pointer, into the unit's code: a pointer, so that neither a call
    // nor a return divides or multiplies by the instruction size.
    const Instruction* pc;
    Value* base;     // first slot
    Value* top;      // one past the last slot
    Value* end;      // one past the last slot of the ValueStack segment holding the slots
    uint32_t fn;     // unit function index
    uint32_t seg;    // that segment
    uint16_t ret;    // caller's slot receiving the result
};

// What a call of a unit function needs on its fast path, in one small entry per function
// (FunctionInfo is large and holds an index, not the instruction).
struct CallTarget {
    const Instruction* entry;
    uint32_t slots;
};

// The value slots of one execution: a chain of segments allocated as frames reach them and
// never moved, so native code may hold a Value* into a frame while it re-enters the VM. A
// frame's slots are contiguous: one that does not fit in the rest of its caller's segment
// opens the next segment. Segments double from the first size up to kMaxSegment slots, so a
// VM whose calls stay shallow holds a few KiB instead of reserving its whole limit.
//
// A script call's frame starts on its caller's argument registers, so the callee finds its
// arguments in place and frames overlap: every caller register from the argument block up
// is dead across the call (the compiler allocates registers as a stack). A return releases
// the heap values of its frame's slots and leaves the inline ones, which are dead too.
// Invariant: a slot outside every live frame holds no heap value; nothing reads a dead
// slot, because every register is written before it is read.
class ValueStack {
public:
    static constexpr uint32_t kMaxSegment = 1u << 16;

    ValueStack(uint32_t first, uint32_t limit) : first_(first), limit_(limit) {}

    // One past the last slot of segment `seg`.
    Value* end(uint32_t seg) const { return segments_[seg].data.get() + segments_[seg].size; }
    // Slots for a frame of `n` right after the frame ending at `top` in segment `seg`;
    // `seg` becomes the new frame's segment. Null when the execution's limit is reached.
    Value* after(uint32_t& seg, Value* top, uint32_t n) {
        if (static_cast<size_t>(end(seg) - top) >= n) [[likely]] return top;
        return open(++seg, n);
    }
    // Slots for the first frame of an execution, in segment 0.
    Value* first(uint32_t n) { return open(0, n); }
    // Frees the segments past the first, which are unused once no frame is live.
    void trim() {
        if (segments_.size() > 1) segments_.resize(1);
    }

private:
    struct Segment {
        std::unique_ptr<Value[]> data;
        uint32_t size = 0;
        uint32_t start = 0;  // slots in the segments before this one
    };
    Value* open(uint32_t seg, uint32_t n);

    std::vector<Segment> segments_;
    uint32_t first_;
    uint32_t limit_;
};

// The call frames of one execution. A plain array rather than std::vector: pushing and
// popping a frame sits on the path of every call, and the vector's growth branch kept its
// push out of line in the dispatch loop. It never grows past kMaxFrames, so a call that
// finds room (has_room_above) is also within the depth limit.
class FrameStack {
public:
    FrameStack() = default;
    FrameStack(const FrameStack&) = delete;
    FrameStack& operator=(const FrameStack&) = delete;
    ~FrameStack() { delete[] data_; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Frame& back() { return data_[size_ - 1]; }
    const Frame& back() const { return data_[size_ - 1]; }
    Frame& operator[](size_t i) { return data_[i]; }
    const Frame& operator[](size_t i) const { return data_[i]; }
    // Whether a frame fits above `top`, which is back(): found from the frame itself, with no
    // index arithmetic on the call path.
    bool has_room_above(const Frame* top) const { return top + 1 != limit_; }
    void push_back(const Frame& f) {
        if (size_ == capacity_) [[unlikely]] grow();
        data_[size_++] = f;
    }
    // After has_room_above(top).
    __attribute__((always_inline)) Frame* push_above(Frame* top, const Frame& f) {
        top[1] = f;
        ++size_;
        return top + 1;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }

private:
    void grow() {
        size_t capacity = std::min(capacity_ ? capacity_ * 2 : 64, kMaxFrames);
        Frame* data = new Frame[capacity];
        std::copy(data_, data_ + size_, data);
        delete[] data_;
        data_ = data;
        capacity_ = capacity;
        limit_ = data_ + capacity_;
    }
    Frame* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    const Frame* limit_ = nullptr;  // one past the last frame that fits
};

// The stack and frames of one execution (a host call, or a generator).
struct ExecState {
    ExecState(uint32_t first_segment, uint32_t capacity) : stack(first_segment, capacity) {}
    ValueStack stack;
    FrameStack frames;
    Value result;              // the returned or yielded value
    uint16_t resume_slot = 0;  // where a generator's resume value goes
    bool suspended = false;    // stopped at a yield
};

struct GeneratorObj final : Heap {
    explicit GeneratorObj(std::unique_ptr<ExecState> s)
        : Heap(Kind::Generator, &types::Generator), state(std::move(s)) {}
    std::unique_ptr<ExecState> state;
    const Unit* unit = nullptr;  // whose functions the frames run
    bool completed = false;
};

enum class Status { Complete, Yielded, Limited, Error };

class Vm;

// A prepared call that the host resumes in slices.
class Execution {
public:
    Execution(Execution&&) noexcept = default;
    Execution& operator=(Execution&&) noexcept = default;
    ~Execution();

    // Runs until the call returns, fails, or the thread's budget runs out (Limited; call
    // resume again after setting a new budget). What a slice overdrew (inside callbacks) is
    // taken from the next one.
    Status resume();
    // The returned value, after Complete.
    Value& value() { return state_->result; }
    VmError& error() { return error_; }
    // The debug entry of the instruction where the execution stands (after Limited).
    std::optional<DebugEntry> location() const;
    uint32_t ip() const;

private:
    friend class Vm;
    Execution(Vm& vm, std::unique_ptr<ExecState> state) : vm_(&vm), state_(std::move(state)) {}
    Vm* vm_;
    std::unique_ptr<ExecState> state_;
    VmError error_;
    int64_t debt_ = 0;  // instructions the last slice ran past its budget
    bool done_ = false;
};

class Vm {
public:
    static constexpr uint32_t kStackCapacity = 1u << 20;      // slots of a host call
    static constexpr uint32_t kGeneratorCapacity = 1u << 16;  // slots of a generator
    // The first segment of each: what an idle VM or a fresh generator holds.
    static constexpr uint32_t kStackFirstSegment = 1u << 10;
    static constexpr uint32_t kGeneratorFirstSegment = 1u << 6;
    static constexpr size_t kMaxFrames = rune::kMaxFrames;
    static constexpr int kMaxNesting = 128;                 // native -> script re-entry depth

    Vm(std::shared_ptr<const Context> context, std::shared_ptr<const Unit> unit);
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    const Unit& unit() const { return *unit_; }
    const std::shared_ptr<const Unit>& unit_handle() const { return unit_; }
    const Context& context() const { return *context_; }
    // The values this VM gives again (recycled.h): a native's Option result.
    Recycled& recycled() { return recycled_; }
    bool has_function(Hash hash) const { return unit_->function(hash).has_value(); }
    // The same by item path: "init", "tests::jumps".
    bool has_function(std::string_view path) const { return has_function(hash_path_text(path)); }

    // Prepares a call of a unit function by hash; fails for a missing entry or a wrong
    // argument count. `name` is for the missing-entry message.
    std::expected<Execution, VmError> execute(Hash hash, std::vector<Value> args, std::string_view name = {});
    // Prepares a call of a function value (a callback the script handed over).
    std::expected<Execution, VmError> execute_value(const Value& function, std::vector<Value> args);
    // Runs to completion; a budget that runs out is the "`limited`" error.
    std::expected<Value, VmError> call(Hash hash, std::vector<Value> args, std::string_view name = {});
    std::expected<Value, VmError> call_value(const Value& function, std::vector<Value> args);
    // Calls a unit function by item path ("init", "tests::jumps").
    std::expected<Value, VmError> call_path(std::string_view path, std::vector<Value> args) {
        return call(hash_path_text(path), std::move(args), path);
    }

    void set_output(std::shared_ptr<OutputSink> sink) { output_ = std::move(sink); }
    void write_output(std::string_view text) {
        if (output_) output_->write(text);
    }

    // For native functions.
    bool fail(VmError error) {
        error_ = std::move(error);
        return false;
    }
    // Adds "Bad argument #k" context to the error being raised.
    bool fail_argument(uint32_t k, VmError error);
    // Calls a native entry (a protocol or field function) with the argument count check.
    bool invoke(const NativeEntry& e, Value* args, uint32_t argc, Value& out) { return call_native(e, args, argc, out); }
    // Calls a function value from native code (re-entering the VM) and hands back its
    // result or its error, which the native may catch or return unchanged.
    std::expected<Value, VmError> callback(const Value& function, std::vector<Value> args) {
        Value out;
        if (!call_from_native(function, args.data(), static_cast<uint32_t>(args.size()), out))
            return std::unexpected(take_error());
        return out;
    }
    // The error being raised, taken out (a native that catches it).
    VmError take_error() { return std::exchange(error_, {}); }
    // Calls a function value from native code, on the current execution's stack; false
    // with the error raised on the VM.
    bool call_from_native(const Value& function, Value* args, uint32_t argc, Value& out);
    // A function value that a native calls again and again with the same number of arguments
    // (a sort's comparator). A script function of this unit taking them plainly is resolved
    // once, and each call pushes its frame straight onto the running execution's stack;
    // anything else goes through call_from_native every time, so each error still comes from
    // the call that meets it.
    class RepeatedCall {
    public:
        RepeatedCall(Vm& vm, const Value& function, uint32_t argc);
        // Consumes the argc values from `args`; false with the error raised on the VM.
        bool operator()(Value* args, Value& out) {
            return direct_ ? vm_.call_direct(*direct_, args, argc_, out)
                           : vm_.call_from_native(function_, args, argc_, out);
        }

    private:
        Vm& vm_;
        Value function_;
        uint32_t argc_;
        const FunctionObj* direct_ = nullptr;
    };
    // Resumes a generator: `yielded` tells a yield from a return.
    bool resume_generator(GeneratorObj& g, Value arg, Value& out, bool& yielded);

private:
    friend class Execution;
    struct Callee {
        const NativeEntry* native = nullptr;
        int64_t fn = -1;
    };
    struct MethodCache {
        Hash type = 0;
        Callee callee;
        bool direct = false;  // a plain script function taking the site's argument count
        bool field_update = false;  // and its body is one field update (FunctionInfo::field_update_body)
        bool value_unused = false;  // MethodSite::value_unused
        // The plain C++ function of the pure float method this site found before, when the
        // receiver is a float again; null otherwise.
        double (*pure_float(const Value& recv) const)(double);
        // Whether this site calls `i64::cmp` on two i64, which it may work out itself.
        bool orders_i64(const Value& recv, const Value& arg) const;
    };
    struct FieldCache {
        // The TypeRecord or NativeType of the last value seen, or &types::Object.
        const void* key = nullptr;
        uint32_t index = 0;
        const NativeEntry* native = nullptr;  // a native type's getter
        InternedKey name = nullptr;           // the site's own, beside the rest for the hit path
        void remember(const void* k, uint32_t i, const NativeEntry* getter = nullptr) {
            key = k, index = i, native = getter;
        }
    };

    const std::string& field_name(uint32_t site) const { return *unit_->field_sites[site].name; }
    Value* field_slot(const Value& o, uint32_t site, bool write);
    Value* field_slot_missed(const Value& o, uint32_t site, bool write);
    Status run(ExecState& st, size_t stop_depth);
    enum class Metering : uint8_t { None, Budget, BudgetAndMemory };
    template <Metering M>
    Status dispatch(ExecState& st, size_t stop_depth);
    Status finish_error(ExecState& st, size_t stop_depth);

    // Pushes a frame for a script function (args moved in), or builds a generator.
    // Returns false after raising an error. `made` is set when a generator was made instead.
    bool enter(ExecState& st, uint32_t fn, Value* args, uint32_t argc, const FunctionObj* closure, uint16_t ret,
               Value* made);
    // Script function values and generators run only on the VM of their own unit.
    bool check_unit(const Value& v, const Unit* unit);
    // A call from native code of `fo`, a script function of this unit whose kind and arity
    // fit the call, on the running execution's stack.
    bool call_direct(const FunctionObj& fo, Value* args, uint32_t argc, Value& out);
    // Runs the frame just pushed above `depth` frames to its return, into `out`.
    bool run_nested(ExecState& st, size_t depth, Value& out);
    // A memory breach pending after a native's work: relieved by a collector's pass, or raised.
    bool settle_breach();
    bool call_native(const NativeEntry& e, Value* args, uint32_t argc, Value& out);
    // The same for a self-contained native (NativeEntry::self_contained): nothing is measured
    // again after it.
    bool call_self_contained(const NativeEntry& e, Value* args, uint32_t argc, Value& out);
    // The same on a receiver alone that stays where it is (a local's slot), uncounted and kept.
    bool call_on_receiver(const NativeEntry& e, Value& receiver, Value& out);
    template <bool Remeasure, bool Consume = true>
    bool invoke_native(const NativeEntry& e, Value* args, uint32_t argc, Value& out);
    bool resolve_method(const Value& receiver, uint32_t site, Callee& out);
    Callee resolve_hash(Hash hash) const;
    std::unique_ptr<ExecState> take_state();
    void give_back(std::unique_ptr<ExecState> state);

    // The containers this VM's runs make (collector.h). Declared first, so it goes last: once
    // the frames, the spare state and the error have let go of their values, a pass frees the
    // rings among what this VM's scripts made.
    collector::Record record_;
    std::shared_ptr<const Context> context_;
    std::shared_ptr<const Unit> unit_;
    std::shared_ptr<OutputSink> output_;
    std::vector<CallTarget> call_targets_;  // by unit function index
    std::vector<Callee> call_cache_;
    std::vector<MethodCache> method_cache_;
    std::vector<FieldCache> field_cache_;
    Recycled recycled_;  // literals and data constants given again
    ExecState* current_ = nullptr;
    std::unique_ptr<ExecState> spare_;
    int nesting_ = 0;
    int64_t overdrawn_ = 0;  // past the budget when the last resumable run stopped
    VmError error_;
};

}  // namespace rune
