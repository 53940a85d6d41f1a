/*
 * Completes an error context that says only which argument was bad. name_bad_argument reads the
 * position from the first entry of the error's chain, looks up the parameter in the native
 * function's entry, and writes the entry back with the function's name and, where known, the
 * parameter and the kinds that clash. If a check fails, the error stays as it was.
 */
#include "rune/bad_argument.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace rune {
namespace {

constexpr std::string_view kPrefix = "Bad argument #";

// The number must run to the end of the text, so a context that already goes on with a function
// name gives nullopt and is not extended twice. A number too large for 32 bits fails too.
std::optional<uint32_t> bare_position(std::string_view context) {
    if (!context.starts_with(kPrefix)) return std::nullopt;
    context.remove_prefix(kPrefix.size());
    uint32_t k = 0;
    const auto [end, error] = std::from_chars(context.data(), context.data() + context.size(), k);
    if (error != std::errc{} || end != context.data() + context.size()) return std::nullopt;
    return k;
}

std::string with_article(std::string_view kind) {
    const bool vowel = !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
    return fmt::format("{} {}", vowel ? "an" : "a", kind);
}

// What a value is, in the words of the reference's argument kinds.
std::string kind_of(const Value& v) {
    switch (v.tag()) {
        case Tag::Unit: return "`()`";
        case Tag::Bool: return "a bool";
        case Tag::Char: return "a char";
        case Tag::I64:
        case Tag::U64: return "an integer";
        case Tag::F64: return "a float";
        default: break;
    }
    if (v.is(Kind::String)) return "a string";
    if (v.is(Kind::Vec)) return "a list";
    if (v.is(Kind::Object)) return "an object";
    if (v.is(Kind::Option)) return "an option";
    return fmt::format("a `{}`", v.type_name());
}

// A std item by its type and method ("String::push") or its own name; others by their path.
std::string_view shown_name(std::string_view path) {
    if (path.starts_with("::")) path.remove_prefix(2);
    if (!path.starts_with("std::")) return path;
    // `std::string::String::push` gives `String::push`, since the part before the method starts
    // with a capital; `std::mem::drop` gives `drop`.
    const size_t last = path.rfind("::");
    const size_t type = path.rfind("::", last - 1);
    const bool method = type != std::string_view::npos && std::isupper(static_cast<unsigned char>(path[type + 2]));
    return path.substr(method ? type + 2 : last + 2);
}

}  // namespace

void name_bad_argument(VmError& error, const NativeEntry& entry, const Value* args, uint32_t argc) {
    if (error.chain.empty() || entry.name.empty()) return;
    const std::optional<uint32_t> k = bare_position(error.chain.front());
    // Positions count from zero and index `args` directly.
    if (!k || *k >= argc) return;
    const std::string_view function = shown_name(entry.name);
    const std::string_view name = *k < entry.arg_names.size() ? std::string_view(entry.arg_names[*k]) : "";
    const std::string_view wanted = *k < entry.arg_kinds.size() ? std::string_view(entry.arg_kinds[*k]) : "";
    std::string detail;
    if (!name.empty() && name != "_" && name != "self") detail = fmt::format("`{}`", name);
    const std::string found = kind_of(args[*k]);
    // Compares finished phrases, so kind_of and with_article must word a kind alike; equal phrases
    // would only say "takes a char, not a char".
    if (!wanted.empty() && wanted != "any" && error.message.starts_with("Expected type") &&
        with_article(wanted) != found)
        detail += fmt::format("{}takes {}, not {}", detail.empty() ? "" : " ", with_article(wanted), found);
    error.chain.front() = detail.empty() ? fmt::format("{} to `{}`", error.chain.front(), function)
                                         : fmt::format("{} to `{}` ({})", error.chain.front(), function, detail);
}

}  // namespace rune
