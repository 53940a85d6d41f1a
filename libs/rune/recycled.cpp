/*
 * Gives out heap values made earlier instead of allocating new ones where nobody could tell the
 * difference. Small variants come from two pools, while strings and data literals are kept per
 * site. A pooled variant may be reused once the pool is its only holder, and it is then
 * overwritten; a data literal must also still equal what the unit describes, and is rebuilt
 * otherwise. Slots that were filled are remembered, so let_go can empty them without visiting
 * every site.
 */
#include "rune/recycled.h"

#include "rune/unit.h"
#include "rune/value_helpers.h"

namespace rune {

namespace {

// Measures what a tree made under no limit holds, once a limited run is given it (an execution
// resumed under a limit).
void measure_tree(const Value& v) {
    if (!v.is_heap()) return;
    // Other heap kinds are measured but not descended into; the trees build makes nest only
    // through vecs, tuples and objects.
    v.heap()->measure();
    std::span<const Value> items;
    if (v.is(Kind::Vec)) items = v.as<VecObj>()->items;
    else if (v.is(Kind::Tuple)) items = v.as<TupleObj>()->items;
    else if (v.is(Kind::Object))
        for (const ObjectField& f : v.as<ObjectObj>()->map.entries()) measure_tree(f.value());
    for (const Value& item : items) measure_tree(item);
}

}  // namespace

Recycled::Recycled(const Unit& unit)
    : unit_(unit), literals_(unit.literal_sites.size()), data_(unit.data_sites.size()) {}

void Recycled::keep(Value& kept, Value made) {
    // A slot that holds a heap value is on the list already. The list stores addresses, so the
    // slots must not move while it is in use.
    if (!kept.is_heap()) filled_.push_back(&kept);
    kept = std::move(made);
}

void Recycled::let_go() {
    for (Value* kept : filled_) kept->clear();
    filled_.clear();
    for (Pool* pool : {&options_, &results_})
        for (Value& kept : pool->kept) kept.clear();
}

void Recycled::variant(Value& out, Pool& pool, Kind kind, bool ok, const Value* v) {
    // Not pooled: a kept variant would keep its heap payload alive until the slot is used again.
    if (v && v->is_heap()) {
        out = Value::adopt_bufferless(new VariantObj(kind, ok, *v));
        return;
    }
    Value* free = nullptr;
    for (Value& kept : pool.kept)
        // A container's count may carry the collector's candidate bit: refcount() leaves it out.
        if (kept.is_heap() && kept.heap()->refcount() == 1 && kept.heap()->access == 0) {
            free = &kept;
            break;
        }
    // Every pooled variant is in use, so the slots are replaced in turn. The one pushed out lives
    // on with its other holders.
    if (!free) {
        free = &pool.kept[pool.next];
        pool.next = (pool.next + 1) % kPooled;
        *free = Value::adopt_bufferless(new VariantObj(kind, false, Value()));
    }
    auto* o = free->as<VariantObj>();
    o->ok = ok;
    // What a script set into it (`o.0 = x`) goes: nothing else sees this one.
    o->value = v ? *v : Value();
    // Sharing raises the count to 2, which keeps this variant from being picked again until the
    // holder lets go.
    out = *free;
}

Value Recycled::remake_string(Value& kept, const std::string& text) {
    keep(kept, make_string(text));
    return kept;
}

void Recycled::load_data(Value& out, uint32_t site) {
    Kept& kept = data_[site];
    const uint32_t root = unit_.data_sites[site];
    if (kept.value.is_heap()) {
        // A literal run again into the same place finds its last value still there: kept and out
        // make 2 holders, which is what untouched then expects. One more reference makes 3 and
        // forces a rebuild. If out was overwritten, the count is 1 and 1 is expected.
        const bool held_by_out = out.is_heap() && out.heap() == kept.value.heap();
        uint32_t node = root;
        if (untouched(kept.value, node, 1 + held_by_out)) {
            if (memory::limited() && !kept.measured) {
                measure_tree(kept.value);
                kept.measured = true;
            }
            if (!held_by_out) out = kept.value;
            return;
        }
    }
    // Starts from the root again, as untouched may have advanced its own index partway.
    uint32_t node = root;
    keep(kept.value, build(node));
    kept.measured = memory::limited();
    out = kept.value;
}

bool Recycled::untouched(const Value& v, uint32_t& node, uint32_t holders) const {
    // Nodes lie parent first, then children, so one running index follows the whole tree. After a
    // false result it stops midway and is of no further use.
    const DataNode& n = unit_.data_nodes[node++];
    if (n.shape == DataNode::Shape::Inline) {
        const Value& c = unit_.constants[n.index];
        return v.tag() == c.tag() && v.raw() == c.raw();
    }
    // Inner values must have their parent as sole holder. A script still holding one could change
    // it after the literal was given out again.
    if (!v.is_heap() || v.heap()->refcount() != holders || v.heap()->access != 0) return false;
    auto items_untouched = [&](const auto& items) {
        // Checked before the walk, since a different number of items would put the index out of
        // step with the nodes.
        if (items.size() != n.count) return false;
        for (const Value& item : items)
            if (!untouched(item, node, 1)) return false;
        return true;
    };
    switch (n.shape) {
        case DataNode::Shape::String:
            return v.is(Kind::String) && as_made(v.as<StringObj>()->s, unit_.strings[n.index]);
        case DataNode::Shape::Vec:
            // A Vec's capacity is the script's to see.
            return v.is(Kind::Vec) && v.as<VecObj>()->items.capacity() == n.count && items_untouched(v.as<VecObj>()->items);
        case DataNode::Shape::Tuple: return v.is(Kind::Tuple) && items_untouched(v.as<TupleObj>()->items);
        case DataNode::Shape::Object: {
            if (!v.is(Kind::Object)) return false;
            const ObjectMap& map = v.as<ObjectObj>()->map;
            const auto& keys = unit_.key_sets[n.index];
            if (map.size() != n.count) return false;
            uint32_t i = 0;
            // Keys are compared by address and in order, so an equal key stored elsewhere counts
            // as changed and only costs a rebuild.
            for (const ObjectField& f : map.entries())
                if (&f.key() != keys[i++] || !untouched(f.value(), node, 1)) return false;
            return true;
        }
        case DataNode::Shape::Inline: break;
    }
    return false;
}

Value Recycled::build(uint32_t& node) const {
    const DataNode& n = unit_.data_nodes[node++];
    std::vector<Value> items;
    if (n.shape == DataNode::Shape::Vec || n.shape == DataNode::Shape::Tuple || n.shape == DataNode::Shape::Object) {
        // untouched wants a Vec's capacity to equal its count; growing by push_back alone could
        // leave room for 4 after 3 items.
        items.reserve(n.count);
        // Advances the index as untouched does: `[1, [2]]` is vec, 1, vec, 2, so it ends four past
        // the root.
        for (uint32_t i = 0; i < n.count; ++i) items.push_back(build(node));
    }
    switch (n.shape) {
        case DataNode::Shape::Inline: return unit_.constants[n.index];
        case DataNode::Shape::String: return make_string(unit_.strings[n.index]);
        case DataNode::Shape::Vec: return make_vec(std::move(items));
        case DataNode::Shape::Tuple: return make_tuple(std::move(items));
        case DataNode::Shape::Object: {
            auto* o = new ObjectObj();
            o->map.assign_literal(unit_.key_sets[n.index], items.data());
            return Value::adopt(o);
        }
    }
    return Value();
}

}  // namespace rune
