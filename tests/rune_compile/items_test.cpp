// Which functions end up in the unit, file modules through the loader, and item visitors.
#include "harness.h"

namespace rune::testing {
namespace {

// Builds small script texts in memory and checks what the compiler made of them: which function
// hashes the unit answers to, what the diagnostics say, and which sources were loaded. The tests
// look functions up by the hash of their path, so a lookup that fails means the function was left
// out of the unit. Collect is passed to build as the visitor and keeps a copy of each item it is
// told about, so the list can be compared with the finished unit.
struct Collect : compiler::CompileVisitor {
    std::vector<ItemInfo> items;
    void register_item(const ItemInfo& item) override { items.push_back(item); }
};

TEST(Exports, PrivateUnreferencedFunctionsStayOutWithAWarning) {
    auto b = build(
        "fn update(dt) { dt }\n"
        "fn helper() { 1 }\n"
        "pub fn init() { helper() }\n"
        "mod hidden { pub fn inner() {} }\n"
        "pub mod open { pub fn shown() {} fn private() {} }\n");
    ASSERT_TRUE(b->unit);
    const Unit& u = **b->unit;
    EXPECT_TRUE(u.function(hash_path({"init"})));
    EXPECT_TRUE(u.function(hash_path({"helper"})));  // reached from init
    EXPECT_FALSE(u.function(hash_path({"update"})));
    // inner is pub, but its module is not, so it is not reachable from outside and counts as
    // unused.
    EXPECT_FALSE(u.function(hash_path({"hidden", "inner"})));
    EXPECT_TRUE(u.function(hash_path({"open", "shown"})));
    EXPECT_FALSE(u.function(hash_path({"open", "private"})));
    std::vector<std::string> warned;
    for (const auto& d : b->diagnostics.list()) {
        EXPECT_EQ(d.severity, Severity::Warning);
        EXPECT_EQ(d.message, "Not used");
        // The warning's span covers just the function's name, so cutting it out of the source
        // gives "update" rather than the whole item.
        warned.emplace_back(b->sources[0].text().substr(d.span.start, d.span.size()));
    }
    EXPECT_EQ(warned, (std::vector<std::string>{"update", "inner", "private"}));
}

TEST(Exports, MethodsAndTestsAreAlwaysCompiled) {
    auto b = build("struct S; impl S { fn get(self) { 1 } fn make() { S } }\n#[test]\nfn t() {}\n");
    ASSERT_TRUE(b->unit);
    const Unit& u = **b->unit;
    // A method is found by its type's hash combined with its name, not by a path as free functions
    // are.
    EXPECT_TRUE(u.function(hash_instance_fn(hash_path({"S"}), hash_ident("get"))));
    EXPECT_TRUE(u.function(hash_path({"t"})));
    // make takes no self, so it is an ordinary path function and needs a caller to be compiled.
    EXPECT_FALSE(u.function(hash_path({"S", "make"})));
}

TEST(Modules, LoaderServesFileModulesInLoadOrder) {
    MemoryLoader loader;
    loader.files["a"] = "pub mod b;\npub fn f() { b::g() + 1 }\n";
    loader.files["a::b"] = "pub fn g() { 41 }\n";
    loader.files["c"] = "pub fn h() { 0 }\n";
    auto b = build("mod a;\nmod c;\npub fn main() { a::f() + c::h() }\n", &loader);
    ASSERT_TRUE(b->unit) << b->first_error();
    // Loading goes depth first: a's own child is asked for before a's sibling c.
    EXPECT_EQ(loader.asked, (std::vector<std::string>{"a", "a::b", "c"}));
    ASSERT_EQ(b->sources.size(), 4u);
    EXPECT_EQ(b->sources[1].name(), "a.rn");
    EXPECT_EQ(b->sources[2].name(), "a::b.rn");
    Vm vm(Context::with_std(), *b->unit);
    auto r = vm.call(hash_path({"main"}), {});
    ASSERT_TRUE(r);
    // g gives 41, f adds 1 and h adds 0.
    EXPECT_EQ(r->as_i64(), 42);
}

TEST(Modules, LoaderErrorIsACompileErrorAtTheModItem) {
    MemoryLoader loader;
    auto b = build("pub fn main() {}\npub mod missing;\n", &loader);
    ASSERT_FALSE(b->unit);
    // The unit carries a general summary; the loader's own text goes to the diagnostics.
    EXPECT_EQ(b->unit.error(), "Failed to build rune sources (see diagnostics for details)");
    EXPECT_EQ(b->first_error(), "file not found: missing");
    EXPECT_EQ(b->first_error_text(), "pub mod missing;");
}

TEST(Visitor, SeesTestsWithPathsAndLocations) {
    MemoryLoader loader;
    loader.files["tests"] = "#[test]\nfn jumps() {}\n\n#[test]\nfn runs() {}\n";
    Collect visitor;
    auto b = build("mod tests;\n#[test]\nfn top() {}\n", &loader, &visitor);
    ASSERT_TRUE(b->unit);
    std::vector<std::string> tests;
    for (const ItemInfo& i : visitor.items) {
        if (!i.is_test) continue;
        std::string name = fmt::format("{}", fmt::join(i.path, "::"));
        tests.push_back(fmt::format("{} {} {}", name, i.location.source, b->sources[i.location.source].line_of(i.location.start) + 1));
        EXPECT_EQ(i.hash, hash_path(std::vector<std::string_view>(i.path.begin(), i.path.end())));
        EXPECT_TRUE((*b->unit)->function(i.hash));
    }
    EXPECT_EQ(tests, (std::vector<std::string>{"tests::jumps 1 1", "tests::runs 1 4", "top 0 2"}));
    // The visitor is told of as many items as the unit records, tests or not.
    EXPECT_EQ((*b->unit)->items.size(), visitor.items.size());
}

TEST(Warnings, DoNotFailTheBuild) {
    auto b = build("fn unused() {}\npub fn main() { 1 }\n");
    ASSERT_TRUE(b->unit);
    ASSERT_EQ(b->diagnostics.list().size(), 1u);
    EXPECT_EQ(b->diagnostics.list()[0].severity, Severity::Warning);
}

}  // namespace
}  // namespace rune::testing
