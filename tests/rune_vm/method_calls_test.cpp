// Calls of script methods whose body is one field update of its arguments (`self.n += k;`),
// which a call works out without a frame, on that path and off it. Every result, error,
// position, budget count and slice stop here is the one the VM gave while every such call
// still entered its frame.
#include "compiled.h"

#include "rune/memory.h"

namespace rune::testing {
namespace {

constexpr const char* kMethodsProgram = R"(
struct Counter { n }
struct Pair { a, n }
struct Tally { t }

impl Counter {
    fn add(self, k) { self.n += k; }
    fn sub(self, k) { self.n -= k; }
    fn scale(self, k) { self.n *= k; }
    fn div(self, k) { self.n /= k; }
    fn rem(self, k) { self.n %= k; }
    fn add_to(self, o, k) { o.n += k; }
    fn note(self, k, it) { self.n += k; }
    fn twice(self, k) { self.n += k; self.n += k; }
    fn kept(self, k) { self.n += k; self }
    fn by_one(self) { self.n += 1; }
}

impl Pair {
    fn add(self, k) { self.a += k; self.n += k; }
}

impl Tally {
    fn add(self, k) { self.t += k; }
}

pub fn loop_calls(n) {
    let c = Counter { n: 0 };
    let step = 3;
    let f = |x| x % step;
    for i in 0..n {
        c.add(f(i));
    }
    c.n
}

// One method site meeting three receiver types, and one body's field site meeting three
// kinds of value.
pub fn replaced(n) {
    let c = Counter { n: 0 };
    let p = Pair { a: 0, n: 0 };
    let t = Tally { t: 0 };
    let o = #{n: 0};
    let s = 0;
    for i in 0..n {
        let r = [c, p, t][i % 3];
        r.add(i);
        c.add_to([c, p, o][i % 3], 1);
    }
    [c.n, p.a, p.n, t.t, o.n]
}

pub fn arithmetic() {
    let c = Counter { n: 7 };
    c.add(5); c.sub(2); c.scale(3); c.div(4); c.rem(4);
    let d = Counter { n: 0.5 };
    d.add(1.25); d.scale(2.0); d.rem(2.0);
    [c.n, d.n, c.kept(1).n, c.twice(2)]
}
pub fn strings() { let c = Counter { n: "a" }; c.add("b"); c.n }
pub fn unused_argument() { let c = Counter { n: 0 }; let v = [1, 2]; c.note(1, v.iter()); v.push(3); [c.n, v.len()] }
pub fn mixed_kinds() { let c = Counter { n: 0.5 }; c.add(1); c.n }
pub fn overflow() { let c = Counter { n: 9223372036854775807 }; c.add(1); c.n }
pub fn underflow() { let c = Counter { n: -9223372036854775807 }; c.sub(2); c.n }
pub fn division_by_zero() { let c = Counter { n: 1 }; c.div(0); c.n }
pub fn missing_field() { let c = Counter { n: 0 }; c.add_to(#{m: 1}, 1); c.n }
pub fn not_a_struct() { let c = Counter { n: 0 }; c.add_to(5, 1); c.n }
pub fn borrowed_object() { let c = Counter { n: 0 }; let o = #{n: 0}; for e in o { c.add_to(o, 1); } o.n }
pub fn wrong_arity() { let c = Counter { n: 0 }; c.add(1, 2); c.n }
// The first call finds the method (a call at a site that knows it may skip the frame); the
// second calls it `n` frames deeper.
fn tick(c, n) { if n == 0 { c.add(1); } else { tick(c, n - 1); } }
pub fn deep(n) { let c = Counter { n: 0 }; tick(c, 0); tick(c, n); c.n }
// The same frames two slots higher on the value stack.
pub fn shifted(n) { deep(n) }
pub fn breach() { let c = Counter { n: 0 }; let v = [1, 2, 3, 4]; c.add(1); c.n }
)";

std::shared_ptr<const Unit> methods_program() { return compile_text("methods.rn", kMethodsProgram); }

// Only the methods whose body is one field update of their arguments skip the frame.
TEST(MethodCalls, OneFieldUpdateBodiesAreKnown) {
    auto unit = methods_program();
    ASSERT_TRUE(unit);
    auto field_update = [&](std::string_view path) {
        for (const FunctionInfo& f : unit->functions)
            if (f.path_text() == path) return f.field_update_body;
        ADD_FAILURE() << path;
        return false;
    };
    for (const char* path : {"Counter::add", "Counter::sub", "Counter::scale", "Counter::div", "Counter::rem",
                             "Counter::add_to", "Counter::note", "Tally::add"})
        EXPECT_TRUE(field_update(path)) << path;
    // Two updates, a value returned, an immediate loaded first, two statements.
    for (const char* path : {"Counter::twice", "Counter::kept", "Counter::by_one", "Pair::add"})
        EXPECT_FALSE(field_update(path)) << path;
}

TEST(MethodCalls, ResultsErrorsAndCounts) {
    const ExpectedCall cases[] = {
        {"loop_calls", 300, "300", 4811},
        {"replaced", 40, "[287, 247, 260, 260, 13]", 1367},
        {"arithmetic", -1, "[3, 1.5, 4, ()]", 81},
        {"strings", -1, "\"ab\"", 11},
        // The iterator passed and never used is released as the return would release it, so
        // the push after the call may write.
        {"unused_argument", -1, "[1, 3]", 22},
        {"deep", 50, "2", 436},
        {"deep", 99'997, "2", 800'012},
        {"mixed_kinds", -1, "error: Unsupported binary operation `ADD_ASSIGN` on `::std::f64` and `::std::i64`", 6,
         "Counter::add", 0, 2},
        {"overflow", -1, "error: Numerical overflow", 6, "Counter::add", 0, 2},
        {"underflow", -1, "error: Numerical underflow", 6, "Counter::sub", 0, 2},
        {"division_by_zero", -1, "error: Division by zero", 6, "Counter::div", 0, 2},
        {"missing_field", -1, "error: Missing field `n` on `::std::object::Object`", 8, "Counter::add_to", 0, 2},
        {"not_a_struct", -1, "error: Field `n` not available on `::std::i64`", 7, "Counter::add_to", 0, 2},
        {"borrowed_object", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 11,
         "Counter::add_to", 0, 2},
        {"wrong_arity", -1, "error: Wrong number of arguments 3, expected 2", 6, "wrong_arity", 5, 1},
        // A full frame stack: the error of the call itself.
        {"deep", 99'998, "error: Stack overflow: the call depth exceeded `100000`", 600'015, "tick", 5, 100'000},
    };
    auto unit = methods_program();
    ASSERT_TRUE(unit);
    for (const ExpectedCall& c : cases) expect_call(unit, c);
}

// A method call at every depth around the value stack's first segment, on frames at two
// alignments: where the method's frame would not fit the caller's segment, or the frame stack
// must grow, the call opens the next segment or grows the stack, as it did.
TEST(MethodCalls, CountsAtEveryDepth) {
    auto unit = methods_program();
    ASSERT_TRUE(unit);
    struct Case {
        const char* fn;
        int64_t first, step;  // instructions at depth 0, and for each frame deeper
    };
    for (const Case& c : {Case{"deep", 36, 8}, Case{"shifted", 39, 8}}) {
        for (int64_t n = 0; n < 600; ++n) {
            budget::Scope scope(1'000'000);
            Vm vm(Context::with_std(), unit);
            auto r = vm.call(hash_path({c.fn}), {Value::i64(n)}, c.fn);
            ASSERT_TRUE(r && debug_text(*r) == "2") << c.fn << " " << n;
            ASSERT_EQ(1'000'000 - budget::get(), c.first + n * c.step) << c.fn << " " << n;
        }
    }
}

// Under a memory limit the counts are those without one, and a breach is raised at the next
// call as before: in the method's frame.
TEST(MethodCalls, UnderAMemoryLimit) {
    auto unit = methods_program();
    ASSERT_TRUE(unit);
    {
        budget::Scope scope(1'000'000);
        memory::Scope memory(100'000);
        Vm vm(Context::with_std(), unit);
        auto r = vm.call(hash_path({"loop_calls"}), {Value::i64(300)}, "loop_calls");
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(debug_text(*r), "300");
        EXPECT_EQ(1'000'000 - budget::get(), 4811);
    }
    expect_breach(unit, {"breach", "1", 16, "Counter::add", 10});
}

// Slices stop where they stopped when every call entered its frame: a slice that ends at a
// call stops at the method's entry, so that call enters the frame instead.
TEST(MethodCalls, SlicesStopWhereTheyDid) {
    auto unit = methods_program();
    ASSERT_TRUE(unit);
    const ExpectedSlices cases[] = {
        {"loop_calls", 300, 1, 4808, -3, 0x9f106f5b1e99e924ull},
        {"loop_calls", 300, 7, 687, -2, 0xe34f0434d984772dull},
        {"loop_calls", 300, 997, 5, 174, 0xbd9690c4e702ccedull},
        {"replaced", 40, 1, 1359, -8, 0xce7c733e466a9d63ull},
        {"replaced", 40, 997, 2, 627, 0x9656c1c75e09034full},
        {"arithmetic", -1, 1, 74, -7, 0x8561cbd534bf74aeull},
        {"arithmetic", -1, 5, 15, -6, 0x039b2ac6743cad85ull},
        {"overflow", -1, 1, 6, 0, 0xfcbab27b3f27e973ull},
    };
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
}

}  // namespace
}  // namespace rune::testing
