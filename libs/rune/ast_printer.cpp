/*
 * Walks a syntax tree depth first and writes the text of its nodes to one string. print_file makes
 * a Printer for a single call and moves the finished text out. Items, statements, expressions,
 * patterns and types call one another recursively; the larger handlers switch on the node's `kind`
 * and cast to the matching struct. They share the output string and the indentation depth, so text
 * lands in the order of the calls and long lines are not wrapped. Parentheses come from Group
 * nodes rather than from operator precedence, and unparsed attribute and macro input is copied
 * from the source through its span.
 */
#include "rune/ast_printer.h"

#include <fmt/format.h>

#include "base/text.h"

namespace rune {
namespace {

using namespace ast;

// Holds the state of one print run. It keeps only a view of the source, so the source text must
// outlive the printer.
class Printer {
public:
    explicit Printer(std::string_view source) : source_(source) {}
    std::string out;

    // Runs at depth 0, where newline adds no spaces. Inner attributes go first because they belong
    // to the top of the file. An empty file gives an empty string; otherwise the output ends with
    // a line break.
    void file(const File& f) {
        for (const Attribute& a : f.attrs) attribute(a), newline();
        for (const Item* i : f.items) item(*i), newline();
    }

private:
    std::string_view source_;
    int indent_ = 0;

    // Spans count bytes from the start of the source. They must come from this same text: substr
    // throws std::out_of_range when the start lies past the end, and a foreign span within range
    // would silently copy the wrong text.
    std::string_view source_text(Span span) const { return source_.substr(span.start, span.size()); }

    // Writes the indentation of the next line at once, so `indent_` has to be changed before the
    // call. That is why the block printers lower it before the line break that precedes their
    // closing brace.
    void newline() {
        out += '\n';
        out.append(static_cast<size_t>(indent_) * 4, ' ');
    }

    // Puts `sep` between elements, not after the last, so an empty span prints nothing. Callers
    // add the trailing comma themselves where a single element needs one. T is deduced from the
    // span, so another container would have to be wrapped in one first.
    template <typename T, typename F>
    void list(std::span<T> items, F each, std::string_view sep = ", ") {
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += sep;
            each(items[i]);
        }
    }

    // Escapes text for a literal delimited by `quote`. Only that delimiter gets a backslash: `'`
    // stays bare inside a string and `"` inside a char. With `bytes` set, values from 0x80 up
    // become `\xNN`; without it they are copied, which keeps multi-byte UTF-8 sequences whole.
    void escaped(std::string_view text, char quote, bool bytes) {
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\\': out += "\\\\"; break;
                case '\0': out += "\\0"; break;
                default:
                    // In a template a bare `$` before `{` would open an interpolation, so `$` is
                    // escaped there as well as the backtick.
                    if (c == static_cast<unsigned char>(quote) || (quote == '`' && c == '$')) {
                        out += '\\';
                        out += static_cast<char>(c);
                    } else if (c < 0x20 || c == 0x7F || (bytes && c >= 0x80)) {
                        // Two digits, padded with zero: 0x01 prints as `\x01` and 0x7F as `\x7f`.
                        out += fmt::format("\\x{:02x}", c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        }
    }

    void literal(const Literal& l) {
        switch (l.kind) {
            case Literal::Kind::Bool: out += l.boolean ? "true" : "false"; break;
            case Literal::Kind::Integer: out += fmt::format("{}{}", l.integer, suffix_text(l.suffix)); break;
            case Literal::Kind::Float: {
                std::string digits = fmt::format("{}", l.number);
                // A float with a whole value can format as bare digits, which would read back as
                // an integer, so 1 becomes `1.0`. Text with a point or an exponent, such as
                // `1e+30`, is left alone, and the letters `n` and `i` keep `.0` off `inf` and
                // `nan`.
                if (digits.find_first_of(".eni") == std::string::npos) digits += ".0";
                out += digits;
                out += suffix_text(l.suffix);
                break;
            }
            case Literal::Kind::Char: {
                std::string text;
                // The code point is encoded first because `escaped` works on bytes. A non-ASCII
                // character then passes through as its UTF-8 sequence.
                base::append_utf8(text, l.character);
                out += '\'';
                escaped(text, '\'', false);
                out += '\'';
                break;
            }
            case Literal::Kind::Byte: {
                out += "b'";
                // A byte literal keeps its value in `integer`, not in `character` or `text`. The
                // value 10 prints as `b'\n'` and 255 as `b'\xff'`.
                escaped(std::string(1, static_cast<char>(l.integer)), '\'', true);
                out += '\'';
                break;
            }
            case Literal::Kind::String:
                out += '"';
                escaped(l.text, '"', false);
                out += '"';
                break;
            case Literal::Kind::ByteString:
                out += "b\"";
                escaped(l.text, '"', true);
                out += '"';
                break;
        }
    }

    // Generic arguments are written with `::<` wherever a path occurs, in types too. `type` comes
    // back here for path types, so nested arguments work: `A::<B::<C>>`.
    void path(const Path& p) {
        if (p.global) out += "::";
        list(p.segments, [&](const PathSegment& s) {
            out += s.ident.name;
            if (!s.generics.empty()) {
                out += "::<";
                list(s.generics, [&](const Type* t) { type(*t); });
                out += ">";
            }
        }, "::");
    }

    void type(const Type& t) {
        switch (t.kind) {
            case Type::Kind::Never: out += "!"; break;
            case Type::Kind::Tuple:
                out += "(";
                list(t.elements, [&](const Type* e) { type(*e); });
                // The comma tells a tuple of one, `(T,)`, from a type in parentheses. The same
                // rule returns for tuple expressions and patterns.
                if (t.elements.size() == 1) out += ",";
                out += ")";
                break;
            case Type::Kind::Path: path(*t.path); break;
        }
    }

    // Writes one attribute without a line break after it; the caller chooses what separates it
    // from the next text.
    void attribute(const Attribute& a) {
        if (a.doc_comment) {
            out += a.inner ? "//!" : "///";
            // Block doc comments print as line comments; the text keeps its lines.
            for (char c : a.value.text) {
                // Each line of a doc text needs its own marker, or its later lines would be read
                // as code. At depth 1 the text ` a`, line break, ` b` gives `/// a` and then an
                // indented `/// b`. No space is added after the marker, so any space there comes
                // from the text.
                out += c;
                if (c == '\n') {
                    out.append(static_cast<size_t>(indent_) * 4, ' ');
                    out += a.inner ? "//!" : "///";
                }
            }
            return;
        }
        out += a.inner ? "#![" : "#[";
        path(*a.path);
        if (a.input == Attribute::Input::Value) out += " = ", literal(a.value);
        // The parentheses are written here, so `group` has to span only what stands between them.
        if (a.input == Attribute::Input::Group) out += "(", out += source_text(a.group), out += ")";
        out += "]";
    }

    // Every form that prints something ends with a space, so the caller can go straight on with
    // the keyword or name, and inherited visibility leaves no gap.
    void visibility(const Visibility& v) {
        switch (v.kind) {
            case Visibility::Kind::Inherited: break;
            case Visibility::Kind::Public: out += "pub "; break;
            case Visibility::Kind::Crate: out += "pub(crate) "; break;
            case Visibility::Kind::Super: out += "pub(super) "; break;
            case Visibility::Kind::SelfModule: out += "pub(self) "; break;
            case Visibility::Kind::InPath: out += "pub(in "; path(*v.in_path); out += ") "; break;
        }
    }

    // Shared by structs and enum variants, so the closing `;` is left to the struct case. A unit
    // body prints nothing, while an empty named body still prints its braces and so stays distinct
    // from it.
    void struct_body(const StructBody& b) {
        const auto field = [&](const FieldDecl& f) {
            for (const Attribute& a : f.attrs) attribute(a), out += ' ';
            visibility(f.vis);
            out += f.name.name;
            if (f.type) out += ": ", type(*f.type);
        };
        if (b.kind == StructBody::Kind::Tuple) out += "(", list(b.fields, field), out += ")";
        if (b.kind == StructBody::Kind::Named) out += " { ", list(b.fields, field), out += " }";
    }

    // Prints the body of an impl or an inline module. Inner attributes go before the items, since
    // they apply to the enclosing module and must stand at its top. Each entry starts with a line
    // break instead of ending with one, so the closing brace gets a line of its own.
    void items_block(std::span<Item*> items, std::span<const Attribute> inner = {}) {
        out += "{";
        ++indent_;
        for (const Attribute& a : inner) newline(), attribute(a);
        for (const Item* i : items) newline(), item(*i);
        --indent_;
        newline();
        out += "}";
    }

    // Prints the outer attributes on lines of their own, then the visibility and the item. `kind`
    // must match the real struct: the static casts below are unchecked, and a wrong tag is
    // undefined behaviour. No line break follows, so callers place it.
    void item(const Item& i) {
        for (const Attribute& a : i.attrs) attribute(a), newline();
        visibility(i.vis);
        switch (i.kind) {
            case ItemKind::Fn: {
                const auto& f = static_cast<const FnItem&>(i);
                if (f.is_const) out += "const ";
                if (f.is_async) out += "async ";
                out += fmt::format("fn {}(", f.name.name);
                list(f.params, [&](const Pattern* p) { pattern(*p); });
                out += ") ";
                // The parameter list has already written a space after `)`, so this adds only one
                // after the type: `fn f(a) -> T {` or `fn f(a) {`. The body is dereferenced
                // unchecked and must not be null.
                if (f.return_type) out += "-> ", type(*f.return_type), out += " ";
                block(*f.body);
                break;
            }
            case ItemKind::Struct: {
                const auto& s = static_cast<const StructItem&>(i);
                out += fmt::format("struct {}", s.name.name);
                struct_body(s.body);
                // Unit and tuple structs need the `;`, as in `struct A;` and `struct B(x);`,
                // whereas `struct C { x }` is closed by its brace.
                if (s.body.kind != StructBody::Kind::Named) out += ";";
                break;
            }
            case ItemKind::Enum: {
                const auto& e = static_cast<const EnumItem&>(i);
                out += fmt::format("enum {} {{ ", e.name.name);
                list(e.variants, [&](const Variant& v) {
                    for (const Attribute& a : v.attrs) attribute(a), out += ' ';
                    out += v.name.name;
                    struct_body(v.body);
                });
                out += " }";
                break;
            }
            case ItemKind::Impl: {
                const auto& im = static_cast<const ImplItem&>(i);
                out += "impl ";
                path(*im.target);
                out += " ";
                items_block(im.items);
                break;
            }
            case ItemKind::Const: {
                const auto& c = static_cast<const ConstItem&>(i);
                out += fmt::format("const {} = ", c.name.name);
                expr(*c.value);
                out += ";";
                break;
            }
            case ItemKind::Static: {
                const auto& s = static_cast<const StaticItem&>(i);
                out += fmt::format("static {}", s.name.name);
                if (s.value) out += " = ", expr(*s.value);
                out += ";";
                break;
            }
            case ItemKind::Mod: {
                const auto& m = static_cast<const ModItem&>(i);
                out += fmt::format("mod {}", m.name.name);
                // Decided by `has_body`, not by whether there are items: an inline module without
                // items keeps its braces, since `mod x;` would name a file module instead.
                if (m.has_body) out += " ", items_block(m.items, m.inner_attrs);
                else out += ";";
                break;
            }
            case ItemKind::Use:
                out += "use ";
                use_tree(*static_cast<const UseItem&>(i).tree);
                out += ";";
                break;
            case ItemKind::Macro: {
                const auto& m = static_cast<const MacroItem&>(i);
                expr(*m.macro);
                // A call in braces ends itself, as in `m!{..}`; with parentheses or brackets the
                // item needs the `;`.
                if (m.macro->delimiter != TokenKind::LBrace) out += ";";
                break;
            }
        }
    }

    // Prints one branch of a use declaration and recurses into groups, where each member brings
    // its own prefix and alias. A simple tree is just its prefix: `a::b`.
    void use_tree(const UseTree& t) {
        if (t.global) out += "::";
        list(t.prefix, [&](const PathSegment& s) { out += s.ident.name; }, "::");
        // Without a prefix there is nothing to separate, so `use {a, b}` gets no `::`. A global
        // tree without a prefix has already written its own, which gives `::{a}` and not
        // `::::{a}`.
        const std::string_view sep = t.prefix.empty() ? "" : "::";
        if (t.kind == UseTree::Kind::Glob) out += sep, out += "*";
        if (t.kind == UseTree::Kind::Group) {
            out += sep, out += "{";
            list(t.group, [&](const UseTree* g) { use_tree(*g); });
            out += "}";
        }
        if (t.alias) out += " as ", out += t.alias->name;
    }

    // Puts each statement on a line of its own, one level deeper. An empty block still takes two
    // lines, with the closing brace on the second.
    void block(const Block& b) {
        out += "{";
        ++indent_;
        for (const Stmt* s : b.stmts) newline(), stmt(*s);
        --indent_;
        newline();
        out += "}";
    }

    void stmt(const Stmt& s) {
        switch (s.kind) {
            case StmtKind::Item: item(*static_cast<const ItemStmt&>(s).item); break;
            case StmtKind::Let: {
                const auto& l = static_cast<const LetStmt&>(s);
                out += "let ";
                pattern(*l.pattern);
                out += " = ";
                expr(*l.init);
                out += ";";
                break;
            }
            case StmtKind::Expr: {
                const auto& e = static_cast<const ExprStmt&>(s);
                // A statement that starts block-like but continues (`if .. {} - 1`) must not
                // print as a bare block followed by a new statement, and vice versa.
                expr(*e.expr);
                // The flag is copied from the tree, not guessed from the expression. Adding `;` to
                // the last statement would make Block::tail return null, and the block would lose
                // its value.
                if (e.semi) out += ";";
                break;
            }
        }
    }

    // Label names are stored without the quote mark, so it is added here and again in `break` and
    // `continue`.
    void label(const std::optional<Ident>& l) {
        if (l) out += fmt::format("'{}: ", l->name);
    }

    // Shared by `if` and `while`. A pattern turns the plain test into the form `let p = e`.
    void condition(const Condition& c) {
        if (c.pattern) out += "let ", pattern(*c.pattern), out += " = ";
        expr(*c.expr);
    }

    // Shared by object literals, where the caller has written `#`, and struct expressions, where
    // it has written the path. Without fields it prints `{}` with no inner spaces.
    void object_fields(std::span<ObjectField> fields) {
        out += "{";
        if (!fields.empty()) out += " ";
        list(fields, [&](const ObjectField& f) {
            if (f.key_is_string) {
                out += '"';
                escaped(f.key, '"', false);
                out += '"';
            } else {
                out += f.key;
            }
            // A null value is the shorthand: `{ a }` rather than `{ a: a }`, which would be a
            // different tree.
            if (f.value) out += ": ", expr(*f.value);
        });
        if (!fields.empty()) out += " ";
        out += "}";
    }

    void args(std::span<Expr*> items) {
        out += "(";
        list(items, [&](const Expr* e) { expr(*e); });
        out += ")";
    }

    // Adds no parentheses of its own. The tree must hold a Group node wherever they matter: `(a +
    // b) * c` is a Binary whose left side is a Group. A tree built by hand without it would print
    // `a + b * c` and be parsed differently. Code that makes or rewrites trees has to keep this
    // rule.
    void expr(const Expr& e) {
        switch (e.kind) {
            case ExprKind::Lit: literal(static_cast<const LitExpr&>(e).lit); break;
            case ExprKind::Path: path(*static_cast<const PathExpr&>(e).path); break;
            case ExprKind::Tuple: {
                const auto& t = static_cast<const TupleExpr&>(e);
                args(t.items);
                // `args` has just written the `)`, so the comma goes in before the last character:
                // `(a)` becomes `(a,)`, which sets the tuple apart from a Group.
                if (t.items.size() == 1) out.insert(out.size() - 1, ",");
                break;
            }
            case ExprKind::Vec:
                out += "[";
                list(static_cast<const VecExpr&>(e).items, [&](const Expr* x) { expr(*x); });
                out += "]";
                break;
            // The `#` is what separates an object literal from a block.
            case ExprKind::Object: out += "#"; object_fields(static_cast<const ObjectExpr&>(e).fields); break;
            case ExprKind::Struct: {
                const auto& s = static_cast<const StructExpr&>(e);
                path(*s.path);
                out += " ";
                object_fields(s.fields);
                break;
            }
            case ExprKind::Group: out += "(", expr(*static_cast<const GroupExpr&>(e).inner), out += ")"; break;
            case ExprKind::Block: {
                const auto& b = static_cast<const BlockExpr&>(e);
                label(b.label);
                // `move` is looked at only for async blocks.
                if (b.is_async) out += b.is_move ? "async move " : "async ";
                if (b.is_const) out += "const ";
                block(*b.block);
                break;
            }
            case ExprKind::If: {
                const auto& i = static_cast<const IfExpr&>(e);
                out += "if ";
                condition(i.condition);
                out += " ";
                block(*i.then_block);
                // The branch is an expression, so a nested If follows on the same line as `else
                // if` without extra braces.
                if (i.else_branch) out += " else ", expr(*i.else_branch);
                break;
            }
            case ExprKind::Match: {
                const auto& m = static_cast<const MatchExpr&>(e);
                out += "match ";
                expr(*m.subject);
                out += " {";
                ++indent_;
                for (const MatchArm& arm : m.arms) {
                    newline();
                    pattern(*arm.pattern);
                    if (arm.guard) out += " if ", expr(*arm.guard);
                    out += " => ";
                    expr(*arm.body);
                    // Every arm gets the comma, also after a block body, so where an arm ends does
                    // not depend on the form of its body.
                    out += ",";
                }
                --indent_;
                newline();
                out += "}";
                break;
            }
            case ExprKind::While: {
                const auto& w = static_cast<const WhileExpr&>(e);
                label(w.label);
                out += "while ";
                condition(w.condition);
                out += " ";
                block(*w.body);
                break;
            }
            case ExprKind::Loop: {
                const auto& l = static_cast<const LoopExpr&>(e);
                label(l.label);
                out += "loop ";
                block(*l.body);
                break;
            }
            case ExprKind::For: {
                const auto& f = static_cast<const ForExpr&>(e);
                label(f.label);
                out += "for ";
                pattern(*f.binding);
                out += " in ";
                expr(*f.iterable);
                out += " ";
                block(*f.body);
                break;
            }
            case ExprKind::Break: {
                const auto& b = static_cast<const BreakExpr&>(e);
                out += "break";
                if (b.label) out += fmt::format(" '{}", b.label->name);
                if (b.value) out += " ", expr(*b.value);
                break;
            }
            case ExprKind::Continue: {
                const auto& c = static_cast<const ContinueExpr&>(e);
                out += "continue";
                if (c.label) out += fmt::format(" '{}", c.label->name);
                break;
            }
            case ExprKind::Return:
            case ExprKind::Yield: {
                // Return and Yield are separate structs, so the cast must follow the kind even
                // though the printing is shared. A null value prints the bare keyword.
                const Expr* value = e.kind == ExprKind::Return ? static_cast<const ReturnExpr&>(e).value
                                                               : static_cast<const YieldExpr&>(e).value;
                out += e.kind == ExprKind::Return ? "return" : "yield";
                if (value) out += " ", expr(*value);
                break;
            }
            case ExprKind::Await: expr(*static_cast<const PostfixExpr&>(e).target), out += ".await"; break;
            case ExprKind::Try: expr(*static_cast<const PostfixExpr&>(e).target), out += "?"; break;
            case ExprKind::Closure: {
                const auto& c = static_cast<const ClosureExpr&>(e);
                if (c.is_async) out += "async ";
                if (c.is_move) out += "move ";
                // With no parameters the two bars meet and give `|| body`.
                out += "|";
                list(c.params, [&](const Pattern* p) { pattern(*p); });
                out += "| ";
                expr(*c.body);
                break;
            }
            case ExprKind::Call: {
                const auto& c = static_cast<const CallExpr&>(e);
                // A called field needs a Group as callee, `(a.b)(c)`, because `a.b(c)` is how a
                // MethodCall prints.
                expr(*c.callee);
                args(c.args);
                break;
            }
            case ExprKind::MethodCall: {
                const auto& m = static_cast<const MethodCallExpr&>(e);
                expr(*m.receiver);
                out += ".";
                out += m.name.name;
                if (!m.generics.empty()) {
                    out += "::<";
                    list(m.generics, [&](const Type* t) { type(*t); });
                    out += ">";
                }
                args(m.args);
                break;
            }
            case ExprKind::Field: {
                const auto& f = static_cast<const FieldExpr&>(e);
                expr(*f.target);
                out += ".";
                // Tuple positions are kept as numbers, `t.0`, and named fields as text.
                if (f.is_index) out += fmt::format("{}", f.index);
                else out += f.name.name;
                break;
            }
            case ExprKind::Index: {
                const auto& i = static_cast<const IndexExpr&>(e);
                expr(*i.target);
                out += "[";
                expr(*i.index);
                out += "]";
                break;
            }
            case ExprKind::Unary: {
                const auto& u = static_cast<const UnaryExpr&>(e);
                // Indexed by the numeric value of `op`, so the order must follow the operator's
                // declaration. A new operator without an entry here would read past the end of the
                // table.
                static constexpr std::string_view kOps[] = {"-", "!", "&", "*"};
                out += kOps[static_cast<size_t>(u.op)];
                expr(*u.operand);
                break;
            }
            case ExprKind::Binary: {
                const auto& b = static_cast<const BinaryExpr&>(e);
                expr(*b.lhs);
                // The spaces also keep a binary operator apart from a unary one after it: `a -
                // -b`, not `a--b`.
                out += fmt::format(" {} ", binary_op_text(b.op));
                expr(*b.rhs);
                break;
            }
            case ExprKind::Assign: {
                const auto& a = static_cast<const AssignExpr&>(e);
                expr(*a.target);
                out += fmt::format(" {} ", assign_op_text(a.op));
                expr(*a.value);
                break;
            }
            case ExprKind::Range: {
                const auto& r = static_cast<const RangeExpr&>(e);
                // Either end may be null, so `..`, `a..` and `..=b` all print from here.
                if (r.from) expr(*r.from);
                out += r.inclusive ? "..=" : "..";
                if (r.to) expr(*r.to);
                break;
            }
            case ExprKind::Template: {
                out += "`";
                for (const TemplatePart& p : static_cast<const TemplateExpr&>(e).parts) {
                    // A part is either an expression or literal text. Only the text is escaped;
                    // the expression prints as ordinary code between `${` and `}`.
                    if (p.expr) out += "${", expr(*p.expr), out += "}";
                    else escaped(p.text, '`', false);
                }
                out += "`";
                break;
            }
            case ExprKind::Macro: {
                const auto& m = static_cast<const MacroExpr&>(e);
                path(*m.path);
                out += "!";
                // Any delimiter other than a parenthesis or bracket prints as a brace. The opening
                // and closing choices must stay in step.
                const char* open = m.delimiter == TokenKind::LParen ? "(" : m.delimiter == TokenKind::LBracket ? "[" : "{";
                const char* close = m.delimiter == TokenKind::LParen ? ")" : m.delimiter == TokenKind::LBracket ? "]" : "}";
                out += open;
                // Parsed arguments are printed afresh from their nodes. Otherwise the input is
                // copied byte for byte, with its own spacing and line breaks and without
                // indentation; its span must leave out the delimiters written here.
                if (m.args_parsed) list(m.args, [&](const Expr* x) { expr(*x); });
                else out += source_text(m.input);
                out += close;
                break;
            }
            case ExprKind::Select: {
                out += "select {";
                ++indent_;
                for (const SelectArm& arm : static_cast<const SelectExpr&>(e).arms) {
                    newline();
                    // A null pattern marks the `default` arm, and its `future` is then not
                    // touched, so it may be null as well.
                    if (arm.pattern) pattern(*arm.pattern), out += " = ", expr(*arm.future);
                    else out += "default";
                    out += " => ";
                    expr(*arm.body);
                    out += ",";
                }
                --indent_;
                newline();
                out += "}";
                break;
            }
        }
    }

    void pattern(const Pattern& p) {
        switch (p.kind) {
            case PatternKind::Wildcard: out += "_"; break;
            case PatternKind::Rest: out += ".."; break;
            // Goes through `expr` because a negative literal such as `-3` is a Unary node around
            // the literal.
            case PatternKind::Lit: expr(*static_cast<const LitPattern&>(p).expr); break;
            case PatternKind::Path: path(*static_cast<const PathPattern&>(p).path); break;
            case PatternKind::Tuple: {
                const auto& t = static_cast<const TuplePattern&>(p);
                if (t.path) path(*t.path);
                out += "(";
                list(t.items, [&](const Pattern* x) { pattern(*x); });
                // Only a bare tuple needs the comma: `(a,)` against `Some(x)`, where the path
                // already rules out plain parentheses.
                if (!t.path && t.items.size() == 1) out += ",";
                out += ")";
                break;
            }
            case PatternKind::Vec:
                out += "[";
                list(static_cast<const VecPattern&>(p).items, [&](const Pattern* x) { pattern(*x); });
                out += "]";
                break;
            case PatternKind::Object: {
                const auto& o = static_cast<const ObjectPattern&>(p);
                if (o.path) path(*o.path), out += " ";
                else out += "#";
                out += "{";
                list(o.fields, [&](const PatternField& f) {
                    if (f.key_is_string) {
                        out += '"';
                        escaped(f.key, '"', false);
                        out += '"';
                    } else {
                        out += f.key;
                    }
                    if (f.pattern) out += ": ", pattern(*f.pattern);
                });
                // Here `..` is a flag on the node, not a Rest element as in tuple and vec
                // patterns, so it has to be joined by hand: `#{..}` without fields, `#{a, ..}`
                // with them.
                if (o.open) out += o.fields.empty() ? ".." : ", ..";
                out += "}";
                break;
            }
        }
    }
};

}  // namespace

std::string print_file(const File& file, std::string_view source) {
    Printer p(source);
    p.file(file);
    // The move is needed because `out` is a member, and returning a member of a local object would
    // copy the string.
    return std::move(p.out);
}

}  // namespace rune
