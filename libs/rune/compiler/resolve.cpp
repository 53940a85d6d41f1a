// Path resolution: a bare name looks in the block scopes, the module, its imports and globs,
// then the prelude, the context's root module and the crates; each further segment steps
// into a module, a type's variants and functions, or a path of the context.
#include <fmt/format.h>

#include "rune/compiler/compiler.h"

namespace rune::compiler {
namespace {

using Path = std::vector<std::string>;

// Maps a bare name to its full external path. Since lookup tries the script's scopes first, a
// script item called `Vec` or `print` hides the entry here.
const std::unordered_map<std::string_view, Path>& prelude() {
    static const std::unordered_map<std::string_view, Path> names = {
        {"Type", {"std", "any", "Type"}},
        {"bool", {"std", "bool"}},
        {"char", {"std", "char"}},
        {"i64", {"std", "i64"}},
        {"u64", {"std", "u64"}},
        {"f64", {"std", "f64"}},
        {"u8", {"std", "u8"}},
        {"dbg", {"std", "io", "dbg"}},
        {"print", {"std", "io", "print"}},
        {"println", {"std", "io", "println"}},
        {"drop", {"std", "drop"}},
        {"clone", {"std", "clone"}},
        {"panic", {"std", "panic"}},
        {"is_readable", {"std", "is_readable"}},
        {"is_writable", {"std", "is_writable"}},
        {"Tuple", {"std", "tuple", "Tuple"}},
        {"Object", {"std", "object", "Object"}},
        {"Option", {"std", "option", "Option"}},
        {"Result", {"std", "result", "Result"}},
        {"String", {"std", "string", "String"}},
        {"Vec", {"std", "vec", "Vec"}},
        {"Bytes", {"std", "bytes", "Bytes"}},
        {"Some", {"std", "option", "Option", "Some"}},
        {"None", {"std", "option", "Option", "None"}},
        {"Ok", {"std", "result", "Result", "Ok"}},
        {"Err", {"std", "result", "Result", "Err"}},
    };
    return names;
}

// Renders a path for an error message, such as `::a::b` for a global one. A value of upto beyond
// the end is harmless, as the loop also stops at the last segment.
std::string segments_text(const std::vector<const ast::PathSegment*>& segs, bool global, size_t upto) {
    std::string out = global ? "::" : "";
    for (size_t i = 0; i < upto && i < segs.size(); ++i) {
        if (i) out += "::";
        out += segs[i]->ident.name;
    }
    return out;
}

const char* vis_text(ast::Visibility::Kind k) {
    switch (k) {
        case ast::Visibility::Kind::Super: return "pub(super)";
        case ast::Visibility::Kind::SelfModule: return "pub(self)";
        default: return "private";
    }
}

}  // namespace

// The views borrow the strings of the path, so they must not outlive it.
std::vector<std::string_view> views(const std::vector<std::string>& path) {
    return std::vector<std::string_view>(path.begin(), path.end());
}

Hash path_hash(const std::vector<std::string>& path) {
    auto v = views(path);
    return hash_path(v);
}

// Rewrites only the leading segments and keeps the rest, so `std::collections::HashMap::new`
// becomes `std::collections::hash_map::HashMap::new`. No replacement starts with another alias, so
// one match is enough.
std::vector<std::string> Compiler::canonical(std::vector<std::string> path) {
    // Re-exports of the standard library: the types are registered under their own modules.
    static const std::pair<Path, Path> aliases[] = {
        {{"std", "collections", "HashMap"}, {"std", "collections", "hash_map", "HashMap"}},
        {{"std", "collections", "HashSet"}, {"std", "collections", "hash_set", "HashSet"}},
        {{"std", "collections", "VecDeque"}, {"std", "collections", "vec_deque", "VecDeque"}},
        {{"std", "ops", "GeneratorState"}, {"std", "ops", "generator", "GeneratorState"}},
        {{"std", "ops", "Generator"}, {"std", "ops", "generator", "Generator"}},
    };
    for (const auto& [from, to] : aliases) {
        // The size test must come first, since std::equal reads as many elements from path as the
        // alias has.
        if (path.size() >= from.size() && std::equal(from.begin(), from.end(), path.begin())) {
            Path out = to;
            out.insert(out.end(), path.begin() + static_cast<ptrdiff_t>(from.size()), path.end());
            return out;
        }
    }
    return path;
}

bool Compiler::context_has(const std::vector<std::string>& path) const {
    Hash h = path_hash(path);
    return context.lookup(h) || context.constant(h) || context.has_module(h);
}

// An item that is not public is visible in its home scope and in everything nested inside it. A
// private item of module `a` can be used from `a::b`, but not from the root.
bool Compiler::visible(const Def* def, const Scope* from) const {
    const Scope* home = nullptr;
    switch (def->vis.kind) {
        case ast::Visibility::Kind::Public:
        case ast::Visibility::Kind::Crate:
        case ast::Visibility::Kind::InPath: return true;
        // `pub(super)` widens the home by one module; at the root, which has no parent, it stays
        // the root itself.
        case ast::Visibility::Kind::Super: home = def->module->parent ? def->module->parent : def->module; break;
        default: home = def->module; break;
    }
    // Blocks are left through their lexical link, because a private item of a block has that block
    // as its home. Going straight to the parent module would pass over the outer blocks.
    for (const Scope* m = from; m; m = m->is_block ? m->lexical : m->parent)
        if (m == home) return true;
    return false;
}

// Searches one scope: its own items, then named imports, then globs. through_path is false for
// code written inside the scope, which sees every import, and true when the scope is reached from
// elsewhere, where only imports with a written visibility count.
Resolved Compiler::lookup_in(Scope* m, std::string_view name, Scope* from, bool through_path) {
    std::string key(name);
    if (auto it = m->defs.find(key); it != m->defs.end()) return Resolved{Resolved::Kind::Def, it->second, {}};
    if (auto it = m->imports.find(key); it != m->imports.end()) {
        Import* imp = it->second;
        // A usable import ends the search even when it fails to resolve. A private one met through
        // a path is passed over, and the globs still get their turn.
        if (!through_path || imp->vis.kind != ast::Visibility::Kind::Inherited) return resolve_import(imp, true);
    }
    // Globs are tried in the order they were written and the first hit wins. An item the asking
    // scope may not see does not count as a hit, so a later glob can still supply the name.
    for (Import* g : m->globs) {
        if (through_path && g->vis.kind == ast::Visibility::Kind::Inherited) continue;
        Resolved base = resolve_import(g, true);
        if (base.kind == Resolved::Kind::Def && base.def->kind == DefKind::Module) {
            Resolved r = lookup_in(base.def->child, name, from, true);
            if (r && (r.kind != Resolved::Kind::Def || visible(r.def, from))) return r;
        } else if (base.kind == Resolved::Kind::Def) {
            // A glob over a type brings in its variants and impl functions under their bare names.
            if (auto it = base.def->members.find(key); it != base.def->members.end())
                return Resolved{Resolved::Kind::Def, it->second, {}};
        } else if (base.kind == Resolved::Kind::External) {
            Path p = base.external;
            p.push_back(key);
            p = canonical(std::move(p));
            // The context has to confirm the name here. Otherwise the first external glob would
            // claim every name and hide the globs, prelude and crates that come after it.
            if (context_has(p)) return Resolved{Resolved::Kind::External, nullptr, std::move(p)};
        }
    }
    return {};
}

Resolved Compiler::lookup(Scope* scope, std::string_view name) {
    // Goes outwards through the blocks and stops after the first real module, so a nested module
    // does not inherit the names of its parent. The starting scope is handed on for the visibility
    // tests.
    for (Scope* s = scope; s; s = s->is_block ? s->lexical : nullptr)
        if (Resolved r = lookup_in(s, name, scope, false)) return r;
    if (auto it = prelude().find(name); it != prelude().end()) return Resolved{Resolved::Kind::External, nullptr, it->second};
    Path root{std::string(name)};
    // `std` is accepted without asking the context, so that a path starting with it can always be
    // built up segment by segment.
    if (context_has(root) || name == "std") return Resolved{Resolved::Kind::External, nullptr, root};
    return {};
}

// Gives a scope without an item of its own a Def, so that it can be the result of a path. It is
// stored in the scope, and later calls return the same one.
Def* Compiler::scope_def(Scope* m) {
    if (m->def) return m->def;
    Def& d = block_defs_.emplace_back();
    d.kind = DefKind::Module;
    d.path = m->path;
    d.module = m;
    d.child = m;
    d.source = m->source;
    d.vis.kind = ast::Visibility::Kind::Public;
    m->def = &d;
    return &d;
}

Resolved Compiler::super_of(Scope* m, SourceId src, Span span, bool report) {
    // A block scope stands in for the module its function is in, with its own items on top.
    while (m->is_block) m = m->parent;
    if (!m->parent) {
        if (report) error(src, span, "Keyword `super` is not supported at the root module level");
        return {};
    }
    // The parent may be a scope without a Def, hence scope_def. From `a::b` this yields `a`, and
    // from `a` the root.
    return Resolved{Resolved::Kind::Def, scope_def(m->parent), {}};
}

// Takes a path one segment further. An empty result means failure, but only some failures report
// an error themselves; resolve_segments covers the others.
Resolved Compiler::step(const Resolved& base, const ast::PathSegment& seg, Scope* from, SourceId src, bool report) {
    std::string name(seg.ident.name);
    // Handles `super` after the first segment, as in `super::super`, and has to precede the test
    // below that refuses keywords in this position.
    if (seg.kind == ast::PathSegment::Kind::Super && base.kind == Resolved::Kind::Def &&
        base.def->kind == DefKind::Module)
        return super_of(base.def->child, src, seg.span, report);
    if (seg.kind != ast::PathSegment::Kind::Ident) {
        if (report) error(src, seg.span, fmt::format("Keyword `{}` is only supported at the start of a path", seg.ident.name));
        return {};
    }
    if (base.kind == Resolved::Kind::External) {
        Path p = base.external;
        p.push_back(name);
        // Any name is accepted on an external path. The alias rewrite runs after each added
        // segment, so later segments already build on the registered path.
        return Resolved{Resolved::Kind::External, nullptr, canonical(std::move(p))};
    }
    Def* d = base.def;
    if (d->kind == DefKind::Module) {
        Resolved r;
        // Through a block scope the names of the scopes around it are reached too.
        for (Scope* s = d->child; s && !r; s = s->is_block ? s->lexical : nullptr) r = lookup_in(s, name, from, true);
        // Unlike a glob, which skips an item that is not visible, an explicit path reports it. For
        // a block the message names the parent module, since a block is not a module the user can
        // name.
        if (r.kind == Resolved::Kind::Def && !visible(r.def, from)) {
            if (report)
                error(src, seg.span,
                      fmt::format("Item `{}` with visibility `{}`, is not accessible from module `{}`", join_path(r.def->path),
                                  vis_text(r.def->vis.kind), from->is_block ? from->parent->path_text() : from->path_text()));
            return {};
        }
        return r;
    }
    // For a type these are its variants and impl functions. Nothing shown here fills members for a
    // function or constant, so a further segment after one finds nothing.
    if (auto it = d->members.find(name); it != d->members.end()) return Resolved{Resolved::Kind::Def, it->second, {}};
    return {};
}

namespace {
// The common form of a path in code and an import's path. The segment pointers borrow from the
// syntax tree, and the span covers the whole path for the error on a missing item.
struct Segments {
    bool global;
    std::vector<const ast::PathSegment*> list;
    Span span;
};
}  // namespace

// Shared by paths in code and by imports.
static Resolved resolve_segments(Compiler& c, Scope* scope, Def* self_type, const Segments& s, SourceId src,
                                 bool report, Resolved (*stepper)(Compiler&, const Resolved&, const ast::PathSegment&,
                                                                  Scope*, SourceId, bool));

Resolved Compiler::resolve_import(Import* imp, bool report) {
    if (imp->resolved) return imp->result;
    // Catches an import that needs itself. With `use a as b; use b as a;`, resolving `b` looks up
    // `a`, whose import looks up `b` again while its flag is still set.
    if (imp->resolving) {
        if (report) error(imp->source, imp->span, "Cycle in import");
        return {};
    }
    imp->resolving = true;
    Segments s{imp->global, imp->path, imp->span};
    Resolved r = resolve_segments(*this, imp->module, nullptr, s, imp->source, report,
                                  [](Compiler& c, const Resolved& b, const ast::PathSegment& seg, Scope* from, SourceId src,
                                     bool rep) { return c.step(b, seg, from, src, rep); });
    imp->resolving = false;
    // A failure is stored as well, so later uses of a broken import get the empty result without
    // resolving it again.
    imp->resolved = true;
    imp->result = r;
    return r;
}

Resolved Compiler::resolve(Scope* scope, Def* self_type, const ast::Path& path, SourceId src, bool report) {
    Segments s{path.global, {}, path.span};
    for (const auto& seg : path.segments) s.list.push_back(&seg);
    return resolve_segments(*this, scope, self_type, s, src, report,
                            [](Compiler& c, const Resolved& b, const ast::PathSegment& seg, Scope* from, SourceId src,
                               bool rep) { return c.step(b, seg, from, src, rep); });
}

static Resolved resolve_segments(Compiler& c, Scope* scope, Def* self_type, const Segments& s, SourceId src,
                                 bool report, Resolved (*stepper)(Compiler&, const Resolved&, const ast::PathSegment&,
                                                                  Scope*, SourceId, bool)) {
    if (s.list.empty()) return {};
    // `self` and `super` refer to the module around any blocks, while the lookup of a plain name
    // still starts from the block scope itself.
    Scope* real = scope;
    while (real->is_block) real = real->lexical;
    const ast::PathSegment& first = *s.list[0];
    Resolved r;
    auto missing = [&]() {
        if (report) c.missing_item(src, s.span, segments_text(s.list, s.global, s.list.size()));
        return Resolved{};
    };
    if (s.global) {
        // A leading `::` bypasses script items, imports and prelude and goes straight to an
        // external path.
        r = Resolved{Resolved::Kind::External, nullptr, {std::string(first.ident.name)}};
    } else {
        switch (first.kind) {
            case ast::PathSegment::Kind::Crate: r = Resolved{Resolved::Kind::Def, c.tree.root->def, {}}; break;
            case ast::PathSegment::Kind::SelfValue: r = Resolved{Resolved::Kind::Def, real->def, {}}; break;
            case ast::PathSegment::Kind::Super:
                r = c.super_of(real, src, first.span, report);
                if (!r) return {};
                break;
            case ast::PathSegment::Kind::SelfType:
                if (!self_type) {
                    if (report) c.error(src, first.span, "Keyword `Self` is only supported inside of `impl` blocks");
                    return {};
                }
                r = Resolved{Resolved::Kind::Def, self_type, {}};
                break;
            case ast::PathSegment::Kind::Ident:
                r = c.lookup(scope, first.ident.name);
                if (!r) return missing();
                break;
        }
    }
    // For `a::T::new` the lookup yields module `a`, the first step finds `T` in it, and the second
    // finds `new` among the members of `T`.
    for (size_t i = 1; i < s.list.size(); ++i) {
        size_t before = c.diagnostics.error_count();
        Resolved next = stepper(c, r, *s.list[i], scope, src, report);
        // A step that already reported, say for a private item, raised the error count, and a
        // second message would only repeat it. If the count is unchanged, the whole path is
        // reported as missing.
        if (!next) return c.diagnostics.error_count() > before ? Resolved{} : missing();
        r = std::move(next);
    }
    return r;
}

}  // namespace rune::compiler
