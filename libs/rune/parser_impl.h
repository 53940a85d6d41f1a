#pragma once
// The parser's internals, shared by its source files (items, statements, expressions,
// patterns, literals). Not part of the library's interface.
#include <string>
#include <vector>

#include "rune/ast.h"
#include "rune/diagnostics.h"
#include "rune/parser.h"
#include "rune/token.h"

namespace rune::detail {

using namespace ast;

// Thrown after an error has been reported, to unwind to the nearest statement or item
// boundary, where parsing resumes.
struct Bail {};

// Where a construct is parsed: in the head of `if`, `while`, `match` and `for`, `name {` is not
// a struct literal and `{` does not start a range's end.
struct Restrictions {
    bool no_struct = false;
};

// A list being built on a scratch stack; finished lists move into the arena. Nested lists of
// the same type stack on top of each other, so no list allocates while it grows.
template <typename T>
class List {
public:
    explicit List(std::vector<T>& stack) : stack_(stack), mark_(stack.size()) {}
    ~List() { stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(mark_), stack_.end()); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    void push(const T& item) { stack_.push_back(item); }
    size_t size() const { return stack_.size() - mark_; }
    std::span<T> finish(Arena& arena) {
        auto out = arena.copy(std::span<const T>(stack_.data() + mark_, size()));
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(mark_), stack_.end());
        return out;
    }

private:
    std::vector<T>& stack_;
    size_t mark_;
};

class Parser {
public:
    Parser(const Source& source, SourceId id, Diagnostics& diagnostics, Arena& arena);
    File* parse_file();

    // --- cursor (parser.cpp)
    const Token& peek(size_t n = 0) const;
    TokenKind kind(size_t n = 0) const { return peek(n).kind; }
    bool at(TokenKind k) const { return kind() == k; }
    const Token& bump();
    bool eat(TokenKind k);
    const Token& expect(TokenKind k);
    std::string_view text(Span span) const { return source_.text().substr(span.start, span.size()); }
    uint32_t last_end() const { return prev_end_; }
    Span span_from(uint32_t start) const { return {start, std::max(start, prev_end_)}; }

    // --- errors (parser.cpp)
    void report(Span span, std::string message);
    void warn(Span span, std::string message);
    [[noreturn]] void fail(Span span, std::string message);
    // "Expected {what} but got {current token}", or "Unexpected end of file".
    [[noreturn]] void fail_expected(std::string_view what);
    // Skips to the end of the current statement: past a `;`, or up to the `}` that closes the
    // enclosing block, keeping brackets balanced.
    void recover_statement();
    // Skips to the next token that can start an item at this nesting level.
    void recover_item();

    struct Depth {
        explicit Depth(Parser& p);
        ~Depth() { --parser.depth_; }
        Parser& parser;
    };

    // --- items and statements (parse_item.cpp)
    std::span<Attribute> parse_outer_attributes();
    void parse_inner_attributes(List<Attribute>& out);
    Attribute parse_attribute();
    Attribute doc_attribute(const Token& token);
    bool at_item_start() const;
    Item* parse_item(std::span<Attribute> attrs, bool top_level);
    Visibility parse_visibility();
    FnItem* parse_fn(uint32_t start, std::span<Attribute> attrs, Visibility vis);
    StructBody parse_struct_body();
    Item* parse_struct(uint32_t start, std::span<Attribute> attrs, Visibility vis);
    Item* parse_enum(uint32_t start, std::span<Attribute> attrs, Visibility vis);
    Item* parse_impl(uint32_t start, std::span<Attribute> attrs, Visibility vis);
    Item* parse_mod(uint32_t start, std::span<Attribute> attrs, Visibility vis);
    Item* parse_use(uint32_t start, std::span<Attribute> attrs, Visibility vis);
    UseTree* parse_use_tree();
    void parse_items_until(TokenKind close, List<Item*>& out);
    Block* parse_block();
    Stmt* parse_stmt();
    void check_attributes(std::span<Attribute> attrs, std::string_view message);

    // --- expressions (parse_expr.cpp)
    Expr* parse_expr(Restrictions r = {}, Expr* start = nullptr);
    Expr* parse_range(Restrictions r, Expr* start);
    Expr* parse_binary(int min_level, Restrictions r, Expr* start);
    Expr* parse_unary(Restrictions r);
    Expr* parse_postfix(Expr* base, bool callable);
    Expr* parse_primary(Restrictions r);
    Expr* parse_block_like(Restrictions r);
    bool at_block_like_start() const;
    bool can_start_expr(TokenKind k) const;
    Expr* parse_optional_value(Restrictions r);
    Expr* parse_group_or_tuple();
    Expr* parse_vec();
    // field := (ident | string) (":" value)?, of an object or a pattern; a key written as a string
    // is decoded, and `parse_value` reads what follows the colon into the field.
    template <typename Field, typename ParseValue>
    Field parse_field(const ParseValue& parse_value) {
        Field field;
        const Token& key = peek();
        if (key.kind == TokenKind::Ident) {
            field.key = text(key.span);
        } else if (key.kind == TokenKind::Str) {
            field.key = decode_literal(key).text;
            field.key_is_string = true;
        } else {
            fail_expected("object key");
        }
        field.key_span = bump().span;
        if (eat(TokenKind::Colon)) parse_value(field);
        field.span = span_from(field.key_span.start);
        return field;
    }
    std::span<ObjectField> parse_object_fields();
    Expr* parse_path_expr(Restrictions r);
    Expr* parse_macro(Path* path);
    Expr* parse_template();
    Expr* parse_closure(uint32_t start, bool is_async, bool is_move);
    Expr* parse_if();
    IfExpr* parse_if_head(uint32_t start);
    Condition parse_condition();
    Expr* parse_match();
    Expr* parse_select();
    std::optional<Ident> parse_label_decl();
    std::optional<Ident> parse_label_use();
    std::span<Expr*> parse_call_args(TokenKind close);
    bool struct_literal_follows() const;

    // --- paths, types, patterns (parse_pattern.cpp)
    bool at_path_start() const;
    // `types`: `<` opens generic arguments directly, as in `Vec<i64>`; elsewhere only `::<`.
    Path* parse_path(bool types);
    std::span<Type*> parse_generics();
    Type* parse_type();
    Pattern* parse_pattern();
    std::span<PatternField> parse_pattern_fields(bool& open);
    Expr* parse_literal_expr();

    // --- literals (parse_literal.cpp)
    Literal decode_literal(const Token& token);
    bool decode_number(const Token& token, Literal& out);
    std::string_view decode_string(Span span, bool bytes, bool template_text);
    char32_t decode_char(Span span, bool byte);
    bool decode_escape(std::string_view body, size_t& i, uint32_t base, bool byte, bool template_text, std::string& out,
                       char32_t* single);

    template <typename T, typename... Args>
    T* node(Args&&... args) {
        return arena_.make<T>(std::forward<Args>(args)...);
    }

    const Source& source_;
    SourceId id_;
    Diagnostics& diagnostics_;
    Arena& arena_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    uint32_t prev_end_ = 0;
    uint32_t depth_ = 0;
    bool aborted_ = false;  // nesting limit hit: stop reporting and unwind to the file level
    uint32_t last_error_start_ = UINT32_MAX;

    std::vector<Expr*> exprs_;
    std::vector<Pattern*> patterns_;
    std::vector<Stmt*> stmts_;
    std::vector<Item*> items_;
    std::vector<Attribute> attrs_;
    std::vector<PathSegment> segments_;
    std::vector<Type*> types_;
    std::vector<ObjectField> object_fields_;
    std::vector<PatternField> pattern_fields_;
    std::vector<MatchArm> arms_;
    std::vector<SelectArm> select_arms_;
    std::vector<TemplatePart> template_parts_;
    std::vector<FieldDecl> field_decls_;
    std::vector<Variant> variants_;
    std::vector<UseTree*> use_trees_;
    std::vector<std::pair<UnaryOp, uint32_t>> unary_ops_;
    std::string buffer_;  // decoding scratch
};

}  // namespace rune::detail
