#pragma once
// Values a VM gives again instead of making them anew at every use: its unit's string literals
// and data constants (Unit::data_nodes), and the Options and Results of an inline value (and
// None) that natives such as `get`, `to_digit` and `parse` return. Each use still gives a value
// that no other live value shares, as a new one would, but the VM keeps what it gave (the last
// value of each literal and constant site, a few Options and Results) and gives it again while
// nothing else holds it, or any part of it, and it is as it was made: the same contents and
// capacities, not borrowed or moved. A script that changes one (`push_str`, `+=` in place,
// `v[0] = x`, `drop`) changes that object only, so the next use finds it changed and makes a new
// one; one that some value still holds (a Vec item, a map key, a local) is left to its holders,
// and a new one takes its place.
//
// Per VM, so that the unit stays free of heap values and shareable between threads: the objects
// and their counts belong to the VM's thread. They count against the memory limit where they are
// made, as any value, and stay counted while the VM holds them, which is until the run that made
// them ends: between runs a VM holds none, so what the host sees counted is what its values hold.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rune/memory.h"
#include "rune/objects.h"

namespace rune {

struct Unit;

class Recycled {
public:
    explicit Recycled(const Unit& unit);

    // `out` = a String of `text`, for literal site `site` (Unit::literal_sites).
    __attribute__((always_inline)) void load_string(Value& out, size_t site, const std::string& text) {
        Value& kept = literals_[site];
        if (kept.is_heap()) [[likely]] {
            const bool held_by_out = out.is_heap() && out.heap() == kept.heap();
            auto* o = kept.as<StringObj>();
            if (o->counts == 1 + held_by_out && o->access == 0 && as_made(o->s, text)) [[likely]] {
                // Made under no limit (an execution resumed under one), its buffer was never measured.
                if (memory::limited() && o->measured != text_bytes(o->s)) [[unlikely]] o->measure();
                if (!held_by_out) out = kept;
                return;
            }
        }
        out = remake_string(kept, text);
    }
    // Lets go of every value kept, at the end of a run.
    void let_go();

    // `out` = the data constant of site `site` (Unit::data_sites).
    void load_data(Value& out, uint32_t site);
    // `out` = Some(v), or None for null, for a native's result. An inline value goes into one of
    // the few Options kept that nothing else holds (a loop's temporary holds the one before), any
    // other into a new Option.
    void option(Value& out, const Value* v) { variant(out, options_, Kind::Option, v != nullptr, v); }
    // The same for Ok(v).
    void ok(Value& out, const Value& v) { variant(out, results_, Kind::Result, true, &v); }

private:
    // Whether a String's text and capacity are those of a String made of `text`.
    static bool as_made(const std::string& s, const std::string& text) {
        static constexpr size_t inline_capacity = std::string().capacity();
        return s.size() == text.size() && s.capacity() == std::max(text.size(), inline_capacity) &&
               std::memcmp(s.data(), text.data(), text.size()) == 0;
    }
    Value remake_string(Value& kept, const std::string& text);
    // `kept` = `made`, noting a first fill for let_go.
    void keep(Value& kept, Value made);
    // Whether `v` is the tree at `node` as made, each part held by `holders` references (the
    // root: this VM and perhaps `out`; an item: its container alone). On success `node` is past
    // the tree.
    bool untouched(const Value& v, uint32_t& node, uint32_t holders) const;
    // The tree at `node`, made anew; `node` is past it.
    Value build(uint32_t& node) const;

    struct Kept {
        Value value;
        bool measured = false;  // made or measured under a memory limit
    };

    static constexpr size_t kPooled = 4;
    struct Pool {
        Value kept[kPooled];
        size_t next = 0;
    };
    // `out` = the variant of `kind`, Some/Ok when `ok`, holding `v` (unit for null).
    void variant(Value& out, Pool& pool, Kind kind, bool ok, const Value* v);

    const Unit& unit_;
    std::vector<Value> literals_;      // by literal site; unit until first used
    std::vector<Kept> data_;           // by data constant site
    std::vector<Value*> filled_;       // the entries above that hold a value
    Pool options_;
    Pool results_;
};

}  // namespace rune
