#pragma once
// Files assembled straight into the program's read-only data: a C array of a large file would
// cost seconds of compile time on every clean build. Gives `symbol` and `symbol_end`, with a
// zero byte after the end.
#define MORVIC_INCBIN(symbol, path)                                                    \
    __asm__(".section .rodata\n.balign 16\n.global " #symbol "\n" #symbol ":\n"       \
            ".incbin \"" path "\"\n.global " #symbol "_end\n" #symbol "_end:\n"        \
            ".byte 0\n.previous\n");                                                   \
    extern "C" const unsigned char symbol[];                                           \
    extern "C" const unsigned char symbol##_end[];
