#pragma once
// The module tree of one build: every item by name in its module, imports, and the results
// of resolving a path. Internal to the compiler.
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rune/ast.h"

namespace rune::compiler {

struct Scope;
struct Def;

enum class DefKind : uint8_t { Module, Fn, Struct, Enum, Variant, Const, Static };

struct Def {
    DefKind kind;
    std::string name;
    std::vector<std::string> path;  // full item path
    Scope* module = nullptr;       // the scope the item's own code resolves names in
    Scope* child = nullptr;        // DefKind::Module
    SourceId source = 0;
    Span span;                      // the whole item
    Span name_span;
    ast::Visibility vis;
    const ast::FnItem* fn = nullptr;
    const ast::StructBody* body = nullptr;  // structs and variants
    const ast::ConstItem* constant = nullptr;
    Def* owner = nullptr;           // the enum of a variant, the type of an impl function
    std::unordered_map<std::string, Def*> members;  // variants and impl functions
    std::vector<Def*> variants;     // an enum's, in declaration order (a variant's index there)
    bool is_method = false;         // takes `self`
    bool is_test = false;
    bool is_bench = false;
    bool queued = false;            // compiled into the unit
    bool evaluating = false;        // a const being inlined (cycle guard)
    int type_index = -1;            // the unit's type record, once made
    bool constructor = false;       // a tuple struct or variant's constructor function is in the unit
    std::vector<std::string> docs;
};

// The outcome of resolving a path: an item of this build, or a path into the context's
// crates and root module (checked where it is used).
struct Resolved {
    enum class Kind : uint8_t { None, Def, External };
    Kind kind = Kind::None;
    Def* def = nullptr;
    std::vector<std::string> external;
    explicit operator bool() const { return kind != Kind::None; }
};

struct Import {
    Scope* module = nullptr;  // where the `use` is written
    SourceId source = 0;
    Span span;
    ast::Visibility vis;
    bool global = false;
    std::vector<const ast::PathSegment*> path;
    bool glob = false;
    bool resolving = false;
    bool resolved = false;
    Resolved result;
};

// A module or a block with items of its own: the names declared and imported there.
struct Scope {
    std::vector<std::string> path;
    Scope* parent = nullptr;          // the enclosing module (`super`)
    Scope* lexical = nullptr;         // block scopes: the scope around them
    Def* def = nullptr;                // the module's own item (null for the root and blocks)
    SourceId source = 0;
    std::unordered_map<std::string, Def*> defs;
    std::unordered_map<std::string, Import*> imports;
    std::vector<Import*> globs;
    bool is_block = false;
    std::string path_text() const;     // "{root}" for the root
};

// Owns the nodes of the tree.
struct Tree {
    std::deque<Scope> modules;
    std::deque<Def> defs;
    std::deque<Import> imports;
    Scope* root = nullptr;
};

std::string join_path(const std::vector<std::string>& path);

}  // namespace rune::compiler
