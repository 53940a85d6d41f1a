/*
 * Builds a Unit, the compiled form of a program, and answers lookups in it. A FunctionBuilder
 * collects one function's instructions with labels as jump targets; finish turns the labels into
 * positions and hands the code to UnitBuilder::add_function, which appends it to the code shared
 * by the unit's functions. Operands too big for an instruction live in the unit's tables, and the
 * instruction carries an index. UnitBuilder::build comes last, since it binds calls by hash and
 * needs every callee added, and then leaves the builder with an empty unit.
 */
#include "rune/unit.h"

#include "rune/fuse.h"

#include <algorithm>
#include <cassert>

namespace rune {

std::string FunctionInfo::path_text() const {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i) out += "::";
        out += path[i];
    }
    return out;
}

// The result is an index into `functions`, not the position of the function's first instruction.
std::optional<uint32_t> Unit::function(Hash hash) const {
    auto it = function_by_hash.find(hash);
    if (it == function_by_hash.end()) return std::nullopt;
    return it->second;
}

// `debug` runs parallel to `code`, one entry per instruction, so `ip` indexes both. Null means
// that ip is past the end or that its entry holds no known position.
const DebugEntry* Unit::debug_at(uint32_t ip) const {
    if (ip >= debug.size() || !debug[ip].known()) return nullptr;
    return &debug[ip];
}

// `end` is exclusive: a function with entry 10 and end 14 owns 10 to 13. Linear in the number of
// functions.
const FunctionInfo* Unit::function_at(uint32_t ip) const {
    for (const FunctionInfo& f : functions)
        if (ip >= f.entry && ip < f.end) return &f;
    return nullptr;
}

// Arguments take the first registers and captures the next ones, so with arity 2 and 1 capture the
// first free register is 3. The later initialisers read info_, as `info` has been moved from by
// then; info_ must stay declared before them.
FunctionBuilder::FunctionBuilder(UnitBuilder& unit, FunctionInfo info)
    : unit_(unit), info_(std::move(info)), arity_(info_.arity), next_reg_(info_.arity + info_.captures) {}

uint16_t FunctionBuilder::reg() { return regs(1); }

// Reserves `count` registers in a row and returns the first; finish takes the frame size from the
// same counter.
uint16_t FunctionBuilder::regs(uint16_t count) {
    uint32_t first = next_reg_;
    next_reg_ += count;
    assert(next_reg_ <= UINT16_MAX);
    return static_cast<uint16_t>(first);
}

// A label is an index into labels_, where -1 marks it as not yet bound.
FunctionBuilder::Label FunctionBuilder::label() {
    labels_.push_back(-1);
    return static_cast<Label>(labels_.size() - 1);
}

// Binds to the instruction emitted next, counted from the start of this function.
void FunctionBuilder::bind(Label l) { labels_[l] = static_cast<int64_t>(code_.size()); }

// Stays in force for every following emit until the next call.
void FunctionBuilder::at(uint32_t source, uint32_t start, uint32_t end) { current_ = {source, start, end}; }

void FunctionBuilder::emit(Op op, uint16_t a, uint16_t b, uint16_t c, int32_t d) {
    code_.push_back(Instruction{op, a, b, c, d});
    debug_.push_back(current_);
}

// `d` holds the label for now, so a jump may be emitted before its target is bound; jumps_
// remembers which instructions finish has to patch.
void FunctionBuilder::emit_jump(Op op, Label target, uint16_t a, uint16_t b, uint16_t c) {
    assert(op_jumps(op));
    jumps_.push_back(code_.size());
    emit(op, a, b, c, static_cast<int32_t>(target));
}

// `variants` and `targets` are parallel, so `targets` must be at least as long. The table goes
// into the unit at once with labels in it, and finish replaces them; `d` is the table's index.
void FunctionBuilder::emit_variant_switch(uint16_t value, const std::vector<Hash>& variants,
                                          const std::vector<Label>& targets, Label other) {
    VariantSwitch sw{{}, other};
    for (size_t i = 0; i < variants.size(); ++i) sw.targets.push_back({variants[i], targets[i]});
    auto& switches = unit_.unit_->variant_switches;
    switches.push_back(std::move(sw));
    auto index = static_cast<uint32_t>(switches.size() - 1);
    emit(Op::SwitchVariant, value, 0, 0, static_cast<int32_t>(index));
}

// Changes the last instruction in place, so positions that labels are already bound to stay right.
// On false nothing has changed.
bool FunctionBuilder::fuse_last(Op op, uint16_t a, Op fused) {
    if (code_.empty() || code_.back().op != op || code_.back().a != a) return false;
    code_.back().op = fused;
    return true;
}

void FunctionBuilder::value_unused(uint16_t a) {
    if (!code_.empty() && code_.back().op == Op::CallMethod && code_.back().a == a)
        unit_.method_value_unused(static_cast<uint32_t>(code_.back().d));
}

// The cleared range goes into `b` and `c` of the LoadUnit just emitted. On false no clear has been
// recorded.
bool FunctionBuilder::clear_with_last(uint16_t a, uint16_t first, uint16_t count) {
    if (!fuse_last(Op::LoadUnit, a, Op::LoadUnitClear)) return false;
    code_.back().b = first;
    code_.back().c = count;
    return true;
}

// For target 3 and temporary 7, a preceding `LoadStr 7` with d = 2 becomes `AppendStr 7, 3, 0, 2`,
// and `AssignOp 3, 7, Add` still follows. A Template already uses `b` and `c`, so its target goes
// into `d`.
void FunctionBuilder::emit_append(uint16_t target, uint16_t temporary) {
    if (!code_.empty() && code_.back().a == temporary) {
        Instruction& made = code_.back();
        if (made.op == Op::LoadStr) made = Instruction{Op::AppendStr, temporary, target, 0, made.d};
        else if (made.op == Op::Template) made = Instruction{Op::AppendTemplate, temporary, made.b, made.c, target};
    }
    emit(Op::AssignOp, target, temporary, static_cast<uint16_t>(BinOp::Add));
}

namespace {
// Whether the code at `at`, before `end`, is `IsVariant t, value, variant; JumpIfNotTrue t`.
bool tests_variant(const Unit& unit, uint32_t at, uint32_t end, uint16_t value, Hash variant) {
    // A label bound after the last instruction gives at == end, and the pair needs two
    // instructions inside this function.
    if (at + 1 >= end) return false;
    const Instruction& test = unit.code[at];
    const Instruction& jump = unit.code[at + 1];
    return test.op == Op::IsVariant && test.b == value && unit.hashes[static_cast<size_t>(test.d)] == variant &&
           jump.op == Op::JumpIfNotTrue && jump.a == test.a;
}
}  // namespace

// Can be called once, as it moves the function's code out. Jumps become function-relative here and
// absolute in add_function; switch tables have to wait until after it, because the function's
// entry is not known sooner.
uint32_t FunctionBuilder::finish() {
    for (size_t j : jumps_) {
        assert(labels_[static_cast<size_t>(code_[j].d)] >= 0);
        code_[j].d = static_cast<int32_t>(labels_[static_cast<size_t>(code_[j].d)]);
    }
    info_.slots = std::max<uint32_t>(next_reg_, 1);
    uint32_t index = unit_.add_function(std::move(info_), std::move(code_), std::move(debug_));
    Unit& unit = *unit_.unit_;
    const uint32_t entry = unit.functions[index].entry, end = unit.functions[index].end;
    // With entry 100, a label bound at 5 becomes 105.
    auto place = [&](uint32_t label) { return entry + static_cast<uint32_t>(labels_[label]); };
    // The variant switches' targets, still labels.
    for (uint32_t ip = entry; ip < end; ++ip) {
        const Instruction& in = unit.code[ip];
        if (in.op != Op::SwitchVariant) continue;
        VariantSwitch& sw = unit.variant_switches[static_cast<size_t>(in.d)];
        for (VariantSwitch::Target& t : sw.targets) {
            t.at = place(t.at);
            // Looks at the stored code, after fuse has run: the target opens with the very test
            // that the switch has just decided.
            t.passes_test = tests_variant(unit, t.at, end, in.a, t.variant);
        }
        sw.other = place(sw.other);
    }
    return index;
}

UnitBuilder::UnitBuilder() : unit_(std::make_unique<Unit>()) {}

// The hash is taken before `path` is moved away, as `parts` only views its strings. Nothing is
// registered until the returned builder's finish.
FunctionBuilder UnitBuilder::function(std::vector<std::string> path, uint32_t arity, FnKind kind) {
    FunctionInfo info;
    std::vector<std::string_view> parts(path.begin(), path.end());
    info.hash = hash_path(parts);
    info.path = std::move(path);
    info.arity = arity;
    info.kind = kind;
    return FunctionBuilder(*this, std::move(info));
}

// Hashed from the type and the name separately, so this differs from the hash of the joined path;
// add_function registers the latter as well.
FunctionBuilder UnitBuilder::method(std::vector<std::string> type_path, std::string name, uint32_t arity,
                                    FnKind kind) {
    FunctionInfo info;
    std::vector<std::string_view> parts(type_path.begin(), type_path.end());
    info.hash = hash_instance_fn(hash_path(parts), hash_ident(name));
    info.path = std::move(type_path);
    info.path.push_back(std::move(name));
    info.arity = arity;
    info.kind = kind;
    return FunctionBuilder(*this, std::move(info));
}

// Sets no hash, unlike function and method, as add_function enters only functions with a nonzero
// hash into the lookup table.
FunctionBuilder UnitBuilder::closure(std::vector<std::string> path, uint32_t arity, uint32_t captures) {
    FunctionInfo info;
    info.path = std::move(path);
    info.arity = arity;
    info.captures = captures;
    return FunctionBuilder(*this, std::move(info));
}

namespace {
// True for a body that computes from its arguments or captures and returns the result: with arity
// 2, `Add 2, 0, 1; Return 2` qualifies. Code behind the Return does not matter, since nothing
// before it jumps.
bool is_arith_body(const FunctionInfo& info, const std::vector<Instruction>& code) {
    if (code.size() < 2 || info.kind != FnKind::Normal) return false;
    const Instruction& op = code[0];
    const uint32_t filled = info.arity + info.captures;  // the slots a call writes
    bool reads_filled = false;
    switch (op.op) {
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
        case Op::Rem: reads_filled = op.b < filled && op.c < filled; break;
        case Op::AddImm: reads_filled = op.b < filled; break;
        default: break;
    }
    return reads_filled && code[1].op == Op::Return && code[1].a == op.a;
}

// FieldAssignOp o, x; then the block's `LoadUnit u; LoadUnit r; Return r`, fused into ClearReturn.
bool is_field_update_body(const FunctionInfo& info, const std::vector<Instruction>& code) {
    if (code.size() != 4 || info.kind != FnKind::Normal) return false;
    const Instruction& update = code[0];
    // Both operands must be arguments; unlike in is_arith_body, captures do not count.
    return update.op == Op::FieldAssignOp && update.a < info.arity && update.b < info.arity &&
           code[1].op == Op::ClearReturn && code[2].op == Op::LoadUnit && code[3].op == Op::Return &&
           code[3].a == code[2].a;
}
}  // namespace

uint32_t UnitBuilder::add_function(FunctionInfo info, std::vector<Instruction> code, std::vector<DebugEntry> debug) {
    info.entry = static_cast<uint32_t>(unit_->code.size());
    info.end = info.entry + static_cast<uint32_t>(code.size());
    // Runs before the two body checks, as is_field_update_body looks for the fused ClearReturn. It
    // must keep the number of instructions, because info.end, the jump targets and `debug` all
    // count on it.
    fuse(code, unit_->method_sites);
    info.arith_body = is_arith_body(info, code);
    info.field_update_body = is_field_update_body(info, code);
    // Jump targets move from function-relative to unit positions: target 5 in a function entered
    // at 100 becomes 105.
    for (Instruction& in : code)
        if (op_jumps(in.op)) in.d = static_cast<int32_t>(info.entry) + static_cast<int32_t>(in.d);
    unit_->code.insert(unit_->code.end(), code.begin(), code.end());
    unit_->debug.insert(unit_->debug.end(), debug.begin(), debug.end());
    auto index = static_cast<uint32_t>(unit_->functions.size());
    if (info.hash != 0) {
        // A later function with the same hash replaces the earlier one, whereas the path entry
        // below is added only if that hash is still free.
        unit_->function_by_hash[info.hash] = index;
        // Methods are also reachable by their path, `Type::name(receiver, ...)`.
        std::vector<std::string_view> parts(info.path.begin(), info.path.end());
        Hash by_path = hash_path(parts);
        if (by_path != info.hash) unit_->function_by_hash.emplace(by_path, index);
    }
    unit_->functions.push_back(std::move(info));
    return index;
}

// Heap values are not allowed in the constant table.
uint32_t UnitBuilder::constant(Value v) {
    assert(!v.is_heap());
    unit_->constants.push_back(v);
    return static_cast<uint32_t>(unit_->constants.size() - 1);
}

// Equal texts share one entry: adding "a", "b", "a" returns 0, 1, 0.
uint32_t UnitBuilder::string(std::string_view text) {
    auto [it, added] = string_index_.emplace(std::string(text), unit_->strings.size());
    if (added) unit_->strings.emplace_back(text);
    return it->second;
}

uint32_t UnitBuilder::hash(Hash h) {
    unit_->hashes.push_back(h);
    return static_cast<uint32_t>(unit_->hashes.size() - 1);
}

uint32_t UnitBuilder::call_site(Hash callee) {
    unit_->call_sites.push_back(callee);
    return static_cast<uint32_t>(unit_->call_sites.size() - 1);
}

uint32_t UnitBuilder::method_site(std::string_view name) { return method_site(name, hash_ident(name)); }

// Makes a new entry even for a repeated name, so what value_unused records for one call's site
// leaves other sites alone.
uint32_t UnitBuilder::method_site(std::string_view name, Hash name_hash) {
    unit_->method_sites.push_back(MethodSite{name_hash, std::string(name)});
    return static_cast<uint32_t>(unit_->method_sites.size() - 1);
}

uint32_t UnitBuilder::field_site(std::string_view name) {
    unit_->field_sites.push_back(FieldSite{intern_key(name)});
    return static_cast<uint32_t>(unit_->field_sites.size() - 1);
}

// Returns the position of the tree's first node. The nodes are copied unchanged, so indexes inside
// them are not shifted.
uint32_t UnitBuilder::data(const std::vector<DataNode>& tree) {
    auto root = static_cast<uint32_t>(unit_->data_nodes.size());
    unit_->data_nodes.insert(unit_->data_nodes.end(), tree.begin(), tree.end());
    return root;
}

uint32_t UnitBuilder::key_set(const std::vector<std::string>& keys) {
    std::vector<InternedKey> interned;
    interned.reserve(keys.size());
    for (const std::string& k : keys) interned.push_back(intern_key(k));
    unit_->key_sets.push_back(std::move(interned));
    return static_cast<uint32_t>(unit_->key_sets.size() - 1);
}

// A Named record's arity is derived from its fields, overriding what the caller set; other shapes
// keep theirs. Held by pointer, so a record's address survives growth of the table.
uint32_t UnitBuilder::type(TypeRecord record) {
    if (record.shape == TypeRecord::Shape::Named) record.arity = static_cast<uint32_t>(record.fields.size());
    unit_->types.push_back(std::make_unique<TypeRecord>(std::move(record)));
    return static_cast<uint32_t>(unit_->types.size() - 1);
}

uint32_t UnitBuilder::format_spec(FormatSpec spec) {
    unit_->format_specs.push_back(spec);
    return static_cast<uint32_t>(unit_->format_specs.size() - 1);
}

void UnitBuilder::item(ItemInfo info) { unit_->items.push_back(std::move(info)); }

std::shared_ptr<const Unit> UnitBuilder::build() {
    for (Instruction& in : unit_->code) {
        // Each literal and data constant site keeps the value it gave on its own (recycled.h):
        // a dead temporary of one site still holding its value keeps no other site's from
        // being given again.
        if (in.op == Op::LoadStr || in.op == Op::AppendStr) {
            // If the first literal site loads string 5, literal_sites[0] becomes 5 and the
            // instruction's `d` becomes 0.
            unit_->literal_sites.push_back(static_cast<uint32_t>(in.d));
            in.d = static_cast<int32_t>(unit_->literal_sites.size() - 1);
        }
        if (in.op == Op::LoadData) {
            unit_->data_sites.push_back(static_cast<uint32_t>(in.d));
            in.d = static_cast<int32_t>(unit_->data_sites.size() - 1);
        }
        if (in.op != Op::Call) continue;
        auto f = unit_->function(unit_->call_sites[static_cast<size_t>(in.d)]);
        // A callee that this unit does not define stays an Op::Call by hash.
        if (!f) continue;
        if (!unit_->functions[*f].plain_call(in.c)) continue;
        in.op = Op::CallFn;
        // `d` changes meaning with the opcode, from an index into call_sites to one into
        // functions.
        in.d = static_cast<int32_t>(*f);
    }
    std::shared_ptr<const Unit> out = std::move(unit_);
    // Starts afresh for the next unit. string_index_ has to be cleared too, as its numbers refer
    // to the strings of the unit just given out.
    unit_ = std::make_unique<Unit>();
    string_index_.clear();
    return out;
}

// Expanded from the opcode table, so a new opcode gets its answer from its own `jumps` column.
// add_function relies on it to know which `d` to relocate.
bool op_jumps(Op op) {
    switch (op) {
#define RUNE_OP_JUMPS(name, jumps, doc) \
    case Op::name: return jumps;
        RUNE_OPCODES(RUNE_OP_JUMPS)
#undef RUNE_OP_JUMPS
    }
    return false;
}

const char* op_name(Op op) {
    switch (op) {
#define RUNE_OP_NAME(name, jumps, doc) \
    case Op::name: return #name;
        RUNE_OPCODES(RUNE_OP_NAME)
#undef RUNE_OP_NAME
    }
    return "?";
}

}  // namespace rune
