/*
 * Follows the innermost trace entry of a script error through its unit's debug table to a file and
 * line. Each link may be missing, and then the result is nothing instead of a guess.
 */
#include "mod_runtime/error_location.h"

#include "rune/unit.h"

namespace mod_runtime {

std::optional<SourceLocation> error_location(const rune::VmError& error, const rune::Sources& sources) {
    if (error.trace.empty() || !error.trace.front().unit) return std::nullopt;
    const rune::Location& raised = error.trace.front();
    const rune::DebugEntry* entry = raised.unit->debug_at(raised.ip);
    if (!entry || !entry->known()) return std::nullopt;
    return instruction_location(entry->source, entry->start, sources);
}

std::optional<SourceLocation> instruction_location(size_t index, uint32_t offset, const rune::Sources& sources) {
    if (index >= sources.size()) return std::nullopt;
    const rune::Source& source = sources[static_cast<rune::SourceId>(index)];
    // line_of counts from 0, so an offset in the first line gives 1.
    return SourceLocation{source.path(), source.line_of(offset) + 1};
}

}  // namespace mod_runtime
