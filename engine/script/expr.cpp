// Expressions, assignments, conditions and the small commands that work on flags and variables.
#include <cstring>
#include <string>

#include "engine/common/engine.h"
#include "engine/records/name_list.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"

using lumeno::Msg;

namespace {

// The highest flag index a script may name; larger F-numbers are reported instead of read or
// written.
constexpr int kFlagMax = lumeno::state::kFlagCount - 1;

// Ends an operand word. NUL is included so scanning stops at a string's end, and the brackets and
// braces let a word stop right before a condition's closing ']' or a block brace. '(', ')', ','
// and ';' are not delimiters.
bool IsDelimiter(uint8_t c) {
    switch (c) {
        case 0: case '\n': case '\r': case '\t': case ' ': case '+': case '-': case '*': case '/':
        case '%': case '^': case '=': case '!': case '<': case '>': case '&': case '|': case '[':
        case ']': case '{': case '}':
            return true;
        default:
            return false;
    }
}

// Reads an operand word from s (two-byte characters whole); returns its length.
size_t WordLength(const char* s, size_t avail) {
    size_t n = 0;
    while (n < avail && !IsDelimiter(static_cast<uint8_t>(s[n]))) {
        // A lead byte takes its trail byte along only when one is there and it is not NUL, so a
        // word never runs past avail or the terminator.
        if (Interpreter::IsScriptLeadByte(static_cast<uint8_t>(s[n])) && n + 1 < avail && s[n + 1]) n += 2;
        else ++n;
    }
    return n;
}

// Decimal digits at the start, saturated so that huge numbers stay huge without overflow.
int64_t Digits(const char* s, size_t n) {
    // Reading stops at the first non-digit, so "12AB" gives 12, and an empty or non-digit start
    // gives 0. "99999999999" stops growing at 4294967295.
    int64_t v = 0;
    for (size_t i = 0; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 0xFFFFFFFFll) v = 0xFFFFFFFFll;
    }
    return v;
}

// Keeps the low 32 bits as a signed value: 4294967295 becomes -1, and 2147483648 becomes
// -2147483648. Every arithmetic result therefore fits the 32-bit variables as unsigned wrap-around
// would leave it.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Runs only in debug mode with a viewer hook set. It is called after assignments and random, not
// after param_calc.
void RefreshViewer() {
    if (lumeno::Engine().debugMode && lumeno::Hooks().refreshFlagViewer) lumeno::Hooks().refreshFlagViewer();
}

}  // namespace

// A word starting with a digit is a number. F followed by a digit is a flag, so "F12" reads flag
// 12. Any other capital is the variable of its first letter, so "F" alone or "AB" read variables F
// and A. Anything else reports the whole expression and sets *error.
int32_t Interpreter::EvalOperand(const char* word, size_t n, const char* whole, bool* error) {
    uint8_t c0 = static_cast<uint8_t>(word[0]);
    if (c0 >= '0' && c0 <= '9') return Wrap(Digits(word, n));
    if (c0 == 'F' && word[1] >= '0' && word[1] <= '9') {
        int64_t f = Digits(word + 1, n - 1);
        if (f > kFlagMax) {
            ReportHere(Msg("フラグの範囲を超えている"), std::string(word, n).c_str());
            *error = true;
            return kEvalError;
        }
        return state->Flag(static_cast<int>(f));
    }
    if (c0 >= 'A' && c0 <= 'Z') return state->VarOf(static_cast<char>(c0));
    ReportBadParameter(whole);
    *error = true;
    return kEvalError;
}

// Left to right without precedence; a leading operator applies to 0.
int32_t Interpreter::Evaluate(const char* expr) {
    // Without a game state no flag or variable can be read, so evaluation fails at once.
    if (!state) return kEvalError;
    size_t len = std::strlen(expr);
    int32_t acc = 0;
    char op = 0;
    bool pendingOperand = false;  // an operator waits for its operand
    size_t i = 0;
    while (i < len) {
        uint8_t c = static_cast<uint8_t>(expr[i]);
        // An operator is only remembered. When two come in a row the later one wins, so "2+*3"
        // multiplies.
        if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '&' || c == '|' || c == '^') {
            op = static_cast<char>(c);
            pendingOperand = true;
            ++i;
            continue;
        }
        // An operand must start with a digit or a capital. Spaces, '=', lowercase letters and
        // brackets end the evaluation with a report, so expressions carry no blanks.
        if (IsDelimiter(c) || !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
            ReportBadParameter(expr);
            return kEvalError;
        }
        size_t wl = WordLength(expr + i, len - i);
        bool error = false;
        int32_t v = EvalOperand(expr + i, wl, expr, &error);
        i += wl;
        if (error) return kEvalError;
        // Left to right: "2+3*4" gives acc 2, then 5, then 20. Widening to 64 bits keeps the
        // operation itself from overflowing before Wrap. For example, -2147483648 / -1 gives
        // 2147483648, which wraps back to -2147483648.
        int64_t a = acc, b = v;
        switch (op) {
            // op is 0 only for the expression's first operand. A leading operator applies to acc
            // 0, so "-5" gives -5.
            case 0: acc = v; break;
            case '+': acc = Wrap(a + b); break;
            case '-': acc = Wrap(a - b); break;
            case '*': acc = Wrap(a * b); break;
            case '/':
            case '%':
                if (b == 0) {
                    ReportBadParameter(expr);
                    return kEvalError;
                }
                acc = Wrap(op == '/' ? a / b : a % b);
                break;
            case '&': acc = static_cast<int32_t>(a & b); break;
            case '|': acc = static_cast<int32_t>(a | b); break;
            case '^': acc = static_cast<int32_t>(a ^ b); break;
        }
        op = 0;
        pendingOperand = false;
    }
    // A trailing operator, as in "3+", has no operand, so it is reported instead of returning 3.
    if (pendingOperand) {
        ReportBadParameter(expr);
        return kEvalError;
    }
    return acc;
}

// The word is target, operator, expression. The first '=' or "+=", "-=", "*=", "/=" found decides
// the operator.
bool Interpreter::CmdAssignment() {
    SkipCommandWord();
    // Defined two-byte names may stand for a flag or a number on either side. Without any defined
    // name or two-byte character the word is used as it stands (the common, fast case).
    std::string substituted;
    const char* w = token;
    bool mayHaveNames = false;
    // Substitution runs only when defined words exist and the word holds a lead byte. The word is
    // cut at each of !%&*+-/=]| and each piece goes through SubstituteWord, with the cutting
    // characters kept as they were.
    if (lumeno::DefinedWords().count() > 0)
        for (const char* q = token; *q && !mayHaveNames; ++q) mayHaveNames = IsScriptLeadByte(static_cast<uint8_t>(*q));
    if (mayHaveNames) {
        const char* t = token;
        size_t n = std::strlen(t);
        size_t start = 0;
        auto flush = [&](size_t end) {
            std::string piece(t + start, end - start);
            SubstituteWord(&piece);
            substituted += piece;
        };
        for (size_t i = 0; i < n;) {
            uint8_t c = static_cast<uint8_t>(t[i]);
            // A trail byte is stepped over with its lead, so a byte inside a two-byte character is
            // never taken for an operator.
            if (IsScriptLeadByte(c) && i + 1 < n) {
                i += 2;
                continue;
            }
            if (c && std::strchr("!%&*+-/=]|", c)) {
                flush(i);
                substituted += static_cast<char>(c);
                start = i + 1;
            }
            ++i;
        }
        flush(n);
        w = substituted.c_str();
    }
    const size_t wlen = std::strlen(w);
    size_t opPos = wlen, opLen = 0;
    char op = '=';
    for (size_t i = 0; i < wlen;) {
        uint8_t c = static_cast<uint8_t>(w[i]);
        if (IsScriptLeadByte(c) && i + 1 < wlen) {
            i += 2;
            continue;
        }
        if (c == '=') {
            opPos = i;
            opLen = 1;
            break;
        }
        // An operator character without a following '=' stays part of the target. In "A-B=1" the
        // '=' decides and the target is "A-B".
        if ((c == '+' || c == '-' || c == '*' || c == '/') && w[i + 1] == '=') {
            opPos = i;
            opLen = 2;
            op = static_cast<char>(c);
            break;
        }
        ++i;
    }
    // With no '=' anywhere the word is reported and nothing changes.
    if (opLen == 0) {
        ReportHere(Msg("代入になっていない"), w);
        return false;
    }
    char target[kLineSize];
    // The target is cut to at most kLineSize-1 characters.
    size_t tlen = opPos < sizeof target - 1 ? opPos : sizeof target - 1;
    std::memcpy(target, w, tlen);
    target[tlen] = 0;
    // The expression is evaluated once, before the target is read. combine then applies it to the
    // old value.
    int64_t src = Evaluate(w + opPos + opLen);
    auto combine = [&](int64_t old) -> int64_t {
        switch (op) {
            case '+': return old + src;
            case '-': return old - src;
            case '*': return old * src;
            case '/':
                if (src == 0) {
                    ReportBadParameter(w);
                    return kEvalError;
                }
                return old / src;
            default: return src;
        }
    };
    // Everything after F is itself an expression, so "F1+2=5" writes flag 3. Stored values clamp
    // to 0..255: F3 holding 250 with "F3+=10" gives 260, stored as 255. A negative result stores
    // 0.
    if (tlen >= 2 && target[0] == 'F' && target[1] >= '0' && target[1] <= '9') {
        int32_t n = Evaluate(target + 1);
        if (n < 0 || n > kFlagMax) {
            ReportHere(Msg("フラグの範囲を超えている"), target);
            return false;
        }
        int64_t v = combine(state->Flag(n));
        state->SetFlag(n, static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v));
    } else if (tlen >= 1 && target[0] >= 'A' && target[0] <= 'Z') {
        char letter = target[0];
        state->SetVarOf(letter, Wrap(combine(state->VarOf(letter))));
    } else {
        ReportHere(Msg("代入できない"), target);
        return false;
    }
    RefreshViewer();
    return true;
}

// Reads a "[...]" condition at pos, then enters the following "{" block or skips past its matching
// "}". A first operand is held in cmpAcc and a comparison waits for its second operand. Each
// finished comparison is folded into result by the pending '&' or '|', with no precedence.
bool Interpreter::CmdCondition() {
    const uint8_t* t = text();
    if (!t) {
        ReportHere(Msg("スクリプトの終わりになった"));
        return false;
    }
    int32_t cmpAcc = 0, result = 0;
    char cmpOp = 0;  // '=', '!', '<', '>', 'l' (<=), 'g' (>=)
    char logOp = 0;
    ++pos;  // the "["
    // For "[A=1&B>2]": A is held; '=' then 1 sets result = (A==1); '&' waits; B is held; '>' then
    // 2 sets result = result && (B>2). An operand with no comparison after it leaves result
    // unchanged, so "[A]" is false.
    auto operand = [&](int32_t value) {
        if (!cmpOp) {
            cmpAcc = value;
            return;
        }
        bool r = false;
        switch (cmpOp) {
            case '=': r = cmpAcc == value; break;
            case '!': r = cmpAcc != value; break;
            case '<': r = cmpAcc < value; break;
            case '>': r = cmpAcc > value; break;
            case 'l': r = cmpAcc <= value; break;
            case 'g': r = cmpAcc >= value; break;
        }
        cmpAcc = r ? 1 : 0;
        if (logOp == '&') result = (result && cmpAcc) ? 1 : 0;
        else if (logOp == '|') result = (result || cmpAcc) ? 1 : 0;
        else result = cmpAcc ? 1 : 0;
        logOp = 0;
        cmpOp = 0;
    };
    auto readWord = [&]() {
        size_t avail = static_cast<size_t>(size - pos);
        size_t wl = WordLength(reinterpret_cast<const char*>(t + pos), avail);
        std::string w(reinterpret_cast<const char*>(t + pos), wl);
        pos += static_cast<int32_t>(wl);
        return w;
    };
    // Flags in conditions: F alone is flag 0; numbers beyond the flags report as Evaluate does.
    auto flagValue = [&](const std::string& w) -> int32_t {
        int64_t n = Digits(w.c_str() + 1, w.size() - 1);
        if (n > kFlagMax) {
            ReportHere(Msg("フラグの範囲を超えている"), w.c_str());
            return kEvalError;
        }
        return state->Flag(static_cast<int>(n));
    };
    for (;;) {
        if (pos >= size) {
            ReportHere(Msg("スクリプトの終わりになった"));
            return false;
        }
        uint8_t c = t[pos];
        // Blanks and line breaks are reported but skipped, so the condition is still evaluated.
        if (c == ' ' || c == '\t') {
            ReportHere(Msg("余分なスペースが入っている"));
            ++pos;
        } else if (c == '\r' || c == '\n') {
            ReportHere(Msg("改行で終わっている"));
            ++pos;
        } else if (c == '&' || c == '|') {
            logOp = static_cast<char>(c);
            ++pos;
        } else if (c == '=' || c == '!') {
            cmpOp = static_cast<char>(c);
            ++pos;
        } else if (c == '<' || c == '>') {
            if (pos + 1 < size && t[pos + 1] == '=') {
                cmpOp = c == '<' ? 'l' : 'g';
                pos += 2;
            } else {
                cmpOp = static_cast<char>(c);
                ++pos;
            }
        } else if (c == ']') {
            ++pos;
            break;
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            std::string w = readWord();
            if (c >= '0' && c <= '9') operand(Wrap(Digits(w.c_str(), w.size())));
            else if (c == 'F') operand(flagValue(w));
            else operand(state->VarOf(static_cast<char>(c)));
        } else {
            // Any other start must turn, after substitution, into a flag word. A defined name
            // standing for a number is rejected here.
            std::string w = readWord();
            SubstituteWord(&w);
            if (!w.empty() && w[0] == 'F') {
                operand(flagValue(w));
            } else {
                ReportHere(Msg("不正な文字"));
                return false;
            }
        }
    }
    // A dangling operator before ']', as in "[A=]", is reported rather than taken as false.
    if (cmpOp || logOp) {
        ReportHere(Msg("演算が途中で終わっている"));
        return false;
    }
    // Only blanks, line breaks and ';' comments may separate ']' from '{'; anything else is an
    // error. pos ends just inside the block.
    if (result != 0 || lumeno::Runtime().branchIgnore) {
        for (;;) {
            uint8_t c = SkipLineBreaks();
            if (pos >= size) break;
            if (c == ' ' || c == '\t') {
                ++pos;
            } else if (c == ';') {
                while (pos < size && t[pos] != '\r' && t[pos] != '\n') ++pos;
            } else {
                break;
            }
        }
        if (pos < size && t[pos] == '{') {
            ++pos;
            return true;
        }
        ReportHere(Msg("複文が開始されていない"));
        return false;
    }
    // Skips to the brace that closes the block, counting nested braces. Two-byte characters and
    // ';' comments are stepped over so braces inside them do not count, and newlines keep line and
    // column current. pos ends after the closing brace.
    int depth = 0;
    while (pos < size) {
        uint8_t c = t[pos];
        if (IsScriptLeadByte(c)) {
            pos += 2;
        } else if (c == ';') {
            while (pos < size && t[pos] != '\n') ++pos;
        } else {
            if (c == '\n') {
                ++line;
                column = 0;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                --depth;
                if (depth < 0) {
                    ReportHere(Msg("括弧が閉じていない"));
                    return false;
                }
                if (depth == 0) {
                    ++pos;
                    return true;
                }
            }
            ++pos;
        }
    }
    ReportHere(Msg("スクリプトの終わりになった"));
    return false;
}

// Moves pos forward and stops just after the second '}' not matched by an earlier '{'. In "break }
// }" depth goes -1 then -2. Braces inside comments and two-byte characters are ignored, and pos is
// clamped to size at the end.
bool Interpreter::CmdBreak() {
    SkipCommandWord();
    const uint8_t* t = text();
    int depth = 0;
    while (pos < size) {
        uint8_t c = t[pos];
        if (IsScriptLeadByte(c)) {
            pos += 2;
            continue;
        }
        if (c == ';') {
            while (pos < size && t[pos] != '\n') ++pos;
            continue;
        }
        ++pos;
        if (c == '\n') {
            ++line;
            column = 0;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == -2) break;
        }
    }
    if (pos > size) pos = size;
    return true;
}

namespace lumeno::detail {

bool CmdRandom(Interpreter& cs) {
    cs.SkipCommandWord();
    int32_t n = cs.ReadNumber();
    int r = NextRandom();
    // A zero n stores 0 instead of dividing.
    cs.state->SetVarOf('R', n == 0 ? 0 : r % n);
    RefreshViewer();
    return true;
}

// Five weighted scores, stably sorted highest first; the numbers of the first two go to F0, F1.
bool CmdParamCalc(Interpreter& cs) {
    cs.SkipCommandWord();
    static const int kDiv[5] = {30, 28, 30, 32, 16};
    int score[5], num[5];
    for (int i = 0; i < 5; ++i) {
        // Each score is a flag from 771 to 775, times 1000, integer-divided by its own divisor.
        score[i] = cs.state->Flag(771 + i) * 1000 / kDiv[i];
        num[i] = i + 1;
    }
    // Five passes of adjacent swaps sort descending. Only a strictly smaller left score moves, so
    // ties keep the lower number first. With all five flags 0 the order stays 1..5, and F0=1,
    // F1=2.
    for (int pass = 0; pass < 5; ++pass) {
        for (int j = 0; j < 4; ++j) {
            if (score[j] < score[j + 1]) {
                std::swap(score[j], score[j + 1]);
                std::swap(num[j], num[j + 1]);
            }
        }
    }
    cs.state->SetFlag(0, static_cast<uint8_t>(num[0]));
    cs.state->SetFlag(1, static_cast<uint8_t>(num[1]));
    return true;
}

}  // namespace lumeno::detail
