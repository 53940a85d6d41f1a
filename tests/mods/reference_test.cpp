// The mod author's guide shipped in mods/README.md: its reference section is the one the
// registered modules make, so no function a mod can call is missing from it; every entry says
// what it does and names its arguments; and the section is made from the modules' own records.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/files.h"
#include "engine/world/world.h"
#include "script_host.h"
#include "base/text.h"
#include "rune/module.h"
#include "scripting/context.h"
#include "scripting/reference_markdown.h"
#include "engine/world/reference_text.h"

namespace {

// The functions of the context (the engine's own library aside) that the reference would show
// without a line of description, or with an argument known only by its position.
std::vector<std::string> undocumented(const rune::Context& context) {
    std::vector<std::string> found;
    for (const auto& [hash, entry] : context.functions()) {
        if (entry.name.starts_with("::std::")) continue;
        const bool described = std::ranges::any_of(entry.docs, [](const std::string& line) {
            return line.find_first_not_of(' ') != std::string::npos;
        });
        const bool named = entry.arity == rune::NativeEntry::kAnyArity ||
                           (entry.arg_names.size() == std::size_t(entry.arity) &&
                            std::ranges::none_of(entry.arg_names, [](const std::string& name) { return name.empty(); }));
        if (!described) found.push_back(entry.name + " has no description");
        if (!named) found.push_back(entry.name + " has an unnamed argument");
    }
    std::ranges::sort(found);
    return found;
}

// The reference's function lines whose words and return disagree: one shown returning an
// Option must say what `Some(...)` holds and when it is `None`; any other must not say `Some(`.
std::vector<std::string> misdescribed_returns(std::string_view reference) {
    std::vector<std::string> found;
    for (std::string_view line : base::split(reference, '\n')) {
        if (!line.starts_with("- `")) continue;
        const std::size_t end = line.find('`', 3);
        const std::string_view signature = line.substr(3, end - 3);
        const std::string_view words = line.substr(end + 1);
        const std::string name(signature.substr(0, signature.find('(')));
        const bool says_some = words.find("Some(") != std::string_view::npos;
        if (signature.ends_with(" -> Option") && !(says_some && words.find("`None`") != std::string_view::npos))
            found.push_back(name + " returns an Option unsaid");
        if (!signature.ends_with(" -> Option") && says_some) found.push_back(name + " says Some(...) but returns no Option");
    }
    std::ranges::sort(found);
    return found;
}

std::string shipped_reference() {
    const base::Result<std::string> readme = base::read_file(MORVIC_MODS "/README.md");
    EXPECT_TRUE(readme) << readme.error();
    return readme ? std::string(engine::world::reference_text(*readme)) : std::string();
}

}  // namespace

TEST(ModsReadme, EveryRegisteredFunctionIsInTheShippedReference) {
    const std::string shipped = shipped_reference();
    const auto context = scripting::build_test_context(std::make_shared<scripting::OutputCapture>());
    ASSERT_TRUE(context) << context.error();
    for (const auto& [hash, entry] : (*context)->functions()) {
        if (entry.name.starts_with("::std::")) continue;
        EXPECT_NE(shipped.find("`" + entry.name.substr(2) + "("), std::string::npos)
            << entry.name << " is missing: run `cmake --build build --target mods_reference`";
    }
}

TEST(ModsReadme, EveryFunctionAModCallsIsDescribedWithNamedArguments) {
    const auto context = scripting::build_test_context(std::make_shared<scripting::OutputCapture>());
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(undocumented(**context), std::vector<std::string>{});

    // The check itself, on a module that registers by bare name beside one that does not.
    rune::Module tools("tools");
    tools.function("bare", [](double, int64_t) {});
    tools.function("unnamed", [](double) {}).docs({" Documented."});
    tools.function("blank", [](double) {}).args({"x"}).docs({" "});
    tools.function("good", [](double) {}).args({"x"}).docs({" Documented."});
    rune::ContextBuilder builder;
    builder.install_std();
    ASSERT_TRUE(builder.install(std::move(tools)));
    EXPECT_EQ(undocumented(*builder.build()),
              (std::vector<std::string>{"::tools::bare has an unnamed argument", "::tools::bare has no description",
                                        "::tools::blank has no description", "::tools::unnamed has an unnamed argument"}));
}

TEST(ModsReadme, EveryFieldAModReadsSaysWhatItHolds) {
    const auto context = scripting::build_test_context(std::make_shared<scripting::OutputCapture>());
    ASSERT_TRUE(context) << context.error();
    std::vector<std::string> unsaid;
    int fields = 0;
    for (const auto& [hash, type] : (*context)->types()) {
        if (type->info.name.starts_with("::")) continue;
        for (const auto& [name, field] : type->fields) {
            if (!field.fn(rune::FieldProtocol::Get)) continue;
            ++fields;
            const auto meaning = type->field_meanings.find(name);
            if (meaning == type->field_meanings.end() || meaning->second.empty())
                unsaid.push_back(type->info.name + "." + name);
        }
    }
    std::ranges::sort(unsaid);
    EXPECT_EQ(unsaid, std::vector<std::string>{});
    EXPECT_GE(fields, 100);
}

TEST(ModsReadme, EveryFunctionThatReturnsAnOptionSaysSoAndWhatNoneMeans) {
    const auto context = scripting::build_test_context(std::make_shared<scripting::OutputCapture>());
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(misdescribed_returns(scripting::reference_markdown(**context)), std::vector<std::string>{});

    // The check itself: the return is read from each registration's C++ type.
    rune::Module tools("tools");
    tools.function("said", []() -> std::optional<double> { return 1.0; }).docs({" `Some(x)`, or `None` when not."});
    tools.function("unsaid", []() -> std::optional<double> { return 1.0; }).docs({" The number."});
    tools.function("half_said", []() -> base::Result<std::optional<double>> { return 1.0; }).docs({" `Some(x)`."});
    tools.function("plain", [] { return 1.0; }).docs({" The number."});
    tools.function("wrongly_said", [] { return 1.0; }).docs({" `Some(x)`, or `None`."});
    rune::ContextBuilder builder;
    builder.install_std();
    ASSERT_TRUE(builder.install(std::move(tools)));
    EXPECT_EQ(misdescribed_returns(scripting::reference_markdown(*builder.build())),
              (std::vector<std::string>{"tools::half_said returns an Option unsaid", "tools::unsaid returns an Option unsaid",
                                        "tools::wrongly_said says Some(...) but returns no Option"}));
}

// Every function of the modules that hold the built-in tools, and each root function the
// shipped reference marks, called from an ordinary mod with arguments of the kinds it takes:
// refused for not being a built-in mod exactly where the reference marks it so.
TEST(ModsReadme, AnOrdinaryModIsRefusedExactlyTheFunctionsMarkedForBuiltInMods) {
    const std::string shipped = shipped_reference();
    const auto marked = [&](const std::string& path) {
        const std::size_t line = shipped.find("\n- `" + path + "(");
        return line != std::string::npos &&
               shipped.substr(line, shipped.find('\n', line + 1) - line).find("` (built-in mods only):") != std::string::npos;
    };
    const auto context = scripting::build_test_context(std::make_shared<scripting::OutputCapture>());
    ASSERT_TRUE(context) << context.error();
    std::vector<std::string> paths;
    std::string script;
    for (const auto& [hash, entry] : (*context)->functions()) {
        const std::string path = entry.name.substr(2);
        const std::string module = path.substr(0, path.find("::") == std::string::npos ? 0 : path.find("::"));
        const bool tools = module == "app" || module == "editor" || module == "guide" || module == "ai" || module == "ui";
        if (entry.name.starts_with("::std::") || !(tools || (module.empty() && marked(path)))) continue;
        std::vector<std::string> args;
        for (const std::string& kind : entry.arg_kinds)
            args.push_back(kind == "string"    ? "\"\""
                           : kind == "float"   ? "0.0"
                           : kind == "integer" ? "0"
                           : kind == "bool"    ? "false"
                           : kind == "list"    ? "[]"
                                               : "()");
        script += fmt::format("pub fn call_{}() {{ {}({}) }}\n", paths.size(), path, fmt::join(args, ", "));
        paths.push_back(path);
    }
    ASSERT_GE(paths.size(), 60u);
    ScriptHost host(*context, script);
    ASSERT_EQ(host.build_error(), "");
    engine::world::World world;  // runs no mod of the built-in folder
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto called = host.call(world, fmt::format("call_{}", i));
        const bool refused = !called && called.error().find("built-in @morvic") != std::string::npos;
        EXPECT_EQ(refused, marked(paths[i])) << paths[i] << ": " << (called ? "answered" : called.error());
    }
}

TEST(ModsReadme, TheShippedReferenceIsTheGeneratedOne) {
    const base::Result<std::string> generated = scripting::script_reference();
    ASSERT_TRUE(generated) << generated.error();
    EXPECT_EQ(shipped_reference(), *generated) << "run `cmake --build build --target mods_reference`";
}

TEST(ReferenceMarkdown, ListsNamesKindsDocsFieldsAndMethodsByModule) {
    struct Gauge {
        double level = 0;
    };
    rune::Module tools("tools");
    tools.function("mix", [](double amount, int64_t times, std::string_view name, rune::Value extra) {
             return amount + double(times) + double(name.size()) + double(extra.tag() == rune::Tag::Bool);
         })
        .args({"amount", "times", "name", "extra"})
        .docs({" Mixes things.", " Twice as well."});
    tools.raw_function("raw", 2, [](rune::Vm&, rune::Value*, uint32_t, rune::Value&) { return true; });
    tools.function("open", [](double) {}).args({"x"}).docs({" `tools::open(x)`: opens `x`."});
    tools.function("lock", [] {}).docs({" Locks."}).reserved(true);
    rune::Module root;
    root.function("ping", [] {}).docs({" Answers nothing."});
    auto gauge = root.type<Gauge>("Gauge");
    gauge.fields({"level", "spare", "max"});  // `spare` is declared but has no field function
    gauge.meanings({{"level", "How full it is."}, {"unit", "What it measures in."}});
    gauge.getter("level", [](const Gauge& g) { return g.level; });
    gauge.setter("level", [](Gauge& g, double level) { g.level = level; });
    gauge.getter("max", [](const Gauge&) { return 9.0; });
    gauge.getter("unit", [](const Gauge&) { return std::string("bar"); });
    gauge.setter("alarm", [](Gauge&, bool) {});
    gauge.method("fill", [](Gauge& g, double by) { g.level += by; }).args({"self", "by"});
    gauge.method("peak", [](const Gauge& g) -> std::optional<double> { return g.level; }).args({"self"});
    rune::ContextBuilder builder;
    builder.install_std();
    ASSERT_TRUE(builder.install(std::move(tools)));
    ASSERT_TRUE(builder.install(std::move(root)));
    const auto context = builder.build();

    const std::string text = scripting::reference_markdown(*context);
    EXPECT_TRUE(text.starts_with("## Reference\n")) << text;
    const std::string expected_tail =
        "\n### Root\n\n"
        "- `ping()`: Answers nothing.\n"
        "\n### `tools`\n\n"
        "- `tools::lock()` (built-in mods only): Locks.\n"
        "- `tools::mix(amount: float, times: integer, name: string, extra: any)`: Mixes things. Twice as well.\n"
        "- `tools::open(x: float)`: Opens `x`.\n"
        "- `tools::raw(_, _)`\n"
        "\n### Type `Gauge`\n\n"
        "Fields:\n\n"
        "- `level` (settable): How full it is.\n"
        "- `max`\n"
        "- `unit`: What it measures in.\n"
        "- `alarm` (set only)\n\n"
        "- `Gauge::fill(self, by: float)`\n"
        "- `Gauge::peak(self) -> Option`\n";
    EXPECT_TRUE(text.ends_with(expected_tail)) << text;
    EXPECT_EQ(text.find("::std"), std::string::npos);
}

TEST(ReferenceMarkdown, TheSectionReplacesOnlyTheReference) {
    struct Case {
        const char* readme;
        const char* written;
    } cases[] = {
        {"# Guide\n## Reference\nold\n\n## Tips\nTip.\n", "# Guide\n## Reference\nnew\n\n## Tips\nTip.\n"},
        {"# Guide\n## Reference\nold\n", "# Guide\n## Reference\nnew\n"},
        {"# Guide\nNo section.", "# Guide\nNo section.\n## Reference\nnew\n"},
        {"", "## Reference\nnew\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(scripting::with_reference(c.readme, "## Reference\nnew\n"), c.written) << c.readme;
}
