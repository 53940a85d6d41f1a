#pragma once
// The compile API: sources + context + module loader -> a unit, or diagnostics.
//
// The entry is source 0 of the list; file modules that a source declares with `mod name;`
// are asked of the loader and appended to the list in load order, so that debug entries of
// the unit index the same list.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rune/context.h"
#include "rune/diagnostics.h"
#include "rune/source.h"
#include "rune/unit.h"

namespace rune::compiler {

// The error text of a failed build; the diagnostics hold the details.
inline constexpr std::string_view kBuildFailed = "Failed to build rune sources (see diagnostics for details)";

class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    // `root` is the path of the build's entry source, `item` the module's item path and
    // `span` the declaring `mod` item. An error becomes a compile error at that span.
    virtual std::expected<Source, std::string> load(const std::optional<std::filesystem::path>& root,
                                                    std::span<const std::string> item, Span span) = 0;
};

// Looks beside the entry: `<path>/mod.rn`, then `<path>.rn`.
class FileModuleLoader : public ModuleLoader {
public:
    std::expected<Source, std::string> load(const std::optional<std::filesystem::path>& root,
                                            std::span<const std::string> item, Span span) override;
};

// Told of every item the build registers (functions, methods, types, consts, modules).
class CompileVisitor {
public:
    virtual ~CompileVisitor() = default;
    virtual void register_item(const ItemInfo& item) = 0;
};

// Compiles the sources (the entry first). Errors and warnings go to `diagnostics`; a build
// with errors fails with kBuildFailed. Without a loader, FileModuleLoader applies.
std::expected<std::shared_ptr<const Unit>, std::string> compile(Sources& sources, const Context& context,
                                                                Diagnostics& diagnostics,
                                                                ModuleLoader* loader = nullptr,
                                                                CompileVisitor* visitor = nullptr);

}  // namespace rune::compiler
