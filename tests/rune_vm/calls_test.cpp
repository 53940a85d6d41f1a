// Calls, closures, methods, generators and the errors of calling.
#include "harness.h"

namespace rune::testing {
namespace {

// fn add(a, b) { a + b }  fn main(x) { add(x, 10) }
std::shared_ptr<const Unit> add_program() {
    UnitBuilder ub;
    // Parameters take the first slots, so `a` and `b` are slots 0 and 1 and `r` is the next one
    // after them.
    FunctionBuilder add = ub.function({"add"}, 2);
    uint16_t r = add.reg();
    add.emit(Op::Add, r, 0, 1);
    add.emit(Op::Return, r);
    add.finish();
    FunctionBuilder main = ub.function({"main"}, 1);
    uint16_t out = main.reg();
    // A call reads its arguments from consecutive slots starting at `args`, so both are reserved
    // together. Here `x` is moved into the first and 10 loaded into the second: main(5) calls
    // add(5, 10) and returns 15.
    uint16_t args = main.regs(2);
    main.emit(Op::Move, args, 0);
    main.emit(Op::LoadInt, args + 1, 0, 0, 10);
    main.emit(Op::Call, out, args, 2, static_cast<int32_t>(ub.call_site(hash_path({"add"}))));
    main.emit(Op::Return, out);
    main.finish();
    return ub.build();
}

TEST(Calls, ScriptFunctionsAndArgumentCounts) {
    auto unit = add_program();
    EXPECT_EQ(run(unit, "main", {i(5)}).text, "15");
    // The count is checked against the one declared parameter of `main`, so an empty list is an
    // error instead of a unit value standing in for `x`.
    EXPECT_EQ(run(unit, "main", {}).text, "error: Wrong number of arguments 0, expected 1");
    // The expected hash is computed from the same path the call uses, so the check doesn't depend
    // on a literal hash.
    EXPECT_EQ(run(unit, "missing", {}).text,
              "error: Missing entry `missing` with hash `" + hash_text(hash_path({"missing"})) + "`");
    Vm vm(Context::with_std(), unit);
    EXPECT_TRUE(vm.has_function(hash_path({"add"})));
    EXPECT_FALSE(vm.has_function(hash_path({"init"})));
}

TEST(Calls, RuntimeErrorsCarryTheInstructionLocation) {
    UnitBuilder ub;
    FunctionBuilder inner = ub.function({"inner"}, 1);
    uint16_t r = inner.reg();
    // `at` sets the span for the instructions emitted after it. The load gets 10 to 20, while the
    // division and the return get 30 to 35, so the test can tell which instruction failed.
    inner.at(0, 10, 20);
    inner.emit(Op::LoadInt, r, 0, 0, 0);
    inner.at(0, 30, 35);
    // `r` holds the 0 loaded just above and slot 0 holds the 7 passed by `outer`, so this computes
    // 7 / 0.
    inner.emit(Op::Div, r, 0, r);
    inner.emit(Op::Return, r);
    inner.finish();
    FunctionBuilder outer = ub.function({"outer"}, 0);
    uint16_t o = outer.reg();
    uint16_t arg = outer.reg();
    outer.at(0, 50, 60);
    outer.emit(Op::LoadInt, arg, 0, 0, 7);
    outer.emit(Op::Call, o, arg, 1, static_cast<int32_t>(ub.call_site(hash_path({"inner"}))));
    outer.emit(Op::Return, o);
    outer.finish();
    auto unit = ub.build();
    Outcome result = run(unit, "outer");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message, "Division by zero");
    // The trace runs from the innermost frame outwards: entry 0 is the division in `inner`, entry
    // 1 the call in `outer`, whose instructions all carry the span starting at 50.
    ASSERT_EQ(result.error->trace.size(), 2u);
    const DebugEntry* at = unit->debug_at(result.error->trace[0].ip);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->start, 30u);
    EXPECT_EQ(at->end, 35u);
    EXPECT_EQ(unit->debug_at(result.error->trace[1].ip)->start, 50u);
    EXPECT_EQ(unit->function_at(result.error->trace[0].ip)->path_text(), "inner");
}

TEST(Calls, ClosuresCopyTheirCapturesOnEveryCall) {
    // fn main(n, v) { let inc = || { n += 1; v.push(n); n }; [inc(), inc(), n] }
    UnitBuilder ub;
    // The body has no parameters and two captures: capture 0 is `n` and capture 1 is `v`, in the
    // order `main` lays them out in `caps`.
    FunctionBuilder body = ub.closure({"main", "$closure"}, 0, 2);
    uint16_t t = body.reg();
    uint16_t one = body.reg();
    uint16_t args = body.regs(2);
    body.emit(Op::LoadInt, one, 0, 0, 1);
    // The sum is written to this call's copy of `n`. The closure value keeps 0, so the second call
    // also computes 0 + 1.
    body.emit(Op::AssignOp, body.capture(0), one, static_cast<uint16_t>(BinOp::Add));
    // The receiver of a method call goes in the first argument slot and the pushed value in the
    // next, hence the argument count of 2.
    body.emit(Op::Move, args, body.capture(1));
    body.emit(Op::Move, args + 1, body.capture(0));
    body.emit(Op::CallMethod, t, args, 2, static_cast<int32_t>(ub.method_site("push")));
    body.emit(Op::Return, body.capture(0));
    uint32_t closure = body.finish();
    FunctionBuilder main = ub.function({"main"}, 2);
    uint16_t caps = main.regs(2);
    uint16_t inc = main.reg();
    uint16_t items = main.regs(3);
    // The callee's frame starts after the function value: it goes on top, above `items`.
    uint16_t callee = main.reg();
    main.emit(Op::Move, caps, 0);
    main.emit(Op::Move, caps + 1, 1);
    main.emit(Op::Closure, inc, caps, 2, static_cast<int32_t>(closure));
    main.emit(Op::Move, callee, inc);
    main.emit(Op::CallValue, items, callee, 0);
    // `inc` is still usable after the first move, so the same closure is placed in the callee slot
    // again for the second call.
    main.emit(Op::Move, callee, inc);
    main.emit(Op::CallValue, items + 1, callee, 0);
    main.emit(Op::Move, items + 2, 0);
    uint16_t out = main.reg();
    main.emit(Op::Vec, out, items, 3);
    main.emit(Op::Return, out);
    main.finish();
    // The test keeps its own handle to the vector, so it can see what the two calls pushed after
    // the run has ended.
    Value v = vec({});
    EXPECT_EQ(run(ub.build(), "main", {i(0), v}).text, "[1, 1, 0]");
    EXPECT_EQ(debug_text(v), "[1, 1]");  // heap captures are shared handles
}

TEST(Calls, MethodDispatchAndItsErrors) {
    // The length is counted in UTF-8 bytes: `é` takes two and the other four letters one each,
    // which makes 6.
    EXPECT_EQ(method("len", {str("héllo")}).text, "6");
    // Argument counts include the receiver, so a `push` with only the vector has 1 of the 2 it
    // needs.
    EXPECT_EQ(method("push", {vec({})}).text, "error: Wrong number of arguments 1, expected 2");
    EXPECT_EQ(method("frobnicate", {vec({})}).text, "error: Missing instance function `frobnicate` for `::std::vec::Vec`");
    // obj.f() is a method call, never a call of a field.
    EXPECT_EQ(method("f", {obj({{"f", i(1)}})}).text, "error: Missing instance function `f` for `::std::object::Object`");
    // A native argument of the wrong type names the wanted and found types, with the
    // argument's position in the chain.
    Outcome bad = method("push", {str("a"), i(1)});
    ASSERT_TRUE(bad.error);
    // The bare message leaves out the position; only the full text adds the chain. The integer is
    // the second value passed, after the receiver, and is reported as #1.
    EXPECT_EQ(bad.error->message, "Expected type `::std::char` but found `::std::i64`");
    EXPECT_EQ(bad.error->full_text(), "Bad argument #1 to `String::push`: Expected type `::std::char` but found `::std::i64`");
    EXPECT_EQ(method("powf", {f(2.0), i(1)}).text, "error: Expected type `::std::f64` but found `::std::i64`");
}

TEST(Calls, ScriptMethodsDispatchOnTheStructType) {
    UnitBuilder ub;
    TypeRecord user;
    user.type = TypeInfo{hash_type("User"), "User"};
    // The field order matters: `main` fills consecutive slots in this order, `name` first and
    // `active` second, before building the struct.
    user.fields = {"name", "active"};
    uint32_t rec = ub.type(user);
    // impl User { fn activate(self) { self.active = true; } }
    FunctionBuilder act = ub.method({"User"}, "activate", 1);
    uint16_t t = act.reg();
    act.emit(Op::LoadBool, t, 1);
    act.emit(Op::SetField, 0, t, 0, static_cast<int32_t>(ub.field_site("active")));
    act.emit(Op::ReturnUnit);
    act.finish();
    // fn main(name) { let u = User { name, active: false }; u.activate(); u }
    FunctionBuilder main = ub.function({"main"}, 1);
    uint16_t fields = main.regs(2);
    uint16_t u = main.reg();
    uint16_t call = main.reg();
    uint16_t ignored = main.reg();
    main.emit(Op::Move, fields, 0);
    main.emit(Op::LoadBool, fields + 1, 0);
    main.emit(Op::Struct, u, fields, 0, static_cast<int32_t>(rec));
    // The method works on a second handle to the struct in `u`. Returning `u` afterwards shows
    // `active: true` because both handles refer to the same struct.
    main.emit(Op::Move, call, u);
    main.emit(Op::CallMethod, ignored, call, 1, static_cast<int32_t>(ub.method_site("activate")));
    main.emit(Op::Return, u);
    main.finish();
    EXPECT_EQ(run(ub.build(), "main", {str("a")}).text, "User {name: \"a\", active: true}");
}

TEST(Calls, NonFunctionsCannotBeCalled) {
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"main"}, 1);
    uint16_t r = fb.reg();
    fb.emit(Op::CallValue, r, 0, 0);
    fb.emit(Op::Return, r);
    fb.finish();
    EXPECT_EQ(run(ub.build(), "main", {i(3)}).text, "error: Type `::std::i64` cannot be called since it's not a function");
}

TEST(Calls, DeepRecursionIsAStackOverflowError) {
    // fn down(n) { down(n + 1) }
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"down"}, 1);
    uint16_t r = fb.reg();
    uint16_t arg = fb.reg();
    fb.emit(Op::AddImm, arg, 0, 0, 1);
    // There is no base case, so every call adds a frame with `n` one higher until the stack limit
    // stops it; the return below is never reached. The call site names its target by path hash, so
    // it can refer to the function still being built.
    fb.emit(Op::Call, r, arg, 1, static_cast<int32_t>(ub.call_site(hash_path({"down"}))));
    fb.emit(Op::Return, r);
    fb.finish();
    Outcome o = run(ub.build(), "down", {i(0)});
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind, ErrorKind::StackOverflow);
    EXPECT_TRUE(o.text.starts_with("error: Stack overflow")) << o.text;
}

TEST(Calls, TryReturnsErrAndNoneFromTheFunction) {
    // fn f(x) { let v = x?; Some(v + 1) }
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"f"}, 1);
    uint16_t v = fb.reg();
    uint16_t out = fb.reg();
    // On `Some` or `Ok` the inner value lands in `v` and execution goes on; on `None` or `Err` the
    // function returns that value at once, skipping the addition. Since the last step wraps in
    // `Some`, `Ok(1)` also ends as `Some(2)`.
    fb.emit(Op::Try, v, 0);
    fb.emit(Op::AddImm, v, v, 0, 1);
    fb.emit(Op::Some, out, v);
    fb.emit(Op::Return, out);
    fb.finish();
    auto unit = ub.build();
    EXPECT_EQ(run(unit, "f", {make_some(i(1))}).text, "Some(2)");
    EXPECT_EQ(run(unit, "f", {make_none()}).text, "None");
    EXPECT_EQ(run(unit, "f", {make_ok(i(1))}).text, "Some(2)");
    EXPECT_EQ(run(unit, "f", {make_err(str("bad"))}).text, "Err(\"bad\")");
    EXPECT_EQ(run(unit, "f", {i(1)}).text, "error: Type `::std::i64` is not supported as try operand");
}

TEST(Calls, GeneratorsYieldAndResume) {
    // fn counter(n) { let i = 0; while i < n { let got = yield i; i += 1; } "done" }
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"counter"}, 1, FnKind::Generator);
    // This local hides the `i(...)` helper for the rest of the test, which is why integers are
    // made with `Value::i64` below.
    uint16_t i = fb.reg();
    uint16_t got = fb.reg();
    uint16_t s = fb.reg();
    auto top = fb.label(), end = fb.label();
    fb.emit(Op::LoadInt, i, 0, 0, 0);
    fb.bind(top);
    fb.emit_jump(Op::JumpIfNotLt, end, i, 0);
    // The yielded value is read from `i`, and the value sent in by the next resume arrives in
    // `got`, which the body doesn't use.
    fb.emit(Op::Yield, got, i);
    fb.emit(Op::AddImm, i, i, 0, 1);
    fb.emit_jump(Op::Jump, top);
    fb.bind(end);
    fb.emit(Op::LoadStr, s, 0, 0, static_cast<int32_t>(ub.string("done")));
    fb.emit(Op::Return, s);
    fb.finish();
    // Drivers calling the generator's methods, as a script would.
    for (auto [name, argc] : {std::pair{"next", 1}, std::pair{"resume", 2}, std::pair{"iter", 1}}) {
        FunctionBuilder d = ub.function({name}, static_cast<uint32_t>(argc));
        uint16_t r = d.reg();
        // The driver's parameters already sit in consecutive slots from 0, receiver first, so they
        // serve directly as the method's arguments. `argc` counts the receiver, so `resume` takes
        // the generator and one value.
        d.emit(Op::CallMethod, r, 0, static_cast<uint16_t>(argc), static_cast<int32_t>(ub.method_site(name)));
        d.emit(Op::Return, r);
        d.finish();
    }
    auto unit = ub.build();
    Vm vm(Context::with_std(), unit);
    // Calling a generator function only creates the generator; the loop starts with the first
    // `next` or `resume`.
    auto g = vm.call(hash_path({"counter"}), {Value::i64(2)});
    ASSERT_TRUE(g);
    EXPECT_EQ(debug_text(*g), "Generator { completed: false }");
    // Success and failure both become text, so a failed step can be compared in the same way as a
    // yielded value.
    auto step = [&](const char* name, std::vector<Value> args) {
        auto r = vm.call(hash_path({name}), std::move(args));
        return r ? debug_text(*r) : "error: " + r.error().message;
    };
    // Each step advances the same generator. With n = 2 it yields 0 and 1, then 2 < 2 fails and
    // the return value arrives as `Complete`. After that `resume` is an error, while `next` just
    // gives `None`.
    EXPECT_EQ(step("next", {*g}), "Some(0)");
    EXPECT_EQ(step("resume", {*g, str("x")}), "Yielded(1)");
    EXPECT_EQ(step("resume", {*g, Value()}), "Complete(\"done\")");
    EXPECT_EQ(step("resume", {*g, Value()}), "error: Cannot resume a generator that has completed");
    EXPECT_EQ(step("next", {*g}), "None");

    auto g2 = vm.call(hash_path({"counter"}), {Value::i64(3)});
    auto it = vm.call(hash_path({"iter"}), {*g2});
    std::vector<Value> items;
    ASSERT_TRUE(it);
    EXPECT_EQ(step("next", {*it}), "Some(0)");
    EXPECT_EQ(step("next", {*it}), "Some(1)");
    EXPECT_EQ(step("next", {*it}), "Some(2)");
    // Iteration over n = 3 gives 0, 1 and 2; the returned "done" is not passed on as an item.
    EXPECT_EQ(step("next", {*it}), "None");
}

TEST(Calls, FunctionValuesOfAnotherUnitAreRefused) {
    auto unit = add_program();
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"get"}, 0);
    uint16_t r = fb.reg();
    fb.emit(Op::LoadFn, r, 0, 0, static_cast<int32_t>(ub.call_site(hash_path({"get"}))));
    fb.emit(Op::Return, r);
    fb.finish();
    // `get` returns itself as a function value, which belongs to the unit built here and not to
    // the one the VM below runs.
    Outcome f = run(ub.build(), "get");
    Vm vm(Context::with_std(), unit);
    auto called = vm.call_value(f.value, {});
    ASSERT_FALSE(called);
    EXPECT_EQ(called.error().message, "Function `dynamic function (at: 0x0)` belongs to another unit");
}

}  // namespace
}  // namespace rune::testing
