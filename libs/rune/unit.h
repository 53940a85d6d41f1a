#pragma once
// A unit is the immutable, shareable output of one build: functions and their code,
// inline constants, interned strings, site tables, script type records, format specs,
// debug entries per instruction and item metadata. It holds no heap values, so one unit
// can back VMs on several threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rune/value_format.h"
#include "rune/hash.h"
#include "rune/objects.h"
#include "rune/opcodes.h"

namespace rune {

// Where an instruction came from: a source index of the build and a byte span in it.
struct DebugEntry {
    static constexpr uint32_t kNoSource = UINT32_MAX;
    uint32_t source = kNoSource;
    uint32_t start = 0;
    uint32_t end = 0;
    bool known() const { return source != kNoSource; }
};

enum class FnKind : uint8_t { Normal, Generator };

struct FunctionInfo {
    Hash hash = 0;
    std::vector<std::string> path;       // item path; for methods the type path then the name
    std::vector<std::string> arg_names;
    uint32_t entry = 0;                  // first instruction
    uint32_t end = 0;                    // one past the last
    uint32_t arity = 0;                  // slots 0..arity-1 receive the arguments
    uint32_t captures = 0;               // closures: slots arity.. receive copies of the captures
    uint32_t slots = 0;                  // frame size
    FnKind kind = FnKind::Normal;
    // The body is one Add, Sub, Mul, Div, Rem or AddImm of argument and capture slots, then the
    // Return of its result (`|x| x % step`, `|x| x + 1`): a caller may work it out without
    // entering a frame.
    bool arith_body = false;
    // The body is one `o.f op= x;` of argument slots, then the unit it returns
    // (`fn add(self, k) { self.n += k; }`): a method call may work it out without a frame.
    bool field_update_body = false;
    std::string path_text() const;       // "a::b"
    // Whether a call on `argc` arguments simply enters a frame (no generator, the arity met).
    bool plain_call(uint32_t argc) const { return kind == FnKind::Normal && arity == argc; }
};

enum class ItemKind : uint8_t { Function, Method, Struct, Enum, Variant, Const, Module };

struct ItemInfo {
    std::vector<std::string> path;
    Hash hash = 0;
    ItemKind kind = ItemKind::Function;
    bool is_test = false;
    bool is_bench = false;
    std::vector<std::string> docs;
    DebugEntry location;  // the item's definition span
};

struct MethodSite {
    Hash name_hash;   // hash_ident of the name (with type parameters, see hash_with_params)
    std::string name;  // as written, for the error when no type has it
    bool value_unused = false;  // a statement's call, whose value nothing reads
};

struct FieldSite {
    InternedKey name;
};

// A match's jump table over one script enum: where a value of each variant (by its
// TypeRecord::variant_index) goes, and where any other value goes, code positions. Each entry
// names its variant, since a value made by another unit may number the variants otherwise.
struct VariantSwitch {
    struct Target {
        Hash variant;
        uint32_t at;
        // The arm at `at` starts with this variant's own test of the switch's value (IsVariant,
        // then JumpIfNotTrue on its result), which must pass for a value the entry matched: the
        // switch writes the test's `true` and goes on after the two, charged as if they ran.
        bool passes_test = false;
    };
    std::vector<Target> targets;
    uint32_t other = 0;
};

// A node of a data constant: a module-level `const` made of Vecs, tuples and Objects of inline
// values and strings, which each VM builds at its first use and gives again while it is as made
// (recycled.h). A tree is its nodes in preorder: a Vec, Tuple or Object is followed by the
// subtrees of its `count` items.
struct DataNode {
    enum class Shape : uint8_t { Inline, String, Vec, Tuple, Object };
    Shape shape = Shape::Inline;
    uint32_t index = 0;  // into constants (Inline), strings (String) or key_sets (Object)
    uint32_t count = 0;  // the items of a Vec, Tuple or Object
};

struct Unit {
    std::vector<Instruction> code;
    std::vector<DebugEntry> debug;           // parallel to code
    std::vector<FunctionInfo> functions;
    std::unordered_map<Hash, uint32_t> function_by_hash;
    std::vector<Value> constants;            // inline values only
    std::vector<std::string> strings;
    std::vector<Hash> hashes;
    std::vector<Hash> call_sites;
    std::vector<MethodSite> method_sites;
    std::vector<FieldSite> field_sites;
    std::vector<std::vector<InternedKey>> key_sets;
    std::vector<VariantSwitch> variant_switches;
    std::vector<std::unique_ptr<TypeRecord>> types;
    std::vector<FormatSpec> format_specs;
    std::vector<DataNode> data_nodes;
    std::vector<uint32_t> literal_sites;  // by the d of LoadStr and AppendStr: index into strings
    std::vector<uint32_t> data_sites;     // by the d of LoadData: the root's index into data_nodes
    std::vector<ItemInfo> items;

    std::optional<uint32_t> function(Hash hash) const;
    const DebugEntry* debug_at(uint32_t ip) const;
    // The function whose code holds the instruction.
    const FunctionInfo* function_at(uint32_t ip) const;
};

class UnitBuilder;

// Emits one function's code. Registers are frame slots; jumps go to labels, bound anywhere
// in the function and fixed up when the function is finished.
class FunctionBuilder {
public:
    using Label = uint32_t;

    uint16_t reg();                      // a fresh slot
    uint16_t regs(uint16_t count);       // `count` consecutive fresh slots, the first returned
    uint16_t arg(uint16_t i) const { return i; }
    uint16_t capture(uint16_t i) const { return static_cast<uint16_t>(arity_ + i); }

    Label label();
    void bind(Label l);
    // The debug entry for the instructions emitted from now on.
    void at(uint32_t source, uint32_t start, uint32_t end);

    void emit(Op op, uint16_t a = 0, uint16_t b = 0, uint16_t c = 0, int32_t d = 0);
    // The same for the ops whose d is a jump target.
    void emit_jump(Op op, Label target, uint16_t a = 0, uint16_t b = 0, uint16_t c = 0);
    // SwitchVariant on `value`: a value of the variant numbered i, whose hash is variants[i],
    // jumps to targets[i], any other value to `other`.
    void emit_variant_switch(uint16_t value, const std::vector<Hash>& variants, const std::vector<Label>& targets,
                             Label other);
    // Turns the instruction just emitted into the fused op `fused` when it is `op a, ...`;
    // it keeps its operands and its slot. False leaves it as it was.
    bool fuse_last(Op op, uint16_t a, Op fused);
    // Turns a `LoadUnit a` just emitted into `LoadUnitClear a, first, count`, in its slot.
    bool clear_with_last(uint16_t a, uint16_t first, uint16_t count);
    // Marks the site of a `CallMethod a, ...` just emitted as one whose value nothing reads
    // (MethodSite::value_unused); any other instruction is left as it was.
    void value_unused(uint16_t a);
    // `target += temporary` (AssignOp Add), where the op just emitted made the temporary: a
    // String literal (LoadStr) or template becomes its appending form, which does the
    // AssignOp's work in place when it can and skips it, and else falls through to it.
    void emit_append(uint16_t target, uint16_t temporary);

    // Appends the function to the unit and returns its index.
    uint32_t finish();

private:
    friend class UnitBuilder;
    FunctionBuilder(UnitBuilder& unit, FunctionInfo info);

    UnitBuilder& unit_;
    FunctionInfo info_;
    uint32_t arity_;
    uint32_t next_reg_;
    std::vector<Instruction> code_;
    std::vector<DebugEntry> debug_;
    std::vector<int64_t> labels_;  // position, or -1 while unbound
    std::vector<size_t> jumps_;
    DebugEntry current_;
};

class UnitBuilder {
public:
    UnitBuilder();

    // A function whose hash is the hash of its path. Methods use `method`.
    FunctionBuilder function(std::vector<std::string> path, uint32_t arity, FnKind kind = FnKind::Normal);
    // An instance function of the script type `type_path`, registered under
    // hash_instance_fn(type, name) and also callable by path (Type::name).
    FunctionBuilder method(std::vector<std::string> type_path, std::string name, uint32_t arity,
                           FnKind kind = FnKind::Normal);
    // A closure body: not callable by hash, made into a value with the Closure op.
    FunctionBuilder closure(std::vector<std::string> path, uint32_t arity, uint32_t captures);

    uint32_t constant(Value inline_value);
    uint32_t string(std::string_view text);   // interned
    uint32_t hash(Hash h);
    uint32_t call_site(Hash callee);
    uint32_t method_site(std::string_view name);
    // A name called with type parameters, looked up by their hash.
    uint32_t method_site(std::string_view name, Hash name_hash);
    void method_value_unused(uint32_t site) { unit_->method_sites[site].value_unused = true; }
    uint32_t field_site(std::string_view name);
    uint32_t key_set(const std::vector<std::string>& keys);
    uint32_t type(TypeRecord record);        // returns its index for the Struct op
    uint32_t format_spec(FormatSpec spec);
    // A data constant's tree, in preorder; returns its root's index for LoadData.
    uint32_t data(const std::vector<DataNode>& tree);
    void item(ItemInfo info);

    // Finishes the unit. LoadStr, AppendStr and LoadData get site numbers (literal_sites,
    // data_sites) in place of their string and root indexes. A Call whose site names a plain function of the unit taking that
    // many arguments becomes a CallFn of it: the unit's own functions are found before any
    // native one, so no VM resolves such a site differently.
    std::shared_ptr<const Unit> build();

private:
    friend class FunctionBuilder;
    uint32_t add_function(FunctionInfo info, std::vector<Instruction> code, std::vector<DebugEntry> debug);

    std::unique_ptr<Unit> unit_;
    std::unordered_map<std::string, uint32_t> string_index_;
};

}  // namespace rune
