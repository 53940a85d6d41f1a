#pragma once
// Compile diagnostics: errors and warnings located by source and byte span.
#include <string>
#include <vector>

#include "rune/source.h"

namespace rune {

enum class Severity : uint8_t { Error, Warning };

// A secondary mark, drawn with `-` under its span in the same source as the diagnostic.
struct Label {
    Span span;
    std::string message;
};

struct Diagnostic {
    Severity severity = Severity::Error;
    SourceId source = 0;
    Span span;
    // Errors carry their text here and under the span; warnings all read "Warning" in their
    // header and carry their specific text under the span.
    std::string message;
    std::vector<Label> labels;
    std::vector<std::string> notes;

    // The text under the primary span.
    const std::string& label() const { return message; }
    // The header's text after "error: " or "warning: ".
    std::string_view headline() const { return severity == Severity::Error ? std::string_view(message) : "Warning"; }
};

class Diagnostics {
public:
    Diagnostic& error(SourceId source, Span span, std::string message);
    Diagnostic& warning(SourceId source, Span span, std::string message);

    bool has_errors() const { return errors_ > 0; }
    size_t error_count() const { return errors_; }
    const std::vector<Diagnostic>& list() const { return list_; }
    bool empty() const { return list_.empty(); }

private:
    std::vector<Diagnostic> list_;
    size_t errors_ = 0;
};

}  // namespace rune
