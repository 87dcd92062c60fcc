/*
 * Compares names with ASCII letters folded to lower case; every other byte, Shift-JIS included,
 * compares as an unsigned value.
 */
#include "engine/common/ascii.h"

namespace lumeno {

namespace {

int Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

int AsciiCaseCompareN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int x = Lower(static_cast<unsigned char>(a[i])), y = Lower(static_cast<unsigned char>(b[i]));
        // This stops at the first difference or at a zero both strings share; AsciiCaseCompare
        // passes the largest size_t, so only a difference or that zero ends it.
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

int AsciiCaseCompare(const char* a, const char* b) { return AsciiCaseCompareN(a, b, static_cast<size_t>(-1)); }

}  // namespace lumeno
