#include "engine/script/interpreter.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/resources/archive.h"
#include "engine/resources/game_file.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"

namespace lumeno {

ScriptHooks& Hooks() {
    static ScriptHooks hooks;
    return hooks;
}

NameList& DefinedWords() {
    static NameList list;
    return list;
}

NameList& CgRegistry() {
    static NameList list;
    return list;
}

namespace {
uint32_t g_random = 0;
}

void SeedRandom(uint32_t seed) {
    g_random = seed;
    NextRandom();
}

int NextRandom() {
    g_random = g_random * 22695477u + 1u;
    return static_cast<int>((g_random >> 16) & 0x7FFF);
}

const char* Msg(const char* utf8) { return platform::Sj(utf8); }

}  // namespace lumeno

using lumeno::Msg;

Interpreter::Interpreter() = default;
Interpreter::~Interpreter() = default;

// ---------------------------------------------------------------------------------------------
// Reports

int Interpreter::ReportError(const char* message, const char* detail, const char* name, int32_t number,
                         const char* text) {
    char lineField[320];
    std::snprintf(lineField, sizeof lineField, "%s (%d)", name ? name : "", number);
    std::string memo = Msg("スクリプトエラー");
    memo += "\n";
    memo += message ? message : "";
    memo += " ";
    memo += detail ? detail : "";
    memo += "\n";
    memo += text ? text : "";
    auto& hooks = lumeno::Hooks();
    if (hooks.errorDialog) {
        hooks.errorDialog(lineField, memo);
    } else if (lumeno::platform::Headless()) {
        lumeno::platform::LogReport(Msg("デバッグ"), std::string(lineField) + "\n" + memo);
    } else {
        lumeno::platform::MessageBox(std::string(lineField) + "\n" + memo, Msg("デバッグ"));
    }
    return 0;
}

int Interpreter::ReportHere(const char* message, const char* detail) {
    return ReportError(message, detail, state ? state->ScriptName() : "", line, lineText);
}

bool Interpreter::ReportBadParameter(const char* detail) {
    ReportHere(Msg("パラメータが不正"), detail);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Readers

uint8_t Interpreter::SkipLineBreaks() {
    if (text_.empty()) return 0;
    while (pos < size) {
        uint8_t c = text_[pos];
        if (c == '\r') {
            ++pos;
        } else if (c == '\n') {
            ++pos;
            ++line;
            column = 0;
        } else {
            return c;
        }
    }
    return 0;
}

bool Interpreter::PeekTokenImpl(char* buf, int n, bool report, bool* tooLong) {
    if (tooLong) *tooLong = false;
    if (n <= 0) return false;
    buf[0] = 0;
    if (text_.empty()) return false;
    for (;;) {
        SkipLineBreaks();
        if (pos < size && (text_[pos] == ' ' || text_[pos] == '\t')) {
            ++pos;
            continue;
        }
        break;
    }
    bool quoted = false;
    if (pos < size && text_[pos] == '"') {
        quoted = true;
        ++pos;
    }
    int count = 0;
    while (count < n && pos + count < size) {
        uint8_t c = text_[pos + count];
        if (quoted) {
            if (c == '"') break;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == 0) {
            break;
        }
        buf[count++] = static_cast<char>(c);
    }
    if (count == n) {
        if (tooLong) *tooLong = true;
        if (report) ReportHere(Msg("トークンが長すぎる"));
        count = n - 1;
    }
    buf[count] = 0;
    if (quoted) ++pos;
    return quoted;
}

void Interpreter::PeekToken(char* buf, int n) { PeekTokenImpl(buf, n, true, nullptr); }

void Interpreter::ReadLineText() {
    int count = 0;
    if (!text_.empty()) {
        while (pos + count < size) {
            uint8_t c = text_[pos + count];
            if (c == '\r' || c == '\n') break;
            if (count == kLineSize - 1) {
                lineText[count] = 0;
                ReportHere(Msg("１行が１０２４文字を超えている"));
                break;
            }
            lineText[count] = static_cast<char>(c);
            ++count;
        }
    }
    lineText[count] = 0;
    column = count;
}

void Interpreter::SkipCommandWord() { pos += static_cast<int32_t>(std::strlen(token)); }

std::string Interpreter::ReadParam(int capacity) {
    std::string buf(capacity, '\0');
    PeekToken(buf.data(), capacity);
    buf.resize(std::strlen(buf.c_str()));
    pos += static_cast<int32_t>(buf.size());
    return buf;
}

int32_t Interpreter::ReadNumber() { return Evaluate(ReadParam().c_str()); }

bool Interpreter::SubstituteWord(std::string* word) {
    if (word->empty() || !IsScriptLeadByte(static_cast<uint8_t>((*word)[0]))) return false;
    const std::string* value = lumeno::DefinedWords().Find(*word, true);
    if (!value) return false;
    *word = *value;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {

Archive* ArchiveFor(const char* path) {
    size_t n = std::strlen(path);
    if (n < 4) return nullptr;
    char ext[5];
    for (int i = 0; i < 4; ++i) {
        char c = path[n - 4 + i];
        ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    ext[4] = 0;
    auto& e = lumeno::Engine();
    if (!std::strcmp(ext, ".scr")) return e.scrArc;
    if (!std::strcmp(ext, ".wav")) return e.wavArc;
    if (!std::strcmp(ext, ".bmp") || !std::strcmp(ext, ".psd")) return e.cgArc;
    return nullptr;
}

}  // namespace

bool Interpreter::IsGameScriptName(const std::string& name) {
    if (name.empty() || name.size() > 250) return false;
    bool separated = false;
    size_t partStart = 0;
    auto badPart = [&](size_t end) {
        std::string_view part(name.data() + partStart, end - partStart);
        return part.empty() || part == "." || part == "..";
    };
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(name[i]);
        if (IsScriptLeadByte(c) && i + 1 < name.size()) {
            ++i;  // a Shift-JIS trail byte may be 0x5C and is not a separator
            continue;
        }
        if (c == ':' || c < 0x20) return false;
        if (c == '/' || c == '\\') {
            if (badPart(i)) return false;
            separated = true;
            partStart = i + 1;
        }
    }
    if (badPart(name.size())) return false;
    if (!separated) return true;
    // A folder part only when the archive holds the script under exactly that name.
    Archive* arc = lumeno::Engine().scrArc;
    const std::string entry = "scr\\" + name + ".scr";
    return arc && arc->IsOpen() && arc->Contains(entry.c_str());
}

bool Interpreter::FileExists(const char* path, bool quiet) {
    if (lumeno::GameFileExists(path, ArchiveFor(path))) return true;
    if (!quiet) {
        ReportHere(Msg("ファイルが存在しない"), path);
        lumeno::setAutoMode(false);
        lumeno::setSkipMode(false);
    }
    return false;
}

namespace {

// Why a script's bytes are not what the reader expects, in words an author can act on ("" when they
// look right). A script saved by an ordinary editor misses the marker byte, is UTF-8 or has LF line
// ends; read as it is, each of these turns into a long run of unrelated reports.
std::string FormatProblem(const uint8_t* t, int32_t size) {
    std::string why;
    auto add = [&](const char* text) {
        if (!why.empty()) why += " / ";
        why += text;
    };
    // The marker byte: the reader skips byte 0, so a script written without it starts with its
    // first word or comment there.
    uint8_t c0 = t[0];
    bool utf8Bom = size >= 3 && c0 == 0xEF && t[1] == 0xBB && t[2] == 0xBF;
    if (c0 != 'N' && c0 != 'X' && !utf8Bom) {
        int32_t e = 0;
        while (e < size && e < 64 && t[e] > ' ') ++e;
        std::string first(reinterpret_cast<const char*>(t), static_cast<size_t>(e));
        // (";" alone on the first line is a marker some tools write; a comment has text after it)
        bool comment = c0 == ';' && size > 1 && t[1] != '\r' && t[1] != '\n';
        if (comment || c0 == '@' || c0 == '[' || c0 == '$' || lumeno::IsCommandWord(first) ||
            Interpreter::IsScriptLeadByte(c0))
            add("先頭のマーカー文字 (N) がない (marker byte missing)");
    }
    // UTF-8: every byte from 0x80 on belongs to a well-formed UTF-8 sequence and there is at least
    // one (Shift-JIS text is practically never well-formed UTF-8).
    bool multi = false, utf8 = true;
    for (int32_t i = 0; i < size && utf8;) {
        uint8_t c = t[i];
        int n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n == 0 || i + n > size) {
            utf8 = false;
            break;
        }
        for (int k = 1; k < n; ++k)
            if ((t[i + k] & 0xC0) != 0x80) utf8 = false;
        multi |= n > 1;
        i += n;
    }
    if (lumeno::platform::Utf8Game()) {
        if (!utf8) add("UTF-8 として正しくないバイトがある (not valid UTF-8; the game says Encoding = UTF-8)");
        if (utf8Bom) add("先頭に BOM がある (byte order mark; save without it)");
    } else if ((utf8 && multi) || utf8Bom) {
        add("文字コードが UTF-8 になっている (not Shift-JIS?)");
    }
    // Line ends: more bare line feeds than CR LF pairs (a single stray one is left to the reader).
    int32_t bare = 0, crlf = 0;
    for (int32_t i = 1; i < size; ++i)
        if (t[i] == '\n') (t[i - 1] == '\r' ? crlf : bare)++;
    if (bare >= 2 && bare > crlf) add("改行が LF だけになっている (LF line ends; CR LF expected)");
    return why;
}

}  // namespace

bool Interpreter::Load(const char* path, lumeno::GameState* record, uint8_t tracked) {
    text_ = {};
    size = 0;
    pos = 1;
    line = 1;
    column = 0;
    lineText[0] = 0;
    token[0] = 0;
    labels_.clear();
    labelsValid_ = false;
    auto& hooks = lumeno::Hooks();
    if (hooks.onScriptReset) hooks.onScriptReset(*this);

    auto& rt = lumeno::Runtime();
    if (rt.debugLineTarget != 0) rt.debugLineTarget = 1;
    TrackedScript = tracked;
    state = record;

    std::vector<uint8_t> data;
    lumeno::GameFileRead r = lumeno::ReadGameFile(path, lumeno::Engine().scrArc, &data, INT32_MAX);
    if (r.source == lumeno::GameFileSource::None) {
        ReportError(Msg("オープンできません"), "", "SCRIPT", 621, path);
        return false;
    }
    const int64_t want = r.tooLarge ? 0 : static_cast<int32_t>(r.size);
    if (want <= 0) {
        ReportError(Msg("サイズがおかしい"), "", "SCRIPT", 628, path);
        return false;
    }
    // The text is read once and used in place; 16 zero bytes after it let the readers look ahead.
    bool room = !r.outOfMemory;
    if (room) {
        try {
            data.resize(static_cast<size_t>(want) + 16, 0);
        } catch (const std::bad_alloc&) {
            room = false;
        }
    }
    if (!room) {
        ReportError(Msg("メモリが足りません"), "", "SCRIPT", 635, path);
        return false;
    }
    if (!r.complete) {
        ReportError(Msg("読み取りサイズがおかしい"), "", "SCRIPT", 642, path);
        return false;
    }
    size = static_cast<int32_t>(want);
    if (data[0] == 'X') {
        std::vector<uint8_t> key = lumeno::ArchiveKey();
        if (!key.empty()) lumeno::XorScramble(data.data() + 1, static_cast<size_t>(size - 1), key, 0);
        data[0] = 'N';
    }
    // One report naming the likely cause instead of the cascade such a text would give when run.
    if (std::string why = FormatProblem(data.data(), size); !why.empty()) {
        ReportError(Msg("スクリプトの形式が正しくない"), lumeno::platform::ToCp932(why).c_str(), "SCRIPT", 649, path);
        return false;
    }
    text_ = std::move(data);
    std::snprintf(ReadScriptName, sizeof ReadScriptName, "%s", path);
    if (!state || state->Flag(lumeno::state::kFlagReadTrackingOff) == 0) PrescanVoiceUnits();
    BuildLabelIndex();
    return true;
}

// One unit per vo / vox and 1 + N per "vo_sel N", in text order; comments are skipped, message text
// is not. The positions are those the voice commands look up when they run.
void Interpreter::PrescanVoiceUnits() {
    ReadRecord& rl = lumeno::ReadList();
    rl.resetUnits(ReadScriptName);
    const uint8_t* t = text_.data();
    auto blankBefore = [&](int32_t p) {
        uint8_t b = t[p - 1];
        return b == ' ' || b == '\t' || b == '\r' || b == '\n';
    };
    int64_t u = 0;
    int32_t p = 1;
    while (p < size) {
        uint8_t c = t[p];
        if (IsScriptLeadByte(c)) {
            p += 2;
        } else if (c == ';') {
            while (p < size && t[p] != '\n') ++p;
        } else if (!std::memcmp(t + p, "vo_sel", 6) && (t[p + 6] == ' ' || t[p + 6] == '\t')) {
            if (!blankBefore(p)) {
                ++p;
                continue;
            }
            if (u < ReadRecord::kMaxUnits) rl.registerUnit(ReadScriptName, static_cast<int>(u), p);
            ++u;
            p += 7;
            int64_t n = 0;
            for (int32_t q = p; q < size + 16 && t[q] >= '0' && t[q] <= '9'; ++q) {
                n = n * 10 + (t[q] - '0');
                if (n > 1000000000) n = 1000000000;
            }
            for (int64_t k = 0; k < n; ++k) {
                if (u + k >= ReadRecord::kMaxUnits) break;
                rl.registerUnit(ReadScriptName, static_cast<int>(u + k), p);
            }
            u += n;
            p += 1;
        } else if (!std::memcmp(t + p, "vo", 2) &&
                   (t[p + 2] == ' ' || t[p + 2] == '\t' ||
                    (t[p + 2] == 'x' && (t[p + 3] == ' ' || t[p + 3] == '\t')))) {
            if (!blankBefore(p)) {
                ++p;
                continue;
            }
            if (u < ReadRecord::kMaxUnits) rl.registerUnit(ReadScriptName, static_cast<int>(u), p);
            ++u;
            p += 3;
        } else {
            ++p;
        }
    }
}

// The same word scan `goto` makes, done once: the first "@label" word of each label in scan order.
// A word too long for the scan makes the scan report, so such scripts keep the live scan.
void Interpreter::BuildLabelIndex() {
    labels_.clear();
    labelsValid_ = false;
    int32_t savePos = pos, saveLine = line, saveColumn = column;
    pos = 1;
    line = 1;
    static thread_local char word[kLineSize];
    bool ok = true;
    for (;;) {
        bool tooLong = false;
        bool quoted = PeekTokenImpl(word, kLineSize, false, &tooLong);
        if (tooLong) {
            ok = false;
            break;
        }
        size_t len = std::strlen(word);
        if (len == 0 && !quoted) break;
        pos += static_cast<int32_t>(len);
        if (word[0] == '@') labels_.try_emplace(std::string(word + 1), LabelTarget{pos, line});
    }
    pos = savePos;
    line = saveLine;
    column = saveColumn;
    labelsValid_ = ok;
    if (!ok) labels_.clear();
}
