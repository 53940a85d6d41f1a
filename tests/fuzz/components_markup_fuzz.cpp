// Fuzz target over the screen markup reader: any bytes give nodes or a "line {}: ..." error,
// never a crash, and nesting never exhausts the stack.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/components/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ui::components::markup::MarkupParser parser;
    parser.source = std::string_view(reinterpret_cast<const char*>(data), size);
    const auto nodes = ui::components::markup::parse(parser);
    if (!nodes && !nodes.error().starts_with("line ")) std::abort();
    return 0;
}
