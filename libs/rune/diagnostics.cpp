/*
 * Appends errors and warnings to one list in call order, counting only errors; the next append may
 * invalidate the returned reference.
 */
#include "rune/diagnostics.h"

namespace rune {

Diagnostic& Diagnostics::error(SourceId source, Span span, std::string message) {
    ++errors_;
    return list_.emplace_back(Diagnostic{Severity::Error, source, span, std::move(message), {}, {}});
}

Diagnostic& Diagnostics::warning(SourceId source, Span span, std::string message) {
    return list_.emplace_back(Diagnostic{Severity::Warning, source, span, std::move(message), {}, {}});
}

}  // namespace rune
