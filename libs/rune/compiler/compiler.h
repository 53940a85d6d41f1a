#pragma once
// The build: indexing items into the module tree, resolving paths, and the queue of
// functions to compile. Internal to the compiler; emitters are in function.h.
#include <deque>
#include <memory>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "rune/compiler/compile.h"
#include "rune/compiler/items.h"
#include "rune/token.h"
#include "rune/unit.h"

namespace rune::compiler {

struct ConstValue;

// How deep the compiler follows expressions inside expressions on the native stack. The parser
// builds operator, method-call and `else if` chains in loops, so a chain can be far deeper
// than its nesting limit; past this depth the expression fails with a diagnostic instead.
inline constexpr uint32_t kMaxExprDepth = 1000;

class Compiler {
public:
    Compiler(Sources& sources, const Context& context, Diagnostics& diagnostics, ModuleLoader& loader,
             CompileVisitor* visitor);
    std::shared_ptr<const Unit> run();

    // --- index.cpp
    void index_items(Scope* m, std::span<ast::Item* const> items, SourceId src);
    // A scope for the items declared inside a block of function code.
    Scope* block_scope(Scope* around, const std::vector<std::string>& path, std::span<ast::Stmt* const> stmts,
                        SourceId src);

    // --- resolve.cpp
    // Resolves a path written in `scope`. Reports "Missing item" (and visibility errors)
    // when `report` is set.
    Resolved resolve(Scope* scope, Def* self_type, const ast::Path& path, SourceId src, bool report = true);
    Resolved lookup(Scope* scope, std::string_view name);
    // The item standing for a scope: a module's own, or one made for a block scope.
    Def* scope_def(Scope* m);
    // What `super` names from a module: its parent, or the block scope it is declared in.
    Resolved super_of(Scope* m, SourceId src, Span span, bool report);
    // A path of the context, such as {"std", "vec", "Vec"}, after the std re-exports.
    static std::vector<std::string> canonical(std::vector<std::string> path);
    bool context_has(const std::vector<std::string>& path) const;

    // --- compile.cpp
    void error(SourceId src, Span span, std::string message);
    void warning(SourceId src, Span span, std::string message);
    // "Missing item {path}", left out in a source that did not parse: the parser drops a
    // statement it cannot read, so its `let` names turn up missing wherever they are used,
    // and the one syntax error is the message that helps.
    void missing_item(SourceId src, Span span, std::string_view path);
    // Parses a source of the build, noting whether it parsed cleanly.
    Ast& parse(SourceId src);
    // Marks a function as used, queueing it for compilation.
    void reference(Def* def);
    // The unit's type record of a struct or variant.
    uint32_t type_index(Def* def);
    // The hash of a tuple struct or variant's constructor, a function of the unit made once.
    Hash constructor(Def* def);
    // The tokens of a source, for macros that quote their input.
    const std::vector<Token>& tokens(SourceId src);

    Sources& sources;
    const Context& context;
    Diagnostics& diagnostics;
    ModuleLoader& loader;
    CompileVisitor* visitor;
    Tree tree;
    std::deque<Ast> asts;
    UnitBuilder unit;
    UnitBuilder* out = &unit;  // a scratch builder while compiling unused code
    bool dead = false;
    // Constants the evaluator has folded (null: it could not), so each folds once per build.
    std::unordered_map<const Def*, std::shared_ptr<const ConstValue>> folded;
    // The trees of the unit's data constants (nothing: not one), once per build.
    std::unordered_map<const Def*, std::optional<uint32_t>> data_roots;
    // Expressions being emitted or folded inside one another, across functions and constants.
    uint32_t expr_depth = 0;
    bool expr_depth_reported = false;
    // Enters one level of expression depth; false (with the diagnostic, once per build)
    // when the expression is too deep to follow.
    bool enter_expr(SourceId src, Span span);
    void leave_expr() { --expr_depth; }

private:
    friend struct Indexer;
    // The real files of the sources loaded so far, so that a file reached twice (a folder
    // that links back into the mod) is refused instead of nesting the module tree for ever.
    std::set<std::filesystem::path> module_files_;
    struct PendingImpl {
        Scope* module;
        const ast::ImplItem* impl;
        SourceId source;
    };
    void load_module(Scope* parent, Def* def, const ast::ModItem& item, SourceId src);
    void attach_impls();
    void compile_fn(Def* def);
    void compile_queue();
    void compile_unused();
    void register_items();
    Resolved resolve_import(Import* import, bool report);
    Resolved step(const Resolved& base, const ast::PathSegment& seg, Scope* from, SourceId src, bool report);
    Resolved lookup_in(Scope* m, std::string_view name, Scope* from, bool through_path);
    bool visible(const Def* def, const Scope* from) const;

    std::vector<PendingImpl> impls_;
    std::deque<Def> block_defs_;  // kept out of tree.defs: blocks are no items of the unit
    std::deque<Def*> queue_;
    std::unordered_map<SourceId, std::vector<Token>> tokens_;
    std::set<SourceId> unparsed_;  // sources with a syntax error
};

std::vector<std::string_view> views(const std::vector<std::string>& path);
Hash path_hash(const std::vector<std::string>& path);

}  // namespace rune::compiler
