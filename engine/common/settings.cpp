/*
 * Keeps the user settings in one SettingsStore and maps it to and from INI text through a table of
 * fields (section, key, kind, pointer into the store, range). LoadSettingsText resets the store to
 * its defaults, keeps its charaCount, and takes each key that is present, parses and fits its
 * range. SettingsText merges the store into the existing file text, so unknown keys, comments and
 * the layout survive. Both walk Fields, so a key added there is read, written (unless marked
 * unwritten) and found by FindSetting. The charaCount set before loading decides how many
 * CharaVoice/CharaVolume pairs take part, and saving asks the registered windowed-state source for
 * the Display Window value.
 */
#include "engine/common/settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/files.h"

namespace lumeno {

namespace {

constexpr size_t kMaxString = 2047;  // the profile reader's buffer holds 2047 characters and a zero

enum class Kind { Int, Bool, Str };

struct Field {
    const char* section;
    const char* key;  // null: a CharaVoice/CharaVolume index key, see `index`
    Kind kind;
    void* ptr;
    // Only Int fields are tested against the range on load; FindSetting hands lo and hi out for
    // every kind.
    int lo = INT_MIN, hi = INT_MAX;  // the key's documented range; outside it the default holds
    // False for keys that are read but never written back; a line of such a key in an existing
    // file keeps its old text.
    bool written = true;
    // The pair number, used as the key name when key is null.
    int index = -1;
};

// Every key in the order of the table; the order is the order of writing.
std::vector<Field> Fields(SettingsStore& s) {
    std::vector<Field> f;
    auto I = [&](const char* sec, const char* key, int* p, int lo = INT_MIN, int hi = INT_MAX) {
        f.push_back({sec, key, Kind::Int, p, lo, hi});
    };
    auto B = [&](const char* sec, const char* key, bool* p) { f.push_back({sec, key, Kind::Bool, p}); };
    auto S = [&](const char* sec, const char* key, std::string* p) { f.push_back({sec, key, Kind::Str, p}); };

    I("Display", "Page", &s.Display.Page);
    B("Display", "Window", &s.Display.Window);
    I("Display", "Time", &s.Display.Time, 0, 2);
    B("Display", "Date", &s.Display.Date);
    I("Display", "TimeTop", &s.Display.TimeTop, 0, 3);
    I("Display", "DrawWait", &s.Display.DrawWait, 0, 4);
    B("Display", "VoicePan", &s.Display.VoicePan);
    I("Display", "Refresh", &s.Display.Refresh, -1, INT_MAX);
    I("Display", "FullType", &s.Display.FullType, 0, 2);
    S("Font", "Name", &s.Font.Name);
    I("Font", "Style", &s.Font.Style, 0, 3);
    I("Font", "Rim", &s.Font.Rim, 0, 2);
    // The dialogs store 16 x the bar's position and the option screen 255 - its slider: 0-255.
    I("Message", "Speed", &s.Message.Speed, 0, 255);
    B("Message", "Readed", &s.Message.ReadDim);
    I("Message", "ReadedLumi", &s.Message.ReadDimLumi, 0, 255);
    I("Message", "ReadedLumi2", &s.Message.ReadDimLumi2, 0, 255);
    I("Message", "MojiType", &s.Message.MojiType);
    I("Message", "RetPosi", &s.Message.RetPosi, 0, 1);
    B("Skip2", "Cancel", &s.Skip2.Cancel);
    B("Skip2", "Unread", &s.Skip2.Unread);
    I("Skip2", "Wait", &s.Skip2.Wait, 0, 255);
    I("Skip", "WaitPre", &s.Skip.WaitPre, 0, 5);
    I("Skip", "Wait", &s.Skip.Wait, 0, 255);
    B("Skip", "Voice", &s.Skip.Voice);
    B("Skip", "Effect", &s.Skip.Effect);
    B("Skip", "Cancel", &s.Skip.Cancel);
    B("Skip", "Unread", &s.Skip.Unread);
    B("Select", "Unread", &s.Select.Unread);
    B("Select", "Selected", &s.Select.Selected);
    B("Select", "JumpYesNo", &s.Select.JumpYesNo);
    I("Window", "Red", &s.Window.Red, 0, 255);
    I("Window", "Green", &s.Window.Green, 0, 255);
    I("Window", "Blue", &s.Window.Blue, 0, 255);
    I("Window", "Alpha", &s.Window.Alpha, 0, 255);
    B("Window", "Guide", &s.Window.Guide);
    I("Window", "Drag", &s.Window.Drag, 0, 2);
    B("Window", "Window", &s.Window.Window);
    B("Window", "Board", &s.Window.Board);
    B("Window", "Icon", &s.Window.Icon);
    B("Window", "Black", &s.Window.Black);
    I("Volume", "Bgm", &s.Volume.Bgm, 0, 255);
    I("Volume", "Se", &s.Volume.Se, 0, 255);
    I("Volume", "Se2", &s.Volume.Se2, 0, 255);
    I("Volume", "Voice", &s.Volume.Voice, 0, 255);
    I("Volume", "Pan", &s.Volume.Pan, -32767, 32767);  // a pan in pixels, a 16-bit record value
    I("Volume", "SeX", &s.Volume.SeX, 0, 255);
    B("Volume", "BgmOn", &s.Volume.BgmOn);
    B("Volume", "SeOn", &s.Volume.SeOn);
    B("Volume", "Se2On", &s.Volume.Se2On);
    B("Volume", "VoOn", &s.Volume.VoOn);
    B("Volume", "SeXOn", &s.Volume.SeXOn);
    B("Volume", "SexOff", &s.Volume.SexOff);
    S("User", "Name", &s.User.Name);
    S("User", "Family", &s.User.Family);
    B("Save", "OverWriteCheck", &s.Save.OverWriteCheck);
    B("Save", "Recall", &s.Save.Recall);
    B("Save", "SamWin", &s.Save.SamWin);
    B("Save", "SamSaveBig", &s.Save.SamSaveBig);
    B("Save", "LoadNew", &s.Save.LoadNew);
    B("Save", "SaveNew", &s.Save.SaveNew);
    I("Effect", "Speed", &s.Effect.Speed, -11, 0);  // after the conversion of older values
    B("Effect", "ClickCancel", &s.Effect.ClickCancel);
    B("Effect", "WaitCancel", &s.Effect.WaitCancel);
    B("Voice", "Next", &s.Voice.Next);
    I("Voice", "Rate", &s.Voice.Rate);
    B("Voice", "Guide", &s.Voice.Guide);
    I("Voice", "GuideNo", &s.Voice.GuideNo);
    B("Voice", "AutoClick", &s.Voice.AutoClick);
    B("Bgm", "AllBgm", &s.Bgm.AllBgm);
    B("Bgm", "BgmDown", &s.Bgm.BgmDown);
    I("Bgm", "BgmDownRate", &s.Bgm.BgmDownRate, 0, 10);
    I("Key", "Repeat", &s.Key.Repeat);
    B("Key", "Context", &s.Key.Context);
    I("Log", "Lumi", &s.Log.Lumi, 0, 255);
    B("Log", "Exit", &s.Log.Exit);
    B("Log", "Cg", &s.Log.Cg);
    B("Log", "Bgm", &s.Log.Bgm);
    B("Log", "Voice", &s.Log.Voice);
    I("Log", "Icon", &s.Log.Icon, 0, 1);
    I("Log", "Wheel", &s.Log.Wheel, 0, 1);
    B("Log", "Old", &s.Log.Old);
    I("Movie", "Play", &s.Movie.Play, 0, 2);
    B("System", "NoActive", &s.System.NoActive);
    S("System", "Sound", &s.System.Sound);
    I("Koukando", "Alpha", &s.Affection.Alpha, 0, 255);
    // This marks the entry just pushed, Koukando Alpha, as read-only for the file.
    f.back().written = false;
    I("Mouse", "Type", &s.Mouse.Type);
    S("Mouse", "Name", &s.Mouse.Name);
    I("Key", "Space", &s.Key.Space, 0, 1);
    I("Key", "Enter", &s.Key.Enter, 0, 1);
    I("Key", "Esc", &s.Key.Esc, 0, 1);
    I("Wheel", "UoDown", &s.Wheel.UoDown, 0, 1);
    I("Wheel", "ShiftUoDown", &s.Wheel.ShiftUoDown, 0, 1);
    // One pair per entry of the voice-group table, in table order.
    int pairs = std::clamp(s.charaCount, 0, kCharaSettingCount);
    // The pair count comes from the store: charaCount 3 adds CharaVoice 0..2 and CharaVolume 0..2,
    // and a negative count adds none.
    for (int i = 0; i < pairs; ++i) {
        f.push_back({"CharaVoice", nullptr, Kind::Bool, &s.CharaVoice[i], INT_MIN, INT_MAX, true, i});
        // Volumes share the 0-255 range of the other volume keys.
        f.push_back({"CharaVolume", nullptr, Kind::Int, &s.CharaVolume[i], 0, 255, true, i});
    }
    I("Novel", "NovelRate", &s.Novel.NovelRate, 0, 255);
    I("Novel", "NovelSpd", &s.Novel.NovelSpd, 0, 16);
    B("Novel", "NovelDisp", &s.Novel.NovelDisp);
    B("Novel", "NovelMoji", &s.Novel.NovelMoji);
    B("Novel", "NovelPage", &s.Novel.NovelPage);
    B("Niji", "Rain1", &s.Niji.Rain1);
    f.back().written = false;
    B("Niji", "Rain2", &s.Niji.Rain2);
    f.back().written = false;
    S("Editor", "Path", &s.Editor.Path);
    S("Editor", "Scr Path", &s.Editor.ScrPath);
    S("Editor", "Jump Option", &s.Editor.JumpOption);
    B("Pad", "On", &s.Pad.On);
    S("Pad", "A", &s.Pad.A);
    S("Pad", "B", &s.Pad.B);
    S("Pad", "X", &s.Pad.X);
    S("Pad", "Y", &s.Pad.Y);
    S("Pad", "LeftShoulder", &s.Pad.LeftShoulder);
    S("Pad", "RightShoulder", &s.Pad.RightShoulder);
    S("Pad", "RightTrigger", &s.Pad.RightTrigger);
    S("Pad", "LeftTrigger", &s.Pad.LeftTrigger);
    S("Pad", "Start", &s.Pad.Start);
    S("Pad", "Back", &s.Pad.Back);
    return f;
}

// Only ASCII letters fold, so Shift-JIS bytes in section or key names compare exactly.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Section and key matching ignores case this way; FindSetting instead compares exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// An INI file as lines grouped by section, as the profile functions see it. Lines are kept as they
// are so that saving changes only the keys it writes.
class IniDoc {
public:
    explicit IniDoc(std::string_view text) {
        // The headerless first section is never found by Get or Set, because FindSection needs a
        // header, but Text writes its lines back.
        sections_.push_back({});  // lines before the first section header
        size_t i = 0;
        // A UTF-8 byte-order mark from an editor would hide the first section.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
        // A final newline adds no empty line. A file without one gains a CRLF on output, since
        // Text ends every line.
        while (i < text.size()) {
            size_t j = text.find('\n', i);
            if (j == std::string_view::npos) j = text.size();
            std::string_view line = text.substr(i, j - i);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // A zero byte ends the line as the profile reader sees it.
            if (size_t z = line.find('\0'); z != std::string_view::npos) line = line.substr(0, z);
            AddLine(line);
            i = j + 1;
        }
    }

    // The value of the first matching key in the first matching section.
    bool Get(std::string_view section, std::string_view key, std::string* value) const {
        const Section* sec = FindSection(section);
        if (!sec) return false;
        for (const Line& l : sec->lines) {
            if (l.hasKey && EqualNoCase(l.key, key)) {
                *value = l.value;
                return true;
            }
        }
        return false;
    }

    void Set(std::string_view section, std::string_view key, std::string_view value) {
        // The key keeps the caller's spelling, and any spacing, quotes or trailing text on the old
        // line are replaced.
        std::string text = std::string(key) + "=" + std::string(value);
        // A missing section is appended at the end of the file with its header.
        Section* sec = FindSection(section);
        if (!sec) {
            sections_.push_back({});
            sec = &sections_.back();
            sec->name = std::string(section);
            sec->header = "[" + std::string(section) + "]";
            sec->hasHeader = true;
        }
        // Only the first matching line changes; later duplicates of the key keep their old text.
        for (Line& l : sec->lines) {
            if (l.hasKey && EqualNoCase(l.key, key)) {
                l.raw = text;
                l.value = std::string(value);
                return;
            }
        }
        // New keys go after the section's last non-blank line.
        size_t at = sec->lines.size();
        while (at > 0 && Trim(sec->lines[at - 1].raw).empty()) --at;
        // For example, lines "a=1" then a blank run of two place the new key right after "a=1", so
        // the blank lines still separate it from the next header.
        Line l;
        l.raw = text;
        l.hasKey = true;
        l.key = std::string(key);
        l.value = std::string(value);
        sec->lines.insert(sec->lines.begin() + static_cast<long>(at), std::move(l));
    }

    // Every line is written with CRLF whatever the input used, and a blank run is expanded back to
    // its count.
    std::string Text() const {
        std::string out;
        for (const Section& s : sections_) {
            if (s.hasHeader) out += s.header + "\r\n";
            for (const Line& l : s.lines)
                for (uint32_t k = 0; k < l.count; ++k) out += l.raw + "\r\n";
        }
        return out;
    }

private:
    // raw is the line as read, without its line end, and is what Text writes; key and value are
    // the parsed pieces Get and Set match.
    struct Line {
        std::string raw;
        uint32_t count = 1;  // a run of empty lines is one Line: memory follows the bytes kept
        bool hasKey = false;
        std::string key, value;
    };
    // name is trimmed from inside the brackets for matching, while header keeps the raw line for
    // writing.
    struct Section {
        bool hasHeader = false;
        std::string header, name;
        std::vector<Line> lines;
    };

    void AddLine(std::string_view raw) {
        std::string_view t = Trim(raw);
        // A section header needs its closing bracket; "[Name" without one is an ordinary line.
        if (!t.empty() && t.front() == '[' && t.rfind(']') != std::string_view::npos) {
            Section s;
            s.hasHeader = true;
            s.header = std::string(raw);
            // The name runs from after '[' to the last ']': "[ Display ] ; x" gives "Display".
            s.name = std::string(Trim(t.substr(1, t.rfind(']') - 1)));
            sections_.push_back(std::move(s));
            return;
        }
        // Only a truly empty line joins the run; a line of spaces is its own Line, so its bytes
        // are written back.
        if (raw.empty() && !sections_.back().lines.empty() && sections_.back().lines.back().raw.empty()) {
            ++sections_.back().lines.back().count;
            return;
        }
        Line l;
        l.raw = std::string(raw);
        size_t eq = t.find('=');
        // A ';' line is a comment even with '=' in it; '#' is not a comment mark here. Lines
        // without a key are only carried through.
        if (eq != std::string_view::npos && t.front() != ';') {
            l.key = std::string(Trim(t.substr(0, eq)));
            std::string_view v = Trim(t.substr(eq + 1));
            // The profile reader drops one pair of surrounding quotes.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            l.value = std::string(v);
            // A line such as "=5" has an empty key and never matches.
            l.hasKey = !l.key.empty();
        }
        sections_.back().lines.push_back(std::move(l));
    }

    const Section* FindSection(std::string_view name) const {
        for (const Section& s : sections_)
            if (s.hasHeader && EqualNoCase(s.name, name)) return &s;
        return nullptr;
    }
    Section* FindSection(std::string_view name) {
        // The non-const lookup reuses the const one; the sections are owned by this object, so
        // dropping const is sound.
        return const_cast<Section*>(static_cast<const IniDoc*>(this)->FindSection(name));
    }

    std::vector<Section> sections_;
};

// Integer text as the settings reader takes it: optional sign, decimal, or hexadecimal after "$" or
// "0x"; nothing else on the line; within 32 bits.
bool ParseInt(std::string_view s, int* out) {
    if (s.empty()) return false;
    bool neg = false;
    if (s.front() == '-' || s.front() == '+') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // A bare sign or bare "$" is refused.
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        // The loop stops once the value can no longer fit: 0xFFFFFFFF for hex, and 2^31 for
        // decimal, which only a leading minus brings into range.
        if (v > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(INT32_MAX) + 1)) return false;
    }
    // "$FFFFFFFF" gives -1 and "$80000000" gives INT32_MIN.
    if (base == 16) v = static_cast<int32_t>(static_cast<uint32_t>(v));  // hex spells the bit pattern
    // The sign applies after that: "-$1" gives -1, and "-$FFFFFFFF" gives 1.
    if (neg) v = -v;
    // "2147483648" fails here, while "-2147483648" passes as INT32_MIN.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// Structurally valid CP932: single bytes 00-7F and A1-DF, lead bytes 81-9F and E0-FC with a trail
// byte 40-7E or 80-FC. Control characters other than tab are refused as well.
bool ValidCp932(std::string_view s) {
    // a UTF-8 game's texts (the hero's names) are UTF-8, under the same rule for control characters
    if (platform::Utf8Game()) {
        // In a UTF-8 game, a control byte other than tab makes the whole value invalid before the
        // UTF-8 check runs.
        for (char c : s)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return false;
        return platform::ValidUtf8Text(s);
    }
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\t') return false;
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            // A lead byte with nothing after it is refused.
            if (i + 1 >= s.size()) return false;
            auto t = static_cast<unsigned char>(s[++i]);
            // For example, "\x82\xA0" passes, but a lead byte followed by 0x7F or by a byte below
            // 0x40 is refused.
            if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Index keys are written as decimal numbers, so pair 3 is "3" in both CharaVoice and CharaVolume.
std::string KeyName(const Field& f) { return f.key ? std::string(f.key) : std::to_string(f.index); }

std::function<bool()>& WindowedSource() {
    // Empty until SetWindowedStateSource runs; SaveSettings then uses the store's own Display
    // Window value.
    static std::function<bool()> source;
    return source;
}

// A settings file is a few kilobytes; anything past this is not one (a link to a device, a runaway
// writer) and is not read at all.
constexpr int64_t kMaxSettingsBytes = 1 << 20;

std::string& LoadProblem() {
    // Holds the path of the last file refused for its size; LoadSettings clears it first, and
    // SaveSettings can set it without clearing.
    static std::string problem;
    return problem;
}

bool ReadFileText(const std::string& path, std::string* text) {
    platform::File f;
    // A file that cannot be opened gives false with no problem recorded, and text keeps what it
    // held.
    if (!f.Open(platform::MapPath(path), platform::FileMode::Read)) return false;
    const int64_t size = f.Size();
    if (size < 0 || size > kMaxSettingsBytes) {
        LoadProblem() = path;
        return false;
    }
    text->resize(size_t(size));
    // The text shrinks to the bytes actually read, so a short read gives shorter text rather than
    // trailing zeros.
    text->resize(f.Read(text->data(), text->size()));
    return true;
}

}  // namespace

SettingsStore::SettingsStore() {
    Font.Name = platform::Sj("ＭＳ ゴシック");
    System.Sound = platform::Sj("プライマリ サウンド ドライバ");
    // All kCharaSettingCount slots start with the voice on at full volume 255, not only the first
    // charaCount.
    for (int i = 0; i < kCharaSettingCount; ++i) {
        CharaVoice[i] = true;
        CharaVolume[i] = 255;
    }
}

SettingsStore& Settings() {
    // One store for the whole process; LoadSettings fills it and SaveSettings writes it.
    static SettingsStore store;
    return store;
}

std::string SettingsFileName(std::string_view programBaseName) { return std::string(programBaseName) + ".ini"; }

// Section and key must match exactly in case, and index keys are never found. No match leaves
// every pointer of the returned SettingRef as default-constructed, and a match points into s,
// which must outlive the reference.
SettingRef FindSetting(SettingsStore& s, std::string_view section, std::string_view key) {
    SettingRef ref;
    for (const Field& f : Fields(s)) {
        if (!f.key || section != f.section || key != f.key) continue;
        switch (f.kind) {
            case Kind::Int: ref.number = static_cast<int*>(f.ptr); break;
            case Kind::Bool: ref.flag = static_cast<bool*>(f.ptr); break;
            case Kind::Str: ref.text = static_cast<std::string*>(f.ptr); break;
        }
        ref.lo = f.lo, ref.hi = f.hi;
        break;
    }
    return ref;
}

// Positive values are an older format mapped onto the steps 0..-11 by the first threshold they
// reach: 100 gives 0, 20 gives -3 and 1 gives -11. Zero and negatives pass through unchanged.
int ConvertEffectSpeed(int value) {
    if (value <= 0) return value;
    static const struct {
        int from, index;
    } kSteps[] = {{65, 0}, {33, -1}, {25, -2}, {17, -3}, {13, -4}, {9, -5},
                  {7, -6}, {5, -7},  {4, -8},  {3, -9},  {2, -10}, {1, -11}};
    for (const auto& s : kSteps)
        if (value >= s.from) return s.index;
    return value;
}

bool LoadSettingsText(std::string_view text, SettingsStore* out) {
    // Resetting would also reset charaCount, which decides how many index pairs Fields reads, so
    // it is carried across the reset.
    int charaCount = out->charaCount;
    *out = SettingsStore();
    out->charaCount = charaCount;
    IniDoc doc(text);
    // The table is built after the reset so its pointers aim at the fresh *out.
    std::vector<Field> fields = Fields(*out);
    for (const Field& f : fields) {
        std::string raw;
        if (!doc.Get(f.section, KeyName(f), &raw)) continue;
        // Long values are cut to 2047 characters before parsing, as the profile reader would.
        if (raw.size() > kMaxString) raw.resize(kMaxString);
        switch (f.kind) {
            case Kind::Str:
                // Invalid text keeps the default for the whole value; it is never partly taken.
                if (ValidCp932(raw)) *static_cast<std::string*>(f.ptr) = raw;
                break;
            case Kind::Bool: {
                int v;
                // Any nonzero integer is true; text such as "yes" leaves the default.
                if (ParseInt(raw, &v)) *static_cast<bool*>(f.ptr) = v != 0;
                break;
            }
            case Kind::Int: {
                int v;
                if (!ParseInt(raw, &v)) break;
                // The conversion comes before the range check, so older positive values land
                // inside -11..0.
                if (f.ptr == &out->Effect.Speed) v = ConvertEffectSpeed(v);
                if (v >= f.lo && v <= f.hi) *static_cast<int*>(f.ptr) = v;
                break;
            }
        }
    }
    // The windowed flag is returned; it is the default when the file has no valid Display Window
    // line.
    return out->Display.Window;
}

std::string SettingsText(const SettingsStore& s, bool windowed, std::string_view existing) {
    // Only the copy gets the windowed value; the live store is untouched.
    SettingsStore copy = s;
    copy.Display.Window = windowed;
    IniDoc doc(existing);
    for (const Field& f : Fields(copy)) {
        // Unwritten keys keep whatever line the existing text has.
        if (!f.written) continue;
        std::string value;
        switch (f.kind) {
            case Kind::Str: {
                // A value with a line break would split into two lines of the file.
                const std::string& v = *static_cast<const std::string*>(f.ptr);
                // For example, "a\r\nb" is written as "a"; with no line break, find_first_of gives
                // npos and the 2047 limit applies.
                value = v.substr(0, std::min(v.find_first_of("\r\n"), kMaxString));
                break;
            }
            case Kind::Bool: value = *static_cast<const bool*>(f.ptr) ? "1" : "0"; break;
            case Kind::Int: value = std::to_string(*static_cast<const int*>(f.ptr)); break;
        }
        doc.Set(f.section, KeyName(f), value);
    }
    return doc.Text();
}

const std::string& SettingsLoadProblem() { return LoadProblem(); }

bool LoadSettings(const std::string& path) {
    std::string text;
    LoadProblem().clear();
    // The windowed flag of the loaded store is returned.
    ReadFileText(path, &text);  // a missing, unreadable or oversized file reads as empty: all defaults
    return LoadSettingsText(text, &Settings());
}

bool SaveSettings(const std::string& path) {
    SettingsStore& s = Settings();
    bool windowed = WindowedSource() ? WindowedSource()() : s.Display.Window;
    std::string existing;
    // The existing file is read so its comments and unknown keys survive. An oversized or
    // unreadable file reads as empty, so only table keys are written.
    ReadFileText(path, &existing);
    std::string text = SettingsText(s, windowed, existing);
    // Written beside the file and renamed over it, so a failed write keeps the old settings.
    return platform::ReplaceFile(platform::MapPath(path), text.data(), text.size());
}

// An empty function goes back to the store's own Display Window value.
void SetWindowedStateSource(std::function<bool()> source) { WindowedSource() = std::move(source); }

}  // namespace lumeno
