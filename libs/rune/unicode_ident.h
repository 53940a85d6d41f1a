#pragma once
// Unicode identifier classes used by the lexer (UAX #31 XID_Start / XID_Continue).

namespace rune {

bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);

}  // namespace rune
