// Data constants: a `const` made of Vecs, tuples and Objects of values the evaluator folds
// (`const KEYWORDS = ["if", "else"];`) becomes a tree of the unit, which each VM builds once and
// gives again while the copy it gave is as made (LoadData, recycled.h), instead of code that
// builds it at every use.
#include <unordered_set>

#include "rune/compiler/const_eval.h"
#include "rune/compiler/function.h"

namespace rune::compiler {
namespace {

using K = ast::ExprKind;

// The tree of a constant's expression, first with its leaves and key lists on the side: they go
// into the unit only once the whole tree folds.
struct TreeBuilder {
    ConstEvaluator& eval;
    std::vector<DataNode> nodes;  // a leaf's or an Object's index is into `leaves` or `key_lists`
    std::vector<ConstValue> leaves;
    std::vector<std::vector<std::string>> key_lists;

    // Appends the tree of `e`; false when some part does not fold, and the code runs instead.
    bool add(const ast::Expr& e) {
        switch (e.kind) {
            case K::Group: return add(*static_cast<const ast::GroupExpr&>(e).inner);
            case K::Vec: return items(DataNode::Shape::Vec, static_cast<const ast::VecExpr&>(e).items);
            case K::Tuple: {
                const auto& tuple = static_cast<const ast::TupleExpr&>(e).items;
                if (tuple.empty()) return leaf(e);
                return items(DataNode::Shape::Tuple, tuple);
            }
            case K::Object: return object(static_cast<const ast::ObjectExpr&>(e));
            default: return leaf(e);
        }
    }

    bool items(DataNode::Shape shape, std::span<ast::Expr* const> list) {
        nodes.push_back({shape, 0, static_cast<uint32_t>(list.size())});
        for (const ast::Expr* item : list)
            if (!add(*item)) return false;
        return true;
    }

    // Shorthand fields and repeated keys are the code's errors to report.
    bool object(const ast::ObjectExpr& e) {
        std::vector<std::string> keys;
        std::unordered_set<std::string_view> seen;
        for (const ast::ObjectField& f : e.fields) {
            if (!f.value || !seen.insert(f.key).second) return false;
            keys.emplace_back(f.key);
        }
        nodes.push_back({DataNode::Shape::Object, static_cast<uint32_t>(key_lists.size()), static_cast<uint32_t>(keys.size())});
        key_lists.push_back(std::move(keys));
        for (const ast::ObjectField& f : e.fields)
            if (!add(*f.value)) return false;
        return true;
    }

    bool leaf(const ast::Expr& e) {
        std::optional<ConstValue> v = eval.eval(e);
        if (!v) return false;
        const auto shape = v->string() ? DataNode::Shape::String : DataNode::Shape::Inline;
        nodes.push_back({shape, static_cast<uint32_t>(leaves.size()), 0});
        leaves.push_back(std::move(*v));
        return true;
    }

    // The tree with its leaves and keys in the unit's tables.
    std::vector<DataNode> into(UnitBuilder& out) const {
        std::vector<DataNode> tree = nodes;
        for (DataNode& n : tree) {
            if (n.shape == DataNode::Shape::Object) n.index = out.key_set(key_lists[n.index]);
            else if (n.shape == DataNode::Shape::String) n.index = out.string(*leaves[n.index].string());
            else if (n.shape == DataNode::Shape::Inline) n.index = out.constant(leaves[n.index].inline_value());
        }
        return tree;
    }
};

}  // namespace

std::optional<uint32_t> FnCompiler::data_constant(Def* def) {
    const ast::Expr& e = *def->constant->value;
    const bool container = e.kind == K::Vec || e.kind == K::Object ||
                           (e.kind == K::Tuple && !static_cast<const ast::TupleExpr&>(e).items.empty());
    if (!container) return std::nullopt;
    // Roots are the unit's: unused code compiles into a scratch builder and finds its own.
    const bool cached = c_.out == &c_.unit;
    if (cached)
        if (auto it = c_.data_roots.find(def); it != c_.data_roots.end()) return it->second;
    ConstEvaluator eval(c_, def->module, def->source);
    TreeBuilder tree{eval, {}, {}, {}};
    std::optional<uint32_t> root;
    if (tree.add(e)) root = c_.out->data(tree.into(*c_.out));
    if (cached) c_.data_roots.emplace(def, root);
    return root;
}

}  // namespace rune::compiler
