/*
 * Gives suffixes and operators their source spelling and tells which expressions end a statement
 * without a semicolon.
 */
#include "rune/ast.h"

namespace rune::ast {

std::string_view suffix_text(NumberSuffix suffix) {
    // Indexed by the enum's value, so both orders must change together: U16 is 2 and gives "u16".
    static constexpr std::string_view kTexts[] = {"", "u8", "u16", "u32", "u64", "i8", "i16", "i32", "i64", "f32", "f64"};
    return kTexts[static_cast<size_t>(suffix)];
}

std::string_view binary_op_text(BinaryOp op) {
    static constexpr std::string_view kTexts[] = {"*",  "/",  "%", "+",  "-", "<<", ">>", "&",  "^",  "|",     "==",
                                                  "!=", "<", "<=", ">", ">=", "&&", "||", "as", "is", "is not"};
    return kTexts[static_cast<size_t>(op)];
}

std::string_view assign_op_text(AssignOp op) {
    // Follows the order of AssignOp, which differs from BinaryOp: addition is 1 here but 3 there.
    static constexpr std::string_view kTexts[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    return kTexts[static_cast<size_t>(op)];
}

bool is_block_like(const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::Block:
        case ExprKind::If:
        case ExprKind::Match:
        case ExprKind::While:
        case ExprKind::Loop:
        case ExprKind::For:
        case ExprKind::Select:
            return true;
        case ExprKind::Macro:
            // Only braces count: `m!{}` stands alone, `m!()` does not.
            return static_cast<const MacroExpr&>(expr).delimiter == TokenKind::LBrace;
        default:
            return false;
    }
}

}  // namespace rune::ast
