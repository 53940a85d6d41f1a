// The build driver: index every source, attach impls, compile the exported functions and
// everything they reach, then the unused ones for their diagnostics only.
#include "rune/compiler/compile.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/files.h"
#include "rune/compiler/compiler.h"
#include "rune/compiler/function.h"
#include "rune/lexer.h"
#include "rune/parser.h"

namespace rune::compiler {

// Joins the item path onto the folder of the root file and tries two spellings. With root
// `/p/main.rn` and item {"a", "b"} it looks for `/p/a/b/mod.rn`, then `/p/a/b.rn`; the first that
// is a regular file wins, so `mod.rn` hides the other when both exist.
std::expected<Source, std::string> FileModuleLoader::load(const std::optional<std::filesystem::path>& root,
                                                          std::span<const std::string> item, Span) {
    std::filesystem::path rel;
    for (const std::string& part : item) rel /= part;
    // A source without a path (a text handed to a checker) has no folder to look in: the
    // process's current folder is nobody's module folder.
    if (!root)
        return std::unexpected(fmt::format("File not found, expected a module file like `{}.rn`", base::path_to_utf8(rel)));
    std::filesystem::path base = root->parent_path() / rel;
    // concat appends to the last path component where `/` would add a new one, and it changes the
    // path it is called on, hence the copy of `base`, which the final message still needs.
    for (std::filesystem::path candidate : {base / "mod.rn", std::filesystem::path(base).concat(".rn")}) {
        // With an error code the check does not throw: a path that cannot be examined counts as no
        // file and the next candidate is tried. A file that is found but cannot be read ends the
        // search with an error instead.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        auto text = base::read_file(candidate);
        if (!text) return std::unexpected(fmt::format("Could not read `{}`", base::path_to_utf8(candidate)));
        return Source(base::path_to_utf8(candidate), std::move(*text), candidate);
    }
    return std::unexpected(
        fmt::format("File not found, expected a module file like `{}.rn`", base::path_to_utf8(base)));
}

std::expected<std::shared_ptr<const Unit>, std::string> compile(Sources& sources, const Context& context,
                                                                Diagnostics& diagnostics, ModuleLoader* loader,
                                                                CompileVisitor* visitor) {
    // Declared before the compiler, which keeps a reference to the loader it is given.
    FileModuleLoader files;
    compiler::Compiler c(sources, context, diagnostics, loader ? *loader : files, visitor);
    auto unit = c.run();
    if (!unit) return std::unexpected(std::string(kBuildFailed));
    return unit;
}

}  // namespace rune::compiler

namespace rune::compiler {
namespace {

// Picks the functions the build starts from. Methods, tests and benches qualify whatever their
// visibility; other functions must have no owner, stand outside any block and be public along the
// whole module path.
bool is_exported(const Def& d) {
    if (d.kind != DefKind::Fn) return false;
    if (d.is_method || d.is_test || d.is_bench) return true;
    if (d.owner || d.module->is_block || d.vis.kind != ast::Visibility::Kind::Public) return false;
    // The root has no parent and ends the walk. A public function in a public module `b` inside a
    // private module `a` fails at `a`.
    for (const Scope* m = d.module; m && m->def && m->def->kind == DefKind::Module && m->parent; m = m->parent)
        if (m->def->vis.kind != ast::Visibility::Kind::Public) return false;
    return true;
}

DebugEntry location(const Def& d) { return DebugEntry{d.source, d.span.start, d.span.end}; }

}  // namespace

// Sets up the root module as a Scope and a Def that point at each other. Pointers to elements of
// `tree.modules` and `tree.defs` are kept while more are added, so both containers must leave
// their elements in place as they grow.
Compiler::Compiler(Sources& s, const Context& cx, Diagnostics& d, ModuleLoader& l, CompileVisitor* v)
    : sources(s), context(cx), diagnostics(d), loader(l), visitor(v) {
    Scope& root = tree.modules.emplace_back();
    Def& def = tree.defs.emplace_back();
    def.kind = DefKind::Module;
    def.vis.kind = ast::Visibility::Kind::Public;
    def.module = &root;
    def.child = &root;
    root.def = &def;
    tree.root = &root;
}

void Compiler::error(SourceId src, Span span, std::string message) {
    diagnostics.error(src, span, std::move(message));
}

// The depth goes up only when the answer is true, so a caller that got false has no level to give
// back. The error is reported for the first refusal only.
bool Compiler::enter_expr(SourceId src, Span span) {
    if (expr_depth < kMaxExprDepth) {
        ++expr_depth;
        return true;
    }
    if (!expr_depth_reported)
        error(src, span, fmt::format("Expression is too deep, at most {} levels are supported", kMaxExprDepth));
    expr_depth_reported = true;
    return false;
}

// A source that did not parse cleanly may lack items only because of its syntax errors, so names
// missing there are not reported on top of them.
void Compiler::missing_item(SourceId src, Span span, std::string_view path) {
    if (!unparsed_.contains(src)) error(src, span, fmt::format("Missing item {}", path));
}

Ast& Compiler::parse(SourceId src) {
    const size_t errors = diagnostics.error_count();
    Ast& ast = asts.emplace_back(parse_file(sources, src, diagnostics));
    if (diagnostics.error_count() != errors) unparsed_.insert(src);
    return ast;
}

void Compiler::warning(SourceId src, Span span, std::string message) {
    diagnostics.warning(src, span, std::move(message));
}

// The flag is set on queueing, not on compiling, so a recursive function or one called from many
// places is compiled once. While `dead` is set nothing is marked, so a function used only by
// unused ones still gets its own warning.
void Compiler::reference(Def* def) {
    if (dead || def->queued) return;
    def->queued = true;
    queue_.push_back(def);
}

// The index is cached in the Def, but only for the real unit: while `dead` is set, `out` is a
// scratch builder whose indices mean nothing elsewhere, so the cache is neither read nor written.
uint32_t Compiler::type_index(Def* def) {
    if (def->type_index >= 0 && !dead) return static_cast<uint32_t>(def->type_index);
    TypeRecord r;
    std::string name = join_path(def->path);
    if (def->kind == DefKind::Variant) {
        // Variants of one enum share its type hash and are told apart by `variant_hash` and their
        // position: the third one declared gets index 2.
        r.type = TypeInfo{path_hash(def->owner->path), name};
        r.variant_hash = path_hash(def->path);
        const auto& variants = def->owner->variants;
        r.variant_index = static_cast<uint32_t>(std::find(variants.begin(), variants.end(), def) - variants.begin());
    } else {
        r.type = TypeInfo{path_hash(def->path), name};
    }
    switch (def->body->kind) {
        case ast::StructBody::Kind::Unit: r.shape = TypeRecord::Shape::Unit; break;
        case ast::StructBody::Kind::Tuple:
            r.shape = TypeRecord::Shape::Tuple;
            r.arity = static_cast<uint32_t>(def->body->fields.size());
            break;
        case ast::StructBody::Kind::Named:
            r.shape = TypeRecord::Shape::Named;
            for (const auto& f : def->body->fields) r.fields.emplace_back(f.name.name);
            break;
    }
    uint32_t index = out->type(std::move(r));
    if (!dead) def->type_index = static_cast<int>(index);
    return index;
}

// Emits, on first use, a function under the type's own path with one parameter per field, which
// builds the value and returns it. The hash is the same whether or not the function was emitted
// before.
Hash Compiler::constructor(Def* def) {
    Hash h = path_hash(def->path);
    if (def->constructor && !dead) return h;
    auto arity = static_cast<uint32_t>(def->body->fields.size());
    FunctionBuilder fb = out->function(def->path, arity, FnKind::Normal);
    fb.at(def->source, def->span.start, def->span.end);
    uint16_t result = fb.reg();
    fb.emit(Op::Struct, result, 0, 0, static_cast<int32_t>(type_index(def)));
    fb.emit(Op::Return, result);
    fb.finish();
    if (!dead) def->constructor = true;
    return h;
}

const std::vector<Token>& Compiler::tokens(SourceId src) {
    auto it = tokens_.find(src);
    if (it != tokens_.end()) return it->second;
    // Lexing errors found here are dropped, so asking for tokens adds nothing to the build's
    // diagnostics.
    Diagnostics ignored;
    return tokens_[src] = lex(sources[src], src, ignored);
}

void Compiler::compile_fn(Def* def) {
    const ast::FnItem& fn = *def->fn;
    // The body is scanned first because the builder needs the function's kind when it is opened:
    // one yield makes it a generator.
    NameScan scan;
    scan.block(fn.body);
    auto arity = static_cast<uint32_t>(fn.params.size());
    FnKind kind = scan.yields ? FnKind::Generator : FnKind::Normal;
    FunctionBuilder fb = def->is_method ? out->method(def->owner->path, def->name, arity, kind)
                                         : out->function(def->path, arity, kind);
    fb.at(def->source, def->span.start, def->span.end);
    Def* self_type = def->owner && def->owner->kind != DefKind::Module ? def->owner : nullptr;
    FnCompiler fc(*this, fb, def->module, def->source, self_type, def->path, static_cast<uint16_t>(arity), scan.yields);
    fc.params(fn.params);
    fc.body(*fn.body);
    fc.finish();
    fb.finish();
}

void Compiler::compile_queue() {
    // Compiling a body can queue further functions through reference(), so the loop ends only when
    // everything reachable is done.
    while (!queue_.empty()) {
        Def* d = queue_.front();
        queue_.pop_front();
        compile_fn(d);
    }
}

// Unused private functions still report their errors, but stay out of the unit.
void Compiler::compile_unused() {
    UnitBuilder scratch;
    // `out` must point back at `unit` before this returns, since `scratch` is a local.
    out = &scratch;
    dead = true;
    // Indexed, since compiling a body may add the items of its blocks.
    for (size_t i = 0; i < tree.defs.size(); ++i) {
        Def& d = tree.defs[i];
        if (d.kind != DefKind::Fn || d.queued || !d.fn) continue;
        warning(d.source, d.name_span, "Not used");
        d.queued = true;
        compile_fn(&d);
    }
    dead = false;
    out = &unit;
}

void Compiler::register_items() {
    for (Def& d : tree.defs) {
        if (d.path.empty() && d.kind == DefKind::Module) continue;
        ItemInfo info;
        info.path = d.path;
        info.hash = path_hash(d.path);
        info.is_test = d.is_test;
        info.is_bench = d.is_bench;
        info.docs = d.docs;
        info.location = location(d);
        switch (d.kind) {
            case DefKind::Fn:
                // Relies on run() having reduced `queued` to the functions that were compiled into
                // the unit.
                if (!d.queued) continue;
                info.kind = d.is_method ? ItemKind::Method : ItemKind::Function;
                break;
            case DefKind::Struct: info.kind = ItemKind::Struct; break;
            case DefKind::Enum: info.kind = ItemKind::Enum; break;
            case DefKind::Variant: info.kind = ItemKind::Variant; break;
            case DefKind::Const: info.kind = ItemKind::Const; break;
            case DefKind::Module: info.kind = ItemKind::Module; break;
            case DefKind::Static: continue;
        }
        // The visitor comes first, as the next line moves `info` away.
        if (visitor) visitor->register_item(info);
        unit.item(std::move(info));
    }
}

std::shared_ptr<const Unit> Compiler::run() {
    Ast& entry = parse(0);
    if (entry.file) index_items(tree.root, entry.file->items, 0);
    attach_impls();
    for (Def& d : tree.defs)
        if (is_exported(d)) reference(&d);
    compile_queue();
    // Remembers what went into the unit, because compile_unused() sets `queued` on the functions
    // it visits too; the flags are then cleared and set again from this list.
    std::vector<Def*> used;
    for (Def& d : tree.defs)
        if (d.kind == DefKind::Fn && d.queued) used.push_back(&d);
    compile_unused();
    for (Def& d : tree.defs)
        if (d.kind == DefKind::Fn) d.queued = false;
    for (Def* d : used) d->queued = true;
    register_items();
    // Checked only at the end, so one build reports errors from all stages. An error in an unused
    // function fails the build as well, and the visitor has by then seen the items even of a
    // failed build.
    if (diagnostics.has_errors()) return nullptr;
    return unit.build();
}

}  // namespace rune::compiler
