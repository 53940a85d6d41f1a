// The mod author's guide shipped in mods/README.md: its reference section is the one the
// registered modules make, so no function a mod can call is missing from it; and the section
// is made from the modules' own records.
#include <gtest/gtest.h>

#include <memory>

#include "base/files.h"
#include "rune/module.h"
#include "scripting/context.h"
#include "scripting/reference_markdown.h"
#include "engine/world/reference_text.h"

namespace {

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
    rune::Module root;
    root.function("ping", [] {}).docs({" Answers nothing."});
    auto gauge = root.type<Gauge>("Gauge");
    gauge.fields({"level"});
    gauge.getter("level", [](const Gauge& g) { return g.level; });
    gauge.method("fill", [](Gauge& g, double by) { g.level += by; }).args({"self", "by"});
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
        "- `tools::mix(amount: float, times: integer, name: string, extra: any)`: Mixes things. Twice as well.\n"
        "- `tools::raw(_, _)`\n"
        "\n### Type `Gauge`\n\n"
        "Fields: `level`.\n\n"
        "- `Gauge::fill(self, by: float)`\n";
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
