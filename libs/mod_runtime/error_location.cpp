#include "mod_runtime/error_location.h"

namespace mod_runtime {

std::optional<SourceLocation> instruction_location(size_t index, uint32_t offset, const rune::Sources& sources) {
    if (index >= sources.size()) return std::nullopt;
    const rune::Source& source = sources[static_cast<rune::SourceId>(index)];
    return SourceLocation{source.path(), source.line_of(offset) + 1};
}

}  // namespace mod_runtime
