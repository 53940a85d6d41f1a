// Indexing: every item of every source into the module tree, loading file modules through
// the loader as their `mod` declarations are met, so that items are hoisted.
#include <fmt/format.h>

#include "base/files.h"
#include "rune/compiler/compiler.h"
#include "rune/parser.h"

namespace rune::compiler {
namespace {

// Counts only attributes whose path is a bare identifier, and ignores any input they carry.
bool has_attr(std::span<const ast::Attribute> attrs, std::string_view name) {
    for (const auto& a : attrs)
        if (a.path && a.path->as_ident() && a.path->as_ident()->name == name) return true;
    return false;
}

// Keeps the `doc = "..."` form alone, one entry per attribute in source order. A doc attribute
// with another kind of input or a value that is not a string is skipped without an error.
std::vector<std::string> docs_of(std::span<const ast::Attribute> attrs) {
    std::vector<std::string> out;
    for (const auto& a : attrs)
        if (a.path && a.path->as_ident() && a.path->as_ident()->name == "doc" && a.input == ast::Attribute::Input::Value &&
            a.value.kind == ast::Literal::Kind::String)
            out.emplace_back(a.value.text);
    return out;
}

// The receiver must be the first parameter and a path of the single segment `self`. The emptiness
// test guards params[0], and the kind test has to come before the cast to PathPattern.
bool takes_self(const ast::FnItem& fn) {
    if (fn.params.empty() || fn.params[0]->kind != ast::PatternKind::Path) return false;
    const auto* p = static_cast<const ast::PathPattern*>(fn.params[0])->path;
    return p->segments.size() == 1 && p->segments[0].kind == ast::PathSegment::Kind::SelfValue;
}

std::vector<std::string> child_path(const std::vector<std::string>& base, std::string_view name) {
    std::vector<std::string> p = base;
    p.emplace_back(name);
    return p;
}

}  // namespace

std::string join_path(const std::vector<std::string>& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i) out += "::";
        out += path[i];
    }
    return out;
}

std::string Scope::path_text() const { return path.empty() ? "{root}" : join_path(path); }

// Puts the items of one source into one scope. It holds only borrowed references, so a nested
// module or block gets an Indexer of its own with its own scope.
struct Indexer {
    Compiler& c;
    Scope* m;
    SourceId src;

    // Returns the new Def so that the caller can fill in the field of its kind, such as fn, body
    // or constant. The result is never null, even for a conflicting name.
    Def* add(DefKind kind, const ast::Item& item, const ast::Ident& name) {
        // The tree is a deque, whose emplace_back leaves references to earlier elements valid. The
        // raw Def pointers in defs, members and variants rely on that while the tree grows.
        Def& d = c.tree.defs.emplace_back();
        d.kind = kind;
        d.name = std::string(name.name);
        d.path = child_path(m->path, name.name);
        d.module = m;
        d.source = src;
        d.span = item.span;
        d.name_span = name.span;
        d.vis = item.vis;
        d.docs = docs_of(item.attrs);
        // emplace keeps an existing entry, so with two items of one name the name goes on meaning
        // the first. The second Def stays in the tree but is not reachable through this map.
        auto [it, added] = m->defs.emplace(d.name, &d);
        if (!added) {
            if (kind == DefKind::Fn)
                c.error(src, name.span, fmt::format("Conflicting function signature already exists `{}`", join_path(d.path)));
            else
                c.error(src, name.span, fmt::format("Conflicting item `{}` already exists", join_path(d.path)));
        }
        return &d;
    }

    void fn(const ast::FnItem& item) {
        Def* d = add(DefKind::Fn, item, item.name);
        d->fn = &item;
        d->is_test = has_attr(item.attrs, "test");
        d->is_bench = has_attr(item.attrs, "bench");
        // Functions of `impl` blocks are made in attach_impls and do not pass through here, so a
        // `self` parameter at this point is always misplaced. The error does not stop the
        // indexing.
        if (takes_self(item)) c.error(src, item.params[0]->span, "Instance function declared outside of `impl` block");
        if (m->is_block && (d->is_test || d->is_bench))
            c.error(src, item.span, "Attribute `#[test]` is not supported on nested items");
        if (item.is_async) c.error(src, item.name.span, "Async functions are not supported");
    }

    // Variants go into the enum's members and not into the scope's defs, so a bare variant name is
    // found only through an import or a glob.
    void enumeration(const ast::EnumItem& item) {
        Def* e = add(DefKind::Enum, item, item.name);
        for (const ast::Variant& v : item.variants) {
            Def& d = c.tree.defs.emplace_back();
            d.kind = DefKind::Variant;
            d.name = std::string(v.name.name);
            d.path = child_path(e->path, v.name.name);
            d.module = m;
            d.source = src;
            d.span = v.span;
            d.name_span = v.name.span;
            // A variant re-exported with `pub use` is tested by visible() like any other item, so
            // it needs a visibility of its own that lets it through.
            d.vis.kind = ast::Visibility::Kind::Public;
            d.body = &v.body;
            d.owner = e;
            d.docs = docs_of(v.attrs);
            e->variants.push_back(&d);
            // The variant is already in the variants list here, so a duplicate name still takes up
            // an index there although members keeps the first.
            if (!e->members.emplace(d.name, &d).second)
                c.error(src, v.name.span, fmt::format("Conflicting item `{}` already exists", join_path(d.path)));
        }
    }

    // Flattens a use tree into one Import per leaf. `use a::{b, c::*}` gives an import of a, b
    // under the name `b` and a glob with the path a, c. The prefix is passed by value so that each
    // branch of a group extends its own copy.
    void use(const ast::UseTree& tree, std::vector<const ast::PathSegment*> prefix, bool global,
             const ast::Item& item) {
        global = global || tree.global;
        for (const auto& s : tree.prefix) prefix.push_back(&s);
        switch (tree.kind) {
            case ast::UseTree::Kind::Group:
                for (const ast::UseTree* sub : tree.group) use(*sub, prefix, global, item);
                return;
            case ast::UseTree::Kind::Glob: {
                Import& imp = c.tree.imports.emplace_back(Import{m, src, tree.span, item.vis, global, prefix, true, false, false, {}});
                m->globs.push_back(&imp);
                return;
            }
            case ast::UseTree::Kind::Simple: {
                // `use a::b::{self}` arrives as a, b, self; dropping the last segment leaves a, b,
                // bound as `b`. The step function accepts `self` nowhere but at the start of a
                // path. A lone `self` is kept.
                if (!prefix.empty() && prefix.back()->kind == ast::PathSegment::Kind::SelfValue && prefix.size() > 1)
                    prefix.pop_back();
                if (prefix.empty()) return;
                std::string_view name = tree.alias ? tree.alias->name : prefix.back()->ident.name;
                // Only the path is recorded here. It is resolved when a lookup first needs it, so
                // an import may name an item that is indexed later.
                Import& imp = c.tree.imports.emplace_back(Import{m, src, tree.span, item.vis, global, prefix, false, false, false, {}});
                if (!m->imports.emplace(std::string(name), &imp).second)
                    c.error(src, tree.span, fmt::format("Conflicting import `{}`", name));
                return;
            }
        }
    }

    void item(ast::Item& item) {
        switch (item.kind) {
            case ast::ItemKind::Fn: fn(static_cast<const ast::FnItem&>(item)); break;
            case ast::ItemKind::Struct: {
                const auto& s = static_cast<const ast::StructItem&>(item);
                add(DefKind::Struct, item, s.name)->body = &s.body;
                break;
            }
            case ast::ItemKind::Enum: enumeration(static_cast<const ast::EnumItem&>(item)); break;
            case ast::ItemKind::Impl:
                c.impls_.push_back({m, &static_cast<const ast::ImplItem&>(item), src});
                break;
            case ast::ItemKind::Const: {
                const auto& k = static_cast<const ast::ConstItem&>(item);
                add(DefKind::Const, item, k.name)->constant = &k;
                break;
            }
            case ast::ItemKind::Static:
                c.error(src, item.span, "Statics are not supported");
                break;
            case ast::ItemKind::Mod: {
                const auto& mod = static_cast<const ast::ModItem&>(item);
                Def* d = add(DefKind::Module, item, mod.name);
                Scope& child = c.tree.modules.emplace_back();
                child.path = d->path;
                child.parent = m;
                child.def = d;
                child.source = src;
                d->child = &child;
                // An inline body belongs to the same source as its declaration, while load_module
                // gives the child the id of the file it loads. The child's path, parent and def
                // must be set before either, as its items build their paths from it.
                if (mod.has_body)
                    Indexer{c, &child, src}.items(mod.items);
                else
                    c.load_module(&child, d, mod, src);
                break;
            }
            case ast::ItemKind::Use: use(*static_cast<const ast::UseItem&>(item).tree, {}, false, item); break;
            case ast::ItemKind::Macro: c.error(src, item.span, "Macros are not supported in item position"); break;
        }
    }

    void items(std::span<ast::Item* const> list) {
        for (ast::Item* i : list) item(*i);
    }
};

void Compiler::index_items(Scope* m, std::span<ast::Item* const> items, SourceId src) { Indexer{*this, m, src}.items(items); }

Scope* Compiler::block_scope(Scope* around, const std::vector<std::string>& path, std::span<ast::Stmt* const> stmts,
                              SourceId src) {
    Scope& b = tree.modules.emplace_back();
    b.path = path;
    // Keeps the parent of a block scope a real module, never another block. For a block inside a
    // block in module `m`, the inner parent is `m` while its lexical link is the outer block.
    b.parent = around->is_block ? around->parent : around;
    b.lexical = around;
    b.source = src;
    b.is_block = true;
    Indexer ix{*this, &b, src};
    for (ast::Stmt* s : stmts)
        if (s->kind == ast::StmtKind::Item) ix.item(*static_cast<ast::ItemStmt*>(s)->item);
    // attach_impls appends to the end of tree.defs, so the Defs from this index on are exactly the
    // ones it adds. The count must be taken after the block's own items are indexed.
    size_t before = tree.defs.size();
    attach_impls();
    // Methods are called by name at run time, so they are compiled like file-level ones.
    for (size_t i = before; i < tree.defs.size(); ++i)
        if (tree.defs[i].is_method) reference(&tree.defs[i]);
    return &b;
}

void Compiler::load_module(Scope* child, Def* def, const ast::ModItem& item, SourceId src) {
    // On failure the child stays in the tree as an empty module with one error at its declaration.
    auto loaded = loader.load(sources[0].path(), def->path, item.span);
    if (!loaded) {
        error(src, item.span, loaded.error());
        return;
    }
    // Lexically, when a path is not on disk (a loader's overlay of unsaved changes).
    const auto real = [](const std::filesystem::path& path) {
        // Resolving links makes two spellings of one file compare equal. Without that, a folder
        // linking back into itself would be loaded again under ever longer paths.
        std::error_code ec;
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        return ec ? path.lexically_normal() : resolved;
    };
    // The root file is entered before the first module file, so a module that leads back to the
    // root is caught too. A root without a path is left out.
    if (module_files_.empty() && sources[0].path()) module_files_.insert(real(*sources[0].path()));
    // A source without a path skips this test. A file reached from two different `mod`
    // declarations is rejected the second time.
    if (const auto& path = loaded->path(); path && !module_files_.insert(real(*path)).second) {
        error(src, item.span,
              fmt::format("Module file {} is already part of this build: a folder links back into it",
                          base::path_to_utf8(*path)));
        return;
    }
    // The source is moved out of loaded here, so everything that reads its path has to come
    // before.
    SourceId id = sources.add(std::move(*loaded));
    child->source = id;
    Ast& ast = parse(id);
    if (ast.file) index_items(child, ast.file->items, id);
}

// Impl blocks attach their functions to the type once every module is indexed, since the
// type may be declared anywhere, even in a file module loaded later.
void Compiler::attach_impls() {
    // Takes the whole queue, so each impl is attached once even though block_scope calls this
    // again for its own items. The clear is needed because a moved-from vector has no guaranteed
    // contents.
    auto pending = std::move(impls_);
    impls_.clear();
    for (const PendingImpl& p : pending) {
        Resolved r = resolve(p.module, nullptr, *p.impl->target, p.source);
        if (!r) continue;
        // The kind is tested first because an external result has a null def.
        if (r.kind != Resolved::Kind::Def || (r.def->kind != DefKind::Struct && r.def->kind != DefKind::Enum)) {
            error(p.source, p.impl->target->span, "Implementing functions is only supported for structs and enums of the script");
            continue;
        }
        Def* type = r.def;
        for (ast::Item* it : p.impl->items) {
            if (it->kind != ast::ItemKind::Fn) {
                error(p.source, it->span, "Only functions are supported in `impl` blocks");
                continue;
            }
            const auto& fn = static_cast<const ast::FnItem&>(*it);
            Def& d = tree.defs.emplace_back();
            d.kind = DefKind::Fn;
            d.name = std::string(fn.name.name);
            // The path follows the type, but the module is where the impl stands. An `impl`
            // written in `b` for `a::T` yields `a::T::name`, whose body resolves names in `b`.
            d.path = child_path(type->path, fn.name.name);
            d.module = p.module;
            d.source = p.source;
            d.span = fn.span;
            d.name_span = fn.name.span;
            d.vis = fn.vis;
            d.fn = &fn;
            d.owner = type;
            d.is_method = takes_self(fn);
            d.docs = docs_of(fn.attrs);
            if (has_attr(fn.attrs, "test") || has_attr(fn.attrs, "bench"))
                error(p.source, fn.span,
                      d.is_method ? "The #[test] attribute is not supported on functions receiving `self`"
                                  : "Attribute `#[test]` is not supported on nested items");
            // One map serves all impl blocks of the type and an enum's variants, so a function
            // conflicts with a same-named one in another block or with a variant.
            if (!type->members.emplace(d.name, &d).second)
                error(p.source, fn.name.span,
                      fmt::format("Conflicting function signature already exists `{}`", join_path(d.path)));
        }
    }
}

}  // namespace rune::compiler
