/*
 * Fills the CG, recollection, music and voice tables from configuration lines into one shared
 * ContentTables, and derives counts and percentages from them. LoadContentTables clears the
 * tables, then passes every line to Loader::Row. Row matches a key prefix plus a decimal row
 * number, rejects rows that are out of range or repeated, and parses the value's words for that
 * table kind. A rejected line leaves its row empty and adds an error holding the line number, a
 * CP932 message and the line text. LoadAndReportContentTables hands those errors to the
 * interpreter's error report.
 */
#include "engine/flow/extras_tables.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "engine/common/gameconfig.h"
#include "engine/records/state_record.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"

namespace lumeno::flow {

namespace {

// Splits on any whitespace: "a  b" gives {"a", "b"}, and an empty value gives no words.
std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// A whole decimal number, optionally negative; false when malformed or out of the int range.
bool ParseInt(const std::string& w, int* out) {
    if (w.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    // Trailing characters fail ("12x"), and so does anything beyond ±1000000.
    if (*end != '\0' || v < -1000000 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

// "F1101" or "1101".
bool ParseFlag(const std::string& w, int* out) {
    // "F12" and "12" both give 12. "F" alone, or "F-3", fails.
    std::string digits = !w.empty() && w[0] == 'F' ? w.substr(1) : w;
    return !digits.empty() && digits[0] != '-' && ParseInt(digits, out);
}

enum class Table { Cg, Recollection, Music, Voice };

struct Kind {
    const char* prefix;  // lower case, as the configuration stores keys
    Table table;
    int rows;
};
constexpr Kind kKinds[] = {
    {"cgcell", Table::Cg, kCgCells},
    {"recollection", Table::Recollection, kRecollections},
    {"music", Table::Music, kMusicTracks},
    {"voiceroom", Table::Voice, kVoiceButtons},
};

class Loader {
public:
    explicit Loader(std::vector<TableError>* errors) : errors_(errors) {}

    // The first matching prefix decides the line. A key with that prefix but a non-digit tail is
    // dropped without an error, and keys with no matching prefix are ignored.
    void Row(const GameConfig::Line& l) {
        for (const Kind& k : kKinds) {
            std::string_view key = l.key;
            if (key.substr(0, std::strlen(k.prefix)) != k.prefix) continue;
            std::string number(key.substr(std::strlen(k.prefix)));
            if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return;
            line_ = &l;
            // More than 6 digits is forced to an overflow error without calling atoi, so
            // "cgcell0000001" is rejected even though its value is 1.
            int row = number.size() > 6 ? k.rows : std::atoi(number.c_str());
            if (row >= k.rows) return Fail("行が多すぎる", number);
            // The row is marked as seen before its value is parsed, so a repeat is refused even
            // when the first try failed.
            if (!seen_[int(k.table)].insert(row).second) return Fail("キーが重複している", number);
            std::vector<std::string> w = Words(l.value);
            switch (k.table) {
                case Table::Cg: return Cg(row, w);
                case Table::Recollection: return Recollect(row, w);
                case Table::Music: return Music(row, w);
                case Table::Voice: return Voice(row, w);
            }
        }
    }

private:
    void Fail(const char* utf8, const std::string& detail) {
        errors_->push_back(
            {line_->number, Msg(utf8) + (" " + platform::ToCp932(detail)), line_->key + " = " + line_->value});
    }
    // Names are CP932 in the engine; the file is UTF-8.
    bool Name(const std::string& w, std::string* out) {
        *out = platform::ToCp932(w);
        // The limit is on the CP932 byte length, after conversion.
        if (out->size() <= size_t(kNameBytes)) return true;
        Fail("名前が長すぎる", w);
        return false;
    }
    bool Flag(const std::string& w, int* flag) {
        if (!ParseFlag(w, flag)) {
            Fail("数値が不正", w);
            return false;
        }
        if (*flag < 0 || *flag >= state::kFlagCount) {
            Fail("フラグ番号が範囲外", w);
            return false;
        }
        return true;
    }
    bool Number(const std::string& w, int* v) {
        if (ParseInt(w, v)) return true;
        Fail("数値が不正", w);
        return false;
    }

    // name flag name flag ...
    void Cg(int row, const std::vector<std::string>& w) {
        // Words must come in pairs: 3 words fail with "3".
        if (w.empty() || w.size() % 2 != 0) return Fail("項目が足りない", std::to_string(w.size()));
        if (w.size() / 2 > size_t(kCgVariants)) return Fail("行が多すぎる", std::to_string(w.size() / 2));
        CgCell cell;
        for (size_t i = 0; i < w.size(); i += 2) {
            CgVariant v;
            // One bad pair drops the whole cell, and its row stays empty.
            if (!Name(w[i], &v.name) || !Flag(w[i + 1], &v.flag)) return;
            cell.variants.push_back(v);
        }
        Content().cg[size_t(row)] = std::move(cell);
    }
    // flag script value, or "-" for a gap
    void Recollect(int row, const std::vector<std::string>& w) {
        Recollection r;
        r.present = true;
        // A gap is present, so it does not end the page; the pages and the percentage just skip
        // it.
        if (w.size() == 1 && w[0] == "-") {
            r.gap = true;
        } else {
            // Words after the third are ignored.
            if (w.size() < 3) return Fail("項目が足りない", std::to_string(w.size()));
            if (!Flag(w[0], &r.flag) || !Name(w[1], &r.script) || !Number(w[2], &r.value)) return;
        }
        Content().recollections[size_t(row)] = r;
    }
    // flag track
    void Music(int row, const std::vector<std::string>& w) {
        if (w.size() < 2) return Fail("項目が足りない", std::to_string(w.size()));
        MusicTrack t;
        if (!Flag(w[0], &t.flag) || !Name(w[1], &t.name)) return;
        // present is set only after parsing succeeds. A bad row stays absent, and since the pages
        // stop at the first absent row, the rows after it are not shown.
        t.present = true;
        Content().music[size_t(row)] = t;
    }
    // x y flag path
    void Voice(int row, const std::vector<std::string>& w) {
        if (w.size() < 4) return Fail("項目が足りない", std::to_string(w.size()));
        VoiceButton b;
        if (!Number(w[0], &b.x) || !Number(w[1], &b.y) || !Flag(w[2], &b.flag) || !Name(w[3], &b.path)) return;
        b.present = true;
        Content().voices[size_t(row)] = b;
    }

    std::vector<TableError>* errors_;
    const GameConfig::Line* line_ = nullptr;
    // One set of used row numbers per table, indexed by Table.
    std::set<int> seen_[4];
};

}  // namespace

// A function-local static: one instance shared by the loader and every page.
ContentTables& Content() {
    static ContentTables t;
    return t;
}

std::vector<TableError> LoadContentTables(const GameConfig& cfg) {
    // Reset first, so a reload drops rows that are no longer configured.
    Content() = ContentTables();
    std::vector<TableError> errors;
    Loader loader(&errors);
    for (const GameConfig::Line& l : cfg.Lines()) loader.Row(l);
    return errors;
}

void LoadAndReportContentTables(Interpreter& cs, const GameConfig& cfg) {
    for (const TableError& e : LoadContentTables(cfg)) {
        std::string row = platform::ToCp932(e.row);
        cs.ReportError(e.message.c_str(), "", kGameConfigFile, e.line, row.c_str());
    }
}

int VariantCount(const CgCell& cell) { return static_cast<int>(cell.variants.size()); }

int SeenVariantCount(const CgCell& cell, const GameState& s) {
    int n = 0;
    for (const CgVariant& v : cell.variants) n += s.Flag(v.flag) != 0;
    return n;
}

// Stops at the first empty cell and skips variants named "" or "NULL", unlike SeenVariantCount.
// The result is floored: 2 seen of 3 gives 66, and no variants gives 0.
int CgPercentage(const GameState& s) {
    int total = 0, seen = 0;
    for (const CgCell& cell : Content().cg) {
        if (cell.variants.empty()) break;
        for (const CgVariant& v : cell.variants) {
            if (v.name.empty() || v.name == "NULL") continue;
            ++total;
            seen += s.Flag(v.flag) != 0;
        }
    }
    return total == 0 ? 0 : seen * 100 / total;
}

// Gaps count neither toward the total nor toward the seen count; the first absent row ends the
// count.
int RecollectionPercentage(const GameState& s) {
    int total = 0, seen = 0;
    for (const Recollection& r : Content().recollections) {
        if (!r.present) break;
        if (r.gap) continue;
        ++total;
        seen += s.Flag(r.flag) != 0;
    }
    return total == 0 ? 0 : seen * 100 / total;
}

}  // namespace lumeno::flow
