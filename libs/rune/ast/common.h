#pragma once
// Syntax tree pieces shared by every node family: names, paths, types, literals, attributes
// and visibility. Nodes live in the tree's arena; text views point into the source text or,
// for decoded literals, into the arena.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rune/source.h"

namespace rune::ast {

struct Type;
struct Expr;
struct Pattern;
struct Item;
struct Stmt;
struct Block;

struct Ident {
    std::string_view name;
    Span span;
};

struct PathSegment {
    enum class Kind : uint8_t { Ident, SelfValue, SelfType, Super, Crate };
    Kind kind = Kind::Ident;
    // The identifier, or the keyword's spelling ("self", "Self", "super", "crate").
    Ident ident;
    // Turbofish arguments written after this segment: `parse::<i64>`.
    std::span<Type*> generics;
    Span span;
};

struct Path {
    Span span;
    bool global = false;  // a leading `::` names a crate root
    std::span<PathSegment> segments;

    // The single identifier this path is, if it is one plain name.
    const Ident* as_ident() const {
        return !global && segments.size() == 1 && segments[0].kind == PathSegment::Kind::Ident && segments[0].generics.empty()
                   ? &segments[0].ident
                   : nullptr;
    }
};

// Type annotations parse (on struct fields, in turbofish and after `->`) but carry no meaning.
struct Type {
    enum class Kind : uint8_t { Path, Tuple, Never };
    Kind kind = Kind::Path;
    Span span;
    Path* path = nullptr;          // Path
    std::span<Type*> elements;     // Tuple
};

enum class NumberSuffix : uint8_t { None, U8, U16, U32, U64, I8, I16, I32, I64, F32, F64 };

std::string_view suffix_text(NumberSuffix suffix);

// A decoded literal. Integers keep their magnitude (a leading `-` is a separate unary
// operator); range checks against the suffix belong to the compiler, which folds the sign.
struct Literal {
    enum class Kind : uint8_t { Bool, Integer, Float, Char, Byte, String, ByteString };
    Kind kind = Kind::Bool;
    NumberSuffix suffix = NumberSuffix::None;
    Span span;
    bool boolean = false;
    char32_t character = 0;   // Char
    uint64_t integer = 0;     // Integer, Byte
    double number = 0;        // Float
    std::string_view text;    // String (UTF-8), ByteString (raw bytes)
};

struct Attribute {
    enum class Input : uint8_t { None, Value, Group };
    Span span;
    bool inner = false;        // `#![...]` or `//!`
    bool doc_comment = false;  // written as a doc comment; path is `doc` and value its text
    Path* path = nullptr;
    Input input = Input::None;
    Literal value;             // Value: `#[path = literal]`
    Span group;                // Group: the text between the delimiters of `#[path(...)]`
};

struct Visibility {
    enum class Kind : uint8_t { Inherited, Public, Crate, Super, SelfModule, InPath };
    Kind kind = Kind::Inherited;
    Span span;
    Path* in_path = nullptr;  // InPath: `pub(in path)`
};

}  // namespace rune::ast
