/*
 * Checks a game folder as the engine would read it and collects findings per file. LoadGame
 * gathers scripts and the names of pictures, sounds and files from the archives and loose folders,
 * later sources replacing earlier ones, and notes pictures the engine or lumeno-build would
 * refuse. Check runs ScriptChecker over each script twice: a quiet pass learns which scripts
 * change to which and whether a message window exists then, and a reporting pass gives each script
 * that entry state. ScriptChecker first normalises the file's marker byte, encoding and line ends,
 * then walks the words as the interpreter does, checking parameters, references, blocks, labels
 * and how message text fits the window.
 */
#include "tools/lint/lint.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "engine/common/ascii.h"
#include "engine/common/gameconfig.h"
#include "engine/records/read_record.h"
#include "engine/resources/archive.h"
#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "engine/flow/choices.h"
#include "engine/flow/extras.h"
#include "engine/flow/save_data.h"
#include "engine/flow/save_screen.h"
#include "engine/scene/layer_commands.h"
#include "engine/scene/misc_commands.h"
#include "engine/script/commands.h"
#include "engine/sound/sound_commands.h"
#include "engine/render/glyph.h"
#include "engine/text/layout.h"
#include "engine/text/message.h"
#include "platform/encoding.h"
#include "platform/fonts.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/psd_source.h"
#include "tools/lib/source_convert.h"
#include "tools/lib/tool_messages.h"

namespace fs = std::filesystem;

namespace lumeno::lint {

namespace {

// ASCII lowercase byte by byte; every stored name and every lookup goes through it, so matching
// ignores case.
std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

// The scanners below step two bytes whenever this holds, so a trail byte is never read as a mark.
bool LeadByte(uint8_t c) { return platform::IsMultiByteLead(c); }

// Words of letters (and the marks around them) that read like a sentence, not like command words
// and their parameters: at least three of them, none a number or a file-like name.
bool ReadsLikeASentence(const std::string& line) {
    int words = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        size_t e = i;
        while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
        std::string w = line.substr(i, e - i);
        i = e;
        int letters = 0;
        for (char c : w) {
            uint8_t u = uint8_t(c);
            // Bytes at or above 0x80 count as letters, so Japanese and UTF-8 words pass; one digit
            // or command-like mark rejects the line: "play the song" reads as a sentence, "bg
            // ev01" does not.
            if (std::isalpha(u) || u >= 0x80) ++letters;
            else if (std::isdigit(u) || c == '_' || c == '\\' || c == '=' || c == '@' || c == '[') return false;
        }
        // A word of marks only, such as "---", also rejects it.
        if (letters == 0) return false;
        ++words;
    }
    return words >= 3;
}

// Right-to-left letters (Hebrew, Arabic, Syriac, Thaana, N'Ko and their presentation forms): the
// layout writes every line left to right.
bool RightToLeft(char32_t cp) {
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
           (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF);
}

// Edits (insert, delete, replace, swap of neighbours) from a to b.
size_t EditDistance(const std::string& a, const std::string& b) {
    // Row by row: row is the current row, previous the one before and before the one before that,
    // which the swap rule reads. EditDistance("teh", "the") is 1, not 2.
    std::vector<size_t> row(b.size() + 1), previous, before;
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    previous = row;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // two neighbours swapped count as one slip
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
            // diag carries the previous row's value at j - 1 into the next column.
            diag = up;
        }
        before = std::move(previous);
        previous = row;
    }
    return row[b.size()];
}

// The nearest of `candidates` to `word` when it is near enough to be a slip of the keyboard ("").
template <class List>
std::string Nearest(const std::string& word, const List& candidates) {
    std::string best;
    // Words under six letters allow distance 1, longer ones 2; bestDistance starts one above, so
    // only closer candidates win: for "bgn" the limit is 1.
    size_t bestDistance = std::max<size_t>(1, std::min<size_t>(2, word.size() / 3)) + 1;
    for (const auto& c : candidates) {
        if (word == c) continue;
        // Compared without case, and a distance of 0 (the same word in other case) counts as 1, so
        // "BG" still offers "bg".
        size_t d = std::max<size_t>(1, EditDistance(Lower(word), Lower(std::string(c))));
        // The first closest candidate wins ties.
        if (d < bestDistance) bestDistance = d, best = c;
    }
    return best;
}

bool StartsWith(const std::vector<uint8_t>& d, const char* magic) {
    size_t n = std::strlen(magic);
    return d.size() >= n && std::memcmp(d.data(), magic, n) == 0;
}

// What the engine (or lumeno-build, for a source folder) would make of one picture file; "" when it
// shows it as it is.
std::string PictureProblem(const std::string& ext, std::vector<uint8_t> data, bool source) {
    // Ends findings that lumeno-build's conversion removes, worded for a source folder or a built
    // game.
    const char* fix = source ? "; lumeno-build converts it to the engine's form"
                             : "; build the game from this picture's source with lumeno-build, which converts it";
    if (ext == ".png") {
        if (!source) return "";  // the engine reads no PNG; a game folder may carry other files
        if (StartsWith(data, "\x89PNG\r\n\x1a\n")) return "";
        if (StartsWith(data, "\xFF\xD8\xFF"))
            return "a JPEG file named .png: lumeno-build cannot read it (save it as PNG)";
        return "not a PNG file: lumeno-build cannot read it";
    }
    if (ext == ".bmp") {
        // A BMP whose head does not read "BM" is taken as scrambled and unscrambled before
        // checking.
        if (!StartsWith(data, "BM")) ScrambleHead(data.data(), data.size(), BmpHeadKey());
        std::string why = tools::BmpProblem(data);
        return why.empty() ? "" : why + (source ? " (lumeno-build refuses it)" : "");
    }
    if (ext != ".psd") return "";
    // Accepts the bytes as a PSD as they are or once unpacked, in which case d is replaced by the
    // unpacked bytes.
    auto plain = [&](std::vector<uint8_t>* d) {
        if (StartsWith(*d, "8BPS")) return true;
        std::vector<uint8_t> unpacked;
        if (!UnpackPacked(d->data(), d->size(), &unpacked) || !StartsWith(unpacked, "8BPS")) return false;
        *d = std::move(unpacked);
        return true;
    };
    // Tried first as stored, then with its head unscrambled.
    if (!plain(&data)) {
        ScrambleHead(data.data(), data.size(), PsdHeadKey());
        if (!plain(&data)) return "not a layered picture the engine reads (no \"8BPS\", packed or not)";
    }
    tools::SourcePsd psd;
    std::string why;
    if (!tools::ReadSourcePsd(data, false, &psd, &why)) return why + (source ? " (lumeno-build refuses it)" : "");
    // Whether hidden layers count comes from game.cfg, and EngineFormGap gets it with the parsed
    // picture.
    const bool dropHidden = AsciiCaseCompare(GameCfg().GetString("PsdHiddenLayers").c_str(), "drop") == 0;
    std::string gap = tools::EngineFormGap(psd, dropHidden);
    if (!gap.empty()) return "the engine does not show this picture as saved (" + gap + ")" + fix;
    int first = 0;
    // The engine loader's errors arrive through the system error sink; only the first number is
    // kept, and the sink goes back to null right after the load.
    SetSystemErrorSink([&](int n, const std::string&) {
        if (!first) first = n;
    });
    LayeredImage check;
    check.LoadMemory(data.data(), data.size(), "");
    SetSystemErrorSink(nullptr);
    return first ? tools::PictureErrorText(first) : "";
}

// Visible entries in sorted order, so findings and script replacement come out the same each run;
// dot names are skipped and a missing folder gives an empty list.
std::vector<fs::path> Files(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string n = e.path().filename().string();
        if (!n.empty() && n[0] != '.') out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The names of one archive file, with `scripts` the scripts' bytes, and with `findings` what is wrong
// with its pictures.
void ReadArchive(const fs::path& path, bool scrambled, const char* shown, std::set<std::string>* names,
                 std::vector<Game::Script>* scripts, std::vector<Finding>* findings = nullptr) {
    // A missing or unopenable archive is skipped without a finding.
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    Archive arc;
    // Scrambled archives open with the archive key, the others with an empty key.
    std::vector<uint8_t> key = ArchiveKey();
    if (!arc.Open(path.c_str(), scrambled ? std::span<const uint8_t>(key) : std::span<const uint8_t>())) return;
    for (int32_t i = 0; i < arc.GetCount(); ++i) {
        const Archive::Entry* e = arc.GetEntry(i);
        if (!e || !e->valid) continue;
        // Names are kept lowercased, matching the lowered lookups in Reference.
        std::string name = Lower(e->name);
        if (names) names->insert(name);
        if (findings) {
            std::vector<uint8_t> data(e->size);
            // An entry that cannot be read in full is skipped without a finding.
            if (!arc.SelectIndex(i) || (e->size && arc.Read(data.data(), int32_t(e->size)) != int32_t(e->size)))
                continue;
            std::string why = PictureProblem(tools::Extension(name), std::move(data), false);
            if (!why.empty()) findings->push_back({std::string(shown) + ":" + platform::ToUtf8(e->name), 0, why});
        }
        if (!scripts || tools::Extension(name) != ".scr") continue;
        std::vector<uint8_t> data(e->size);
        if (!arc.SelectIndex(i) || (e->size && arc.Read(data.data(), int32_t(e->size)) != int32_t(e->size))) continue;
        Game::Script s;
        s.shownName = std::string(shown) + ":" + platform::ToUtf8(e->name);
        s.name = tools::Stem(name);
        s.bytes.assign(data.begin(), data.end());
        scripts->push_back(std::move(s));
    }
}

// A later script of the same name replaces an earlier one (second archive over first, loose over both).
void Put(std::vector<Game::Script>* list, Game::Script s) {
    for (auto& e : *list)
        if (e.name == s.name) {
            e = std::move(s);
            return;
        }
    list->push_back(std::move(s));
}

}  // namespace

// Each command group registers once per process, while every call checks the table again; true
// when nothing is missing.
bool RegisterEngineCommands() {
    static bool done = false;
    if (!done) {
        scene::RegisterSceneCommands();
        sound::RegisterSoundCommands();
        misc::RegisterMiscCommands();
        flow::RegisterChoiceCommands();
        flow::RegisterSaveDataCommands();
        flow::RegisterSaveScreenCommands();
        flow::RegisterExtrasCommands();
        RegisterTextCommands();
        done = true;
    }
    return CheckCommandTable().missing.empty();
}

bool LoadGame(const std::string& dirText, Game* game, std::string* error) {
    fs::path dir = dirText;
    *game = Game();
    // A .txt script under scr/ marks a source folder for lumeno-build: PNG pictures and more sound
    // formats count, and picture findings name the build step.
    bool sourceFolder = false;
    for (const auto& p : Files(dir / "scr"))
        if (tools::Extension(p.string()) == ".txt") sourceFolder = true;

    // Archives first; loose files of the same names win.
    std::vector<Game::Script> scripts;
    std::set<std::string> scrNames;
    // scr.dat first, then scr2.dat laid over it through Put; the name set gathers both.
    ReadArchive(dir / "scr.dat", true, "scr.dat", &scrNames, &scripts);
    {
        std::vector<Game::Script> second;
        ReadArchive(dir / "scr2.dat", true, "scr2.dat", &scrNames, &second);
        for (auto& s : second) Put(&scripts, std::move(s));
    }
    // Picture archives are checked entry by entry, findings going straight into loadProblems.
    ReadArchive(dir / "cg.dat", true, "cg.dat", &game->pictures, nullptr, &game->loadProblems);
    ReadArchive(dir / "cg2.dat", true, "cg2.dat", &game->pictures, nullptr, &game->loadProblems);
    // Sound archives are read unscrambled and only for their names.
    ReadArchive(dir / "wav.dat", false, "wav.dat", &game->sounds, nullptr);
    ReadArchive(dir / "wav2.dat", false, "wav2.dat", &game->sounds, nullptr);

    for (const auto& p : Files(dir / "scr")) {
        std::string ext = tools::Extension(p.string());
        if (ext != ".scr" && ext != ".txt") continue;
        std::vector<uint8_t> data;
        if (!pack::ReadWholeFile(p.string(), &data)) {
            game->loadProblems.push_back({"scr/" + p.filename().string(), 0, "cannot read the file"});
            continue;
        }
        Game::Script s;
        s.shownName = "scr/" + p.filename().string();
        // Loose scripts replace archive ones of the same lowered name through Put.
        s.name = Lower(tools::Stem(p.string()));
        if (ext == ".txt") {
            std::vector<uint8_t> converted;
            std::string why;
            if (!tools::ConvertScriptSource(data, &converted, &why)) {
                int line = 0;
                if (why.rfind("line ", 0) == 0) {
                    line = std::atoi(why.c_str() + 5);
                    why = why.substr(why.find(": ") + 2);
                }
                game->loadProblems.push_back({s.shownName, line, why});
                continue;
            }
            data = std::move(converted);
            s.source = true;
        }
        s.bytes.assign(data.begin(), data.end());
        Put(&scripts, std::move(s));
    }
    for (const auto& p : Files(dir / "cg")) {
        std::string ext = tools::Extension(p.string());
        std::string stem = Lower(tools::Stem(p.string()));
        std::error_code ec;
        // A folder or PNG under cg/ stands for a PSD built from it: "face.png" adds both
        // "face.png.psd" and "face.psd".
        if (fs::is_directory(p, ec) || ext == ".png") game->pictures.insert(Lower(p.filename().string()) + ".psd");
        if (ext == ".png") game->pictures.insert(stem + ".psd");
        if (ext == ".psd" || ext == ".bmp") game->pictures.insert(stem + ext);
        std::vector<uint8_t> data;
        if ((ext == ".psd" || ext == ".bmp" || ext == ".png") && fs::is_regular_file(p, ec) &&
            pack::ReadWholeFile(p.string(), &data)) {
            std::string why = PictureProblem(ext, std::move(data), sourceFolder);
            if (!why.empty()) game->loadProblems.push_back({"cg/" + p.filename().string(), 0, why});
        }
    }
    for (const auto& p : Files(dir / "wav")) {
        std::string ext = tools::Extension(p.string());
        // A source folder also accepts compressed sounds, listed under their .wav names.
        if (ext == ".wav" || (sourceFolder && (ext == ".ogg" || ext == ".flac" || ext == ".mp3" || ext == ".opus")))
            game->sounds.insert(Lower(tools::Stem(p.string())) + ".wav");
    }
    for (const auto& p : Files(dir)) {
        std::error_code ec;
        // Top-level files are kept by lowered name.
        if (fs::is_regular_file(p, ec)) game->files.insert(Lower(p.filename().string()));
    }
    game->scripts = std::move(scripts);
    // Fails only when nothing at all was found; a folder whose scripts all failed to convert still
    // returns true with those problems.
    if (game->scripts.empty() && game->loadProblems.empty()) {
        *error = "no scripts in " + dirText + " (neither scr.dat nor scr/)";
        return false;
    }
    return true;
}

namespace {

// Which parameters of a word name pictures, sounds or other scripts.
enum class Ref { Picture, Sound, Voice, Script, Label };
// Parameters first to first + count - 1 of word name things of kind; "window" names a picture at
// its tenth parameter.
struct RefRow {
    const char* word;
    Ref kind;
    int first, count;
};
constexpr RefRow kRefs[] = {
    {"bg", Ref::Picture, 0, 1},      {"bg1", Ref::Picture, 0, 1},     {"bg1_fi", Ref::Picture, 0, 1},
    {"bg1_cf", Ref::Picture, 0, 1},  {"bg1_mi", Ref::Picture, 0, 1},  {"bg1_", Ref::Picture, 0, 1},
    {"bg2", Ref::Picture, 0, 2},     {"bg2_fi", Ref::Picture, 0, 2},  {"bg3", Ref::Picture, 0, 3},
    {"bg3_fi", Ref::Picture, 0, 3},  {"bg4_fi", Ref::Picture, 0, 4},  {"ev", Ref::Picture, 0, 1},
    {"ev1", Ref::Picture, 0, 1},     {"ev1_fi", Ref::Picture, 0, 1},  {"ev1_cf", Ref::Picture, 0, 1},
    {"ev1_", Ref::Picture, 0, 1},    {"sp", Ref::Picture, 0, 1},      {"spl", Ref::Picture, 0, 1},
    {"spr", Ref::Picture, 0, 1},     {"sp1", Ref::Picture, 0, 1},     {"sp1_fi", Ref::Picture, 0, 1},
    {"sp1_cf", Ref::Picture, 0, 1},  {"sp1_", Ref::Picture, 0, 1},    {"sp2", Ref::Picture, 0, 2},
    {"sp2_fi", Ref::Picture, 0, 2},  {"sp2_cf", Ref::Picture, 0, 2},  {"sp2_", Ref::Picture, 0, 2},
    {"sp3", Ref::Picture, 0, 3},     {"sp3_cf", Ref::Picture, 0, 3},  {"sp3_", Ref::Picture, 0, 3},
    {"window", Ref::Picture, 9, 1},  {"ef2", Ref::Picture, 0, 2},
    {"bgm", Ref::Sound, 0, 1},       {"bgm1", Ref::Sound, 0, 1},      {"bgm2", Ref::Sound, 0, 1},
    {"bgm3", Ref::Sound, 0, 1},      {"bgm1_ex", Ref::Sound, 0, 1},   {"bgm2_ex", Ref::Sound, 0, 1},
    {"se", Ref::Sound, 0, 1},        {"se1", Ref::Sound, 0, 1},       {"se2", Ref::Sound, 0, 1},
    {"se3", Ref::Sound, 0, 1},       {"se_bgm1", Ref::Sound, 0, 1},   {"se_bgm2", Ref::Sound, 0, 1},
    {"sex", Ref::Sound, 0, 1},       {"vo", Ref::Voice, 0, 1},        {"vox", Ref::Voice, 0, 1},
    {"vol", Ref::Voice, 0, 1},       {"vor", Ref::Voice, 0, 1},       {"vo2", Ref::Voice, 0, 1},
    {"change", Ref::Script, 0, 1},   {"change_kaisou", Ref::Script, 0, 1}, {"goto", Ref::Label, 0, 1},
};

// Parameters the engine evaluates as numbers or expressions.
constexpr struct {
    const char* word;
    int index;
} kNumbers[] = {{"wait", 0}, {"sleep", 0}, {"timer_wait", 0}, {"moji", 0}, {"set_read_mode", 0}, {"random", 0}};

bool IsNumberParameter(const std::string& word, int index) {
    for (const auto& n : kNumbers)
        if (word == n.word && index == n.index) return true;
    return false;
}

// Words after which the script goes on elsewhere (another script, a label, the title).
bool LeavesScript(const std::string& w) {
    static const char* const words[] = {"title",  "change", "change_kaisou", "goto",   "kaisou_end",
                                        "ending", "select", "select2",       "select3"};
    for (const char* f : words)
        if (w == f) return true;
    return false;
}

// The first matching row wins.
const RefRow* RefOf(const std::string& word, int index) {
    for (const auto& r : kRefs)
        if (word == r.word && index >= r.first && index < r.first + r.count) return &r;
    return nullptr;
}

struct Layout {
    int columns = 0, rows = 0;
    int width = 0, textX = 0;  // the window's width and the text's offset inside it
};

// Checks one script; one instance per run, since it holds the reading position, the page cursor
// and everything seen so far.
class ScriptChecker {
public:
    ScriptChecker(const Game& game, const Game::Script& script, bool windowInOpen, Layout openWindow,
                  std::vector<Finding>* out)
        : game_(game), script_(script), windowInOpen_(windowInOpen), out_(out), window_(openWindow) {}

    // Format may rewrite the text (unscramble, convert, fix line ends) before any other check
    // reads t_; a converted source is taken as it stands.
    void Run() {
        std::string t(script_.bytes.begin(), script_.bytes.end());
        if (!script_.source && !Format(&t)) return;
        t_ = t;
        CollectLabels();
        LongLines();
        VoiceUnits();
        Walk();
    }

private:
    void Report(int line, const std::string& what) { out_->push_back({script_.shownName, line, what}); }

    // The script file itself: marker byte, encoding, line ends. Problems are reported once each and
    // the text is read on as the author meant it.
    bool Format(std::string* t) {
        if (t->empty()) {
            Report(0, "the script is empty (the engine refuses a file of 0 bytes)");
            return false;
        }
        uint8_t m = uint8_t((*t)[0]);
        if (m == 'X') {
            std::vector<uint8_t> v(t->begin(), t->end());
            UnscrambleScript(&v, ArchiveKey());
            t->assign(v.begin(), v.end());
        } else if (m != 'N') {
            Report(1, "marker byte missing: the first byte must be \"N\" (or \"X\" for a scrambled script); the "
                      "engine skips it, so the first word is read cut");
            // A marker is put in front so every later check can still start reading at byte 1.
            t->insert(t->begin(), 'N');
        }
        std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(t->data()) + 1, t->size() - 1);
        tools::TextEncoding enc = tools::DetectEncoding(body);
        if (platform::Utf8Game()) {
            // a UTF-8 game: the text must be UTF-8 as it stands
            if (!platform::ValidUtf8Text(t->substr(1))) {
                int line = 1;
                size_t start = 1;
                for (size_t i = 1; i <= t->size(); ++i) {
                    if (i == t->size() || (*t)[i] == '\n') {
                        if (!platform::ValidUtf8Text(t->substr(start, i - start))) break;
                        ++line;
                        start = i + 1;
                    }
                }
                Report(line, "the text is not valid UTF-8 (the game says Encoding = UTF-8): the engine refuses "
                             "the script");
            }
        } else if (enc == tools::TextEncoding::Utf8) {
            Report(0, "the script is UTF-8, not Shift-JIS (CP932): the engine shows its text garbled");
            // Converted so the later checks read the text the author meant.
            std::string sj = platform::ToCp932(t->substr(1));
            *t = "N" + sj;
        } else if (enc == tools::TextEncoding::Unknown) {
            int line = 1;
            size_t start = 1;
            for (size_t i = 1; i <= t->size(); ++i) {
                if (i == t->size() || (*t)[i] == '\n') {
                    std::span<const uint8_t> l(reinterpret_cast<const uint8_t*>(t->data()) + start, i - start);
                    if (tools::DetectEncoding(l) == tools::TextEncoding::Unknown) break;
                    ++line;
                    start = i + 1;
                }
            }
            Report(line, "the text is not Shift-JIS (CP932)");
        }
        body = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t->data()) + 1, t->size() - 1);
        if (!tools::HasOnlyCrLf(body)) {
            Report(0, "line ends are not CR LF: a lone LF is read as part of a word");
            std::string fixed = "N";
            for (size_t i = 1; i < t->size(); ++i) {
                char c = (*t)[i];
                if (c == '\r') {
                    fixed += "\r\n";
                    // A CR LF pair stays one line end; a lone CR or LF becomes CR LF.
                    if (i + 1 < t->size() && (*t)[i + 1] == '\n') ++i;
                } else if (c == '\n') {
                    fixed += "\r\n";
                } else {
                    fixed += c;
                }
            }
            *t = fixed;
        }
        return true;
    }

    void LongLines() {
        int line = 1;
        size_t start = 1;
        for (size_t i = 1; i <= t_.size(); ++i) {
            if (i == t_.size() || t_[i] == '\r' || t_[i] == '\n') {
                // A line of 1024 bytes or more, not counting its end, is reported.
                if (i - start >= 1024) Report(line, "the line is " + std::to_string(i - start) + " bytes long; the engine keeps 1,023");
                if (i < t_.size() && t_[i] == '\r' && i + 1 < t_.size() && t_[i + 1] == '\n') ++i;
                ++line;
                start = i + 1;
            }
        }
    }

    // Counted as the engine's pre-scan counts them.
    void VoiceUnits() {
        const char* t = t_.c_str();
        size_t size = t_.size();
        // True when the byte before p is a blank; the t[p - 1] test rejects the terminator, which
        // strchr would also find.
        auto blankBefore = [&](size_t p) { return std::strchr(" \t\r\n", t[p - 1]) != nullptr && t[p - 1]; };
        long long units = 0;
        for (size_t p = 1; p < size;) {
            uint8_t c = uint8_t(t[p]);
            // Two-byte characters are skipped whole so their second byte is never read as ";" or
            // "vo".
            if (LeadByte(c)) {
                p += 2;
            } else if (c == ';') {
                while (p < size && t[p] != '\n') ++p;
            } else if (!std::strncmp(t + p, "vo_sel", 6) && (t[p + 6] == ' ' || t[p + 6] == '\t') && blankBefore(p)) {
                // "vo_sel N" counts 1 + N units: "vo_sel 3" adds 4.
                units += 1 + std::atoll(t + p + 7);
                p += 8;
            } else if (!std::strncmp(t + p, "vo", 2) &&
                       (t[p + 2] == ' ' || t[p + 2] == '\t' || (t[p + 2] == 'x' && (t[p + 3] == ' ' || t[p + 3] == '\t'))) &&
                       blankBefore(p)) {
                ++units;
                p += 3;
            } else {
                ++p;
            }
        }
        if (units > ReadRecord::kMaxUnits)
            Report(0, std::to_string(units) + " voice units (vo, vox, vo_sel) in one script; the read record keeps " +
                          std::to_string(ReadRecord::kMaxUnits));
    }

    // ---- the reader ----

    void SkipBlanks() {
        // Counts each LF into line_, so every report line follows the reader.
        while (pos_ < t_.size()) {
            char c = t_[pos_];
            if (c == '\n') ++line_;
            else if (c != '\r' && c != ' ' && c != '\t') break;
            ++pos_;
        }
    }
    // The next word without consuming it ("" at the end); `quoted` when it was in double quotes.
    std::string Peek(bool* quoted = nullptr) {
        SkipBlanks();
        size_t p = pos_;
        std::string w;
        // A quoted word runs to the next double quote across blanks and line ends; an unclosed one
        // runs to the end.
        bool q = p < t_.size() && t_[p] == '"';
        if (q) {
            ++p;
            while (p < t_.size() && t_[p] != '"') w += t_[p++];
        } else {
            while (p < t_.size() && !std::strchr(" \t\r\n", t_[p]) && t_[p]) w += t_[p++];
        }
        if (quoted) *quoted = q;
        return w;
    }
    std::string Take(bool* quotedOut = nullptr) {
        bool quoted = false;
        std::string w = Peek(&quoted);
        // Steps past the word and its two quotes; min keeps an unclosed quote from moving past the
        // end.
        pos_ = std::min(t_.size(), pos_ + w.size() + (quoted ? 2 : 0));
        if (quoted)
            for (char c : w)
                if (c == '\n') ++line_;
        if (quotedOut) *quotedOut = quoted;
        return w;
    }
    // Whether the next word starts on the current line.
    bool MoreOnLine() {
        size_t p = pos_;
        while (p < t_.size() && (t_[p] == ' ' || t_[p] == '\t')) ++p;
        // Looks ahead without moving pos_ and never crosses a line end.
        return p < t_.size() && t_[p] != '\r' && t_[p] != '\n';
    }
    std::string RestOfLine() {
        SkipBlanks();
        size_t e = pos_;
        while (e < t_.size() && t_[e] != '\r' && t_[e] != '\n') ++e;
        std::string s = t_.substr(pos_, e - pos_);
        pos_ = e;
        return s;
    }

    static bool IsAssignment(const std::string& w) {
        for (size_t i = 0; i < w.size(); ++i) {
            // Skips the second byte of two-byte characters.
            if (LeadByte(uint8_t(w[i]))) ++i;
            else if (w[i] == '=') return true;
        }
        return false;
    }

    void Walk() {
        // Reading starts after the marker byte.
        pos_ = 1;
        line_ = 1;
        struct Open {
            int line;
        };
        std::vector<Open> blocks;
        std::string lastWord;
        // The line on which the last command ended, used to tell an extra parameter from an
        // unknown word.
        int lastLine = -1;
        size_t lastTakes = 0;
        // Whether the end can be reached: a word that leaves the script outside any block ends the
        // way through, a label opens a new one; the script's last statement may also leave it from
        // inside a block (the game's own flags decide).
        bool reachable = true;
        std::string lastStatement;
        int lastStatementLine = 0;
        for (;;) {
            bool quoted = false;
            std::string w = Peek(&quoted);
            if (w.empty() && pos_ >= t_.size()) break;
            if (w.empty() && !quoted) {  // a zero byte: the engine reads it as the end of a word
                ++pos_;
                continue;
            }
            // Taken before the word is consumed, so quoted text spanning lines is reported where
            // it starts.
            int line = line_;
            uint8_t c = uint8_t(w.empty() ? 0 : w[0]);
            if (c == ';') {
                while (pos_ < t_.size() && t_[pos_] != '\r' && t_[pos_] != '\n') ++pos_;
                continue;
            }
            if (c == '}') {
                ++pos_;
                if (blocks.empty()) Report(line, "\"}\" without an open block");
                else blocks.pop_back();
                continue;
            }
            if (c == '{') {
                ++pos_;
                Report(line, "\"{\" without a condition before it");
                blocks.push_back({line});
                continue;
            }
            // "[cond]{": the condition runs to the first "]", and the "{" may follow after blanks.
            if (c == '[') {
                size_t close = w.find(']');
                if (close == std::string::npos) {
                    Report(line, "the condition " + Shown(w) + " has no \"]\"");
                    Take();
                    continue;
                }
                pos_ += close + 1;
                SkipBlanks();
                if (pos_ < t_.size() && t_[pos_] == '{') {
                    ++pos_;
                    blocks.push_back({line});
                } else {
                    Report(line, "the condition " + Shown(w.substr(0, close + 1)) + " is not followed by \"{\"");
                }
                continue;
            }
            if (c == '`') {
                Text(line, RestOfLine().substr(1));
                lastStatement.clear(), lastStatementLine = line;
                continue;
            }
            if (IsAssignment(w)) {
                Take();
                lastStatement.clear(), lastStatementLine = line;
                continue;
            }
            // A line starting with "$", a two-byte character, or in a UTF-8 game any non-ASCII
            // byte, is message text.
            if (c == '$' || LeadByte(c) || (c >= 0x80 && platform::Utf8Game())) {
                Text(line, RestOfLine());
                lastStatement.clear(), lastStatementLine = line;
                continue;
            }
            if (const CommandRow* row = FindCommandRow(w)) {
                Take();
                lastStatement = w, lastStatementLine = line;
                if (blocks.empty() && LeavesScript(w)) reachable = false;
                Command(w, row, line);
                lastWord = w;
                lastLine = line_;
                // The parameter count quoted in the "one too many" report.
                lastTakes = std::count_if(row->letters, row->letters + std::strlen(row->letters),
                                          [](char l) { return l == 's' || l == 'L'; });
                continue;
            }
            if (c == '@') {
                Take();
                if (blocks.empty()) reachable = true;
                continue;
            }
            const size_t wordStart = pos_;
            Take();
            lastStatement.clear(), lastStatementLine = line;
            std::string near = Nearest(w, EngineCommandWords());
            std::string hint = near.empty() ? "" : " (did you mean \"" + near + "\"?)";
            {
                size_t e = wordStart;
                while (e < t_.size() && t_[e] != '\r' && t_[e] != '\n') ++e;
                // The word is offered as unmarked text only when it starts its own line.
                if (lastLine != line && ReadsLikeASentence(t_.substr(wordStart, e - wordStart)))
                    hint = " (a line of text? start it with a backquote: `" + Shown(w).substr(1, Shown(w).size() - 2) +
                           " ...)";
            }
            if (lastLine == line && !lastWord.empty())
                Report(line, "\"" + lastWord + "\" takes " + std::to_string(lastTakes) + " parameter(s); " + Shown(w) +
                                 " is one too many (or an unknown command word)" + hint);
            else Report(line, "unknown command word " + Shown(w) + hint);
            lastWord.clear();
            // The rest of the line belongs to the unknown word: one report for it.
            while (pos_ < t_.size() && t_[pos_] != '\r' && t_[pos_] != '\n') ++pos_;
        }
        for (const auto& b : blocks) Report(b.line, "block opened here is never closed (\"}\" missing)");
        if (noGlyphLine_ > 0)
            Report(noGlyphLine_, "no font of game.cfg (Font, FontFallback) draws " + Shown(noGlyphText_) +
                                     ": the system's fonts draw them, in another style (add a font that has them)");
        // gotos_ keeps every goto with its line, so each unknown target is reported where it is
        // used.
        for (const auto& [label, line] : gotos_) {
            if (labels_.count(label)) continue;
            std::string near = Nearest(label, labels_);
            Report(line, "goto target \"@" + label + "\" is not a label of this script" +
                             (near.empty() ? "" : " (did you mean \"@" + platform::ToUtf8(near) + "\"?)"));
        }
        // Reported only if some way reaches the end and the last statement does not leave the
        // script.
        if (reachable && lastStatementLine > 0 && !LeavesScript(lastStatement))
            Report(lastStatementLine,
                   "the script's end can be reached without title, change, goto or another word that "
                   "leaves it: the engine stops there (\"最後まで実行しました\")");
    }

    static std::string Shown(const std::string& cp932) {
        std::string s = platform::ToUtf8(cp932);
        for (auto& c : s)
            if (c == '\r' || c == '\n' || c == '\0') c = ' ';  // one finding, one line
        return "\"" + s + "\"";
    }

    // Each letter other than "N" takes one word, capped at 1024 bytes for "L" and 64 otherwise;
    // "N" reads a list up to "NULL".
    void Command(const std::string& word, const CommandRow* row, int line) {
        std::vector<std::string> params;
        size_t want = 0;
        for (const char* l = row->letters; *l; ++l)
            if (*l == 's' || *l == 'L') ++want;
        for (const char* l = row->letters; *l; ++l) {
            if (*l == 'N') {
                // up to ten more words ended by "NULL"
                for (int k = 0; k < 11 && MoreOnLine(); ++k)
                    if (AsciiCaseCompare(Take().c_str(), "NULL") == 0) break;
                continue;
            }
            // A missing parameter is reported once and the remaining checks of the command are
            // skipped.
            if (!MoreOnLine()) {
                Report(line, "\"" + word + "\" takes " + std::to_string(want) + " parameter(s), the line gives " +
                                 std::to_string(params.size()));
                return;
            }
            bool quoted = false;
            std::string p = Take(&quoted);
            size_t cap = *l == 'L' ? 1024 : 64;
            if (p.size() >= cap) {
                Report(line, "the word " + Shown(p.substr(0, 20)) + "... is " + std::to_string(p.size()) +
                                 " bytes long; the engine keeps " + std::to_string(cap - 1));
                p.clear();  // reported once: not looked up as a name as well
            }
            params.push_back(p);
        }
        for (size_t i = 0; i < params.size(); ++i) {
            if (const RefRow* r = RefOf(word, int(i))) Reference(r->kind, params[i], line);
            if (IsNumberParameter(word, int(i)) && !params[i].empty() && !IsExpression(params[i]))
                Report(line, "\"" + word + "\" takes a number or an expression; " + Shown(params[i]) +
                                 " is neither (numbers, flags F0-F2047, variables A-Z and + - * / % & | ^)");
        }
        // defines_ feeds the name substitution in Reference and the two-byte operands in
        // IsExpression.
        if (word == "define" && params.size() == 2) defines_[params[0]] = params[1];
        // "window 0" with all twelve parameters sets the message window: width from the fourth,
        // text x from the sixth, columns from the eighth, rows from the ninth; any window command
        // counts as seen.
        if (word == "window" && params.size() == 12) {
            if (params[0] == "0") {
                window_.width = std::atoi(params[3].c_str());
                window_.textX = std::atoi(params[5].c_str());
                window_.columns = std::atoi(params[7].c_str());
                window_.rows = std::atoi(params[8].c_str());
            }
            windowSeen_ = true;
        }
        if ((word == "change" || word == "change_kaisou") && params.size() == 1)
            changes_.push_back({Lower(params[0]), windowSeen_ || windowInOpen_});
        if (word == "rain" && params.size() == 5) Rain(params, line);
        if (word == "moji" && params.size() == 1) {
            int n = std::atoi(params[0].c_str());
            // moji picks the text size: 2 gives 42, 4 gives 56, 6 gives 70, 9 gives 84, anything
            // else 28 pixels; the width is checked again for the new size.
            textSize_ = n == 2 ? 42 : n == 4 ? 56 : n == 6 ? 70 : n == 9 ? 84 : 28;
            widthReported_ = false;
        }
        if (word == "def_kinsoku" && !params.empty()) kinsoku_ = params[0];
        if (word == "def_indent" && !params.empty()) indent_ = params[0];
        if (word == "ret" || word == "ret_noskip" || word == "cls") NewPage();
        if (word == "msg" && !params.empty()) Text(line, params[0]);
    }

    // As the engine evaluates: operands that start with a digit, a flag or a variable letter, joined by
    // operators; a two-byte word may be a defined name.
    bool IsExpression(const std::string& e) const {
        // "F10+A*3" is an expression; "abc" fails on its first letter, and "5+" ends on an
        // operator.
        bool operand = false;
        for (size_t i = 0; i < e.size();) {
            uint8_t c = uint8_t(e[i]);
            if (std::strchr("+-*/%&|^", c)) {
                operand = false;
                ++i;
                continue;
            }
            if (!std::isdigit(c) && !(c >= 'A' && c <= 'Z') && !(LeadByte(c) && !defines_.empty())) return false;
            while (i < e.size() && !std::strchr("+-*/%&|^", e[i])) i += LeadByte(uint8_t(e[i])) ? 2 : 1;
            operand = true;
        }
        return operand;
    }

    // Labels are only gathered here; Walk checks them against labels_ at the end.
    void Reference(Ref kind, std::string name, int line) {
        if (kind == Ref::Label) {
            gotos_.emplace(name, line);
            return;
        }
        if (kind == Ref::Voice && name.find(':') != std::string::npos) {
            // a voice list: up to ten names played together
            size_t start = 0;
            // Each name before the last colon is checked by recursion, the last one below.
            for (size_t colon; (colon = name.find(':', start)) != std::string::npos; start = colon + 1)
                Reference(kind, name.substr(start, colon - start), line);
            name = name.substr(start);
        }
        // A two-byte name with a definition is replaced by it.
        if (auto it = defines_.find(name); it != defines_.end() && LeadByte(uint8_t(name[0]))) name = it->second;
        if (name.empty() || AsciiCaseCompare(name.c_str(), "NULL") == 0) return;
        // Names made at run time (numbers, expressions, lists of voices) are left to the engine.
        bool plain = std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(uint8_t(c)) || c == '_' || c == '-' || uint8_t(c) >= 0x80;
        });
        // Names starting with "-" or a digit are left to the engine as well.
        if (!plain || name[0] == '-' || std::isdigit(uint8_t(name[0]))) return;
        std::string lower = Lower(name), shown = platform::ToUtf8(name);
        switch (kind) {
        case Ref::Picture:
            // Either the .psd or the .bmp form satisfies it.
            if (!game_.pictures.count(lower + ".psd") && !game_.pictures.count(lower + ".bmp"))
                Report(line, "picture \"" + shown + "\" exists neither loose (cg/" + shown + ".psd, .bmp) nor in cg.dat");
            break;
        case Ref::Sound:
        case Ref::Voice:
            if (!game_.sounds.count(lower + ".wav"))
                Report(line, std::string(kind == Ref::Voice ? "voice" : "sound") + " \"" + shown +
                                 "\" exists neither loose (wav/" + shown + ".wav) nor in wav.dat");
            break;
        case Ref::Script: {
            // Script names are kept lowercased, so the lowered name is compared.
            bool found = std::any_of(game_.scripts.begin(), game_.scripts.end(),
                                     [&](const Game::Script& s) { return s.name == lower; });
            if (!found) Report(line, "script \"" + shown + "\" exists neither loose (scr/" + shown + ".scr) nor in scr.dat");
            break;
        }
        default:
            break;
        }
    }

    // rain LAYER DROPS ANGLE SPEED COLOUR: the drops are drawn in COLOUR, 0xAARRGGBB.
    void Rain(const std::vector<std::string>& p, int line) {
        // Layer drop count "0" stops the rain, so the colour is never drawn.
        if (p[1] == "0") return;  // stops the rain: the colour is not drawn
        const std::string& c = p[4];
        uint32_t value;
        // "#" means hex; other forms go through strtol with base 0, so "0xFF0000" and decimal both
        // parse.
        if (c.size() > 1 && c[0] == '#') {
            value = uint32_t(std::strtoul(c.c_str() + 1, nullptr, 16));
        } else {
            char* end = nullptr;
            long v = std::strtol(c.c_str(), &end, 0);
            if (!end || *end) return;  // an expression: known only when it runs
            value = uint32_t(v);
        }
        // "#FF0000" has a zero top byte and is reported, with "#FFFF0000" offered.
        if ((value >> 24) == 0)
            Report(line, "rain colour " + Shown(c) + " has alpha 0, so the rain is invisible: the colour is #AARRGGBB" +
                             (c[0] == '#' && c.size() <= 7 ? " (write #FF" + c.substr(1) + " for opaque drops)" : ""));
    }

    // Called on ret, ret_noskip and cls: the page cursor, indent and its report start over.
    void NewPage() {
        pageRow_ = 0;
        pageX_ = 0;
        pageIndent_ = -1;
        pageXpx_ = 0;
        pageReported_ = false;
    }

    // A message line: a window must exist, and the page must fit the window's lines.
    void Text(int line, const std::string& text) {
        // characters none of the game's own fonts draws (once each per script)
        for (size_t i = 0; i < text.size();) {
            char32_t cp = 0;
            const size_t n = size_t(std::max(1, platform::DecodeCp932Char(std::string_view(text).substr(i), &cp)));
            const std::string ch = text.substr(i, n);
            i += n;
            // Blanks and controls, U+FFFD, the ideographic space, drawable characters and ones
            // already noted are skipped.
            if (cp <= ' ' || cp == 0xFFFD || cp == 0x3000 || platform::GameFontsDraw(cp) || !noGlyph_.insert(cp).second)
                continue;
            if (noGlyphLine_ == 0) noGlyphLine_ = line;
            noGlyphText_ += ch;
        }
        if (platform::Utf8Game() && !rtlReported_) {
            for (size_t i = 0; i < text.size();) {
                char32_t cp = 0;
                i += size_t(std::max(1, platform::DecodeUtf8Char(std::string_view(text).substr(i), &cp)));
                if (RightToLeft(cp)) {
                    Report(line, "right-to-left text (Hebrew, Arabic ...): the engine lays every line out left to "
                                 "right, so it shows this text in the wrong order");
                    rtlReported_ = true;
                    break;
                }
            }
        }
        if (!windowSeen_ && !windowInOpen_ && !textReported_) {
            Report(line, "text before any \"window\": the engine reports \"window が定義されていません\" for every "
                         "line until \"window 0 ...\" defines the message window");
            textReported_ = true;
        }
        // The text area is columns cells of the text size wide, from the text's offset in the window.
        if (window_.width > 0 && window_.columns > 0 && !widthReported_ &&
            window_.textX + window_.columns * textSize_ > window_.width) {
            Report(line, "the text is wider than the message window: " + std::to_string(window_.columns) +
                             " characters of " + std::to_string(textSize_) + " pixels from x " +
                             std::to_string(window_.textX) + " need " +
                             std::to_string(window_.textX + window_.columns * textSize_) + " pixels, the window is " +
                             std::to_string(window_.width));
            widthReported_ = true;
        }
        if (window_.columns <= 1 || window_.rows <= 0 || pageReported_) return;
        if (platform::Utf8Game()) return TextUtf8(line, text);
        // Cells counted in halves: a two-byte character takes a cell, a single-byte one half of it.
        const int cols = window_.columns * 2;
        auto newLine = [&] {
            ++pageRow_;
            // A wrapped line continues one cell past the column of the indent mark.
            pageX_ = pageIndent_ >= 0 ? (pageIndent_ + 1) * 2 : 0;
        };
        // Whether the two-byte character ch is in list, read as pairs of bytes.
        auto inList = [](const std::string& list, const char* ch) {
            for (size_t i = 0; i + 1 < list.size(); i += 2)
                if (list[i] == ch[0] && list[i + 1] == ch[1]) return true;
            return false;
        };
        // Joined message lines start on a new line.
        if (pageX_ > 0 && joinPending_) newLine();
        for (size_t i = 0; i < text.size(); ++i) {
            if (pageRow_ >= window_.rows) break;
            uint8_t c = uint8_t(text[i]);
            // "$r...$" is skipped whole; any other "$x" takes no cell.
            if (c == '$' && i + 1 < text.size()) {
                if (text[i + 1] == 'r') {
                    size_t end = text.find('$', i + 2);
                    i = end == std::string::npos ? text.size() : end;
                } else {
                    ++i;
                }
                continue;
            }
            // "\n" or "\N" breaks the line; other escapes take no cell.
            if (c == '\\' && i + 1 < text.size()) {
                if (text[i + 1] == 'n' || text[i + 1] == 'N') newLine();
                ++i;
                continue;
            }
            if (LeadByte(c) && i + 1 < text.size()) {
                const char* ch = text.c_str() + i;
                ++i;
                // The indent column comes from the first indent mark on the page.
                if (pageIndent_ < 0 && inList(indent_, ch)) pageIndent_ = pageX_ / 2;
                // At the last column a kinsoku character moves to a new line without taking a
                // cell; any other starts a new line and takes its first cell.
                if (pageX_ / 2 >= window_.columns - 1) {
                    if (inList(kinsoku_, ch)) {
                        newLine();
                        continue;
                    }
                    newLine();
                    if (pageRow_ >= window_.rows) break;
                }
                pageX_ += 2;
            } else {
                if (pageX_ + 1 > cols) newLine();
                pageX_ += 1;
            }
        }
        if (pageRow_ >= window_.rows) {
            Report(line, "the text runs past the message window: " + std::to_string(window_.rows) + " line(s) of " +
                             std::to_string(window_.columns) + " characters (add \"ret\" or \"key\" to start a new page)");
            pageReported_ = true;
        }
        // The next message line starts a new line unless a page break resets pageX_.
        joinPending_ = true;
    }

    // A UTF-8 game's page: laid out as the engine lays it out, by the glyphs' advances in the
    // game's fonts (then the system's) at the text size.
    void TextUtf8(int line, const std::string& text) {
        // One font for every checker, recreated only when the text size changes.
        static text::TextFont font;
        static int fontSize = 0;
        if (fontSize != textSize_) {
            font.Create(platform::Sj("ＭＳ ゴシック"), textSize_, 0);
            fontSize = textSize_;
        }
        struct Measure : text::LayoutSink {
            text::TextFont* font = nullptr;
            void Glyph(const char*, int, int, int, bool) override {}
            // Returns -1 for ruby and for a glyph the font lacks, leaving those to the layout.
            int Advance(const char* bytes, int n, bool ruby) override {
                if (ruby || !font->IsReady()) return -1;
                const platform::GlyphBitmap* g = font->GlyphCp932(bytes, n);
                return g ? g->advance : -1;
            }
        } measure;
        measure.font = &font;
        // Row pitch: 72 px for text above 28 px, 36 otherwise.
        const int pitch = textSize_ > 28 ? 72 : 36;
        if (pageXpx_ > 0 && joinPending_) {
            ++pageRow_;
            pageXpx_ = pageIndent_ >= 0 ? (pageIndent_ + 1) * textSize_ : 0;
        }
        text::LayoutParams p;
        p.cellW = textSize_;
        p.pitch = 36;
        p.cols = window_.columns;
        p.rows = window_.rows;
        p.startX = pageXpx_;
        p.startY = pageRow_ * pitch;
        p.indent = pageIndent_;
        const text::LayoutResult r = text::LayoutUtf8(text.data(), text.size(), p, measure);
        // The row and cursor carry over to the next message line.
        pageRow_ = r.y / pitch;
        pageXpx_ = r.x;
        pageIndent_ = r.indent;
        if (r.cut) {
            Report(line, "the text runs past the message window: " + std::to_string(window_.rows) + " line(s) of " +
                             std::to_string((window_.columns - 1) * textSize_) +
                             " pixels (add \"ret\" or \"key\" to start a new page)");
            pageReported_ = true;
        }
        joinPending_ = true;
    }

    const Game& game_;
    const Game::Script& script_;
    bool windowInOpen_;
    std::vector<Finding>* out_;
    Layout window_;
    std::string t_;
    // Starts past the marker byte.
    size_t pos_ = 1;
    int line_ = 1;
    std::map<std::string, std::string> defines_;
    std::set<std::string> labels_;
    std::multimap<std::string, int> gotos_;
    // The scripts changed to, each with whether a window existed at that point.
    std::vector<std::pair<std::string, bool>> changes_;
    bool windowSeen_ = false, textReported_ = false;
    // Defaults used until def_kinsoku or def_indent sets them.
    std::string kinsoku_ = platform::ToCp932("」"), indent_ = platform::ToCp932("「");
    // pageX_ counts half cells; pageIndent_ is -1 while no indent mark is seen on the page.
    int pageRow_ = 0, pageX_ = 0, pageIndent_ = -1;
    int pageXpx_ = 0;  // a UTF-8 game's cursor, in pixels
    bool pageReported_ = false, joinPending_ = false, widthReported_ = false, rtlReported_ = false;
    std::set<char32_t> noGlyph_;
    std::string noGlyphText_;  // those characters, from the first line with one
    int noGlyphLine_ = 0;
    // The size that moji sets when given anything other than 2, 4, 6 or 9.
    int textSize_ = 28;

public:
    bool WindowSeen() const { return windowSeen_; }
    Layout WindowLayout() const { return window_; }
    // The scripts this one changes to, each with whether a message window exists by then.
    const std::vector<std::pair<std::string, bool>>& Changes() const { return changes_; }

private:
    void CollectLabels() {
        // Every word that starts with "@" is a label, as the interpreter indexes them.
        const std::string& t = t_;
        // Quoted words are skipped whole, so an "@" inside quotes is no label.
        size_t p = 1;
        while (p < t.size()) {
            while (p < t.size() && std::strchr(" \t\r\n", t[p])) ++p;
            size_t s = p;
            if (p < t.size() && t[p] == '"') {
                size_t e = t.find('"', p + 1);
                p = e == std::string::npos ? t.size() : e + 1;
                continue;
            }
            while (p < t.size() && !std::strchr(" \t\r\n", t[p]) && t[p]) ++p;
            if (p > s && t[s] == '@') labels_.insert(t.substr(s + 1, p - s - 1));
            // A zero byte ends no word, so it is stepped over here.
            if (p == s) ++p;
        }
    }
};

}  // namespace

std::vector<Finding> Check(const Game& game) {
    // Load problems come first and are sorted in with the script findings.
    std::vector<Finding> out = game.loadProblems;
    // Window definitions live in the state record and hold in every script a game changes to. A
    // first quiet pass finds, for each script, whether some way into it has a message window; the
    // opening script starts without one, and a script no change leads to (a recollection scene) is
    // given the benefit of the doubt.
    std::map<std::string, bool> entry;
    std::map<std::string, std::vector<std::pair<std::string, bool>>> edges;
    Layout layout;
    bool hasOpen = false;
    for (const auto& s : game.scripts) {
        std::vector<Finding> quiet;
        // The findings of this pass are thrown away.
        ScriptChecker c(game, s, false, Layout(), &quiet);
        c.Run();
        edges[s.name] = c.Changes();
        hasOpen |= s.name == "_open";
        // The window of _open if it defines one, otherwise the first script that does.
        if (c.WindowLayout().columns > 0 && (layout.columns == 0 || s.name == "_open")) layout = c.WindowLayout();
    }
    std::set<std::string> reached;
    for (const auto& [from, list] : edges)
        for (const auto& e : list) reached.insert(e.first);
    // Only scripts no change leads to, apart from _open, start with a window.
    for (const auto& s : game.scripts) entry[s.name] = s.name != "_open" && !reached.count(s.name);
    // Repeated until nothing changes: a change gives its target a window when the script defined
    // one by then or had one on entry. If _open defines one and changes to a, and a changes to b,
    // both a and b become true.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [from, list] : edges)
            for (const auto& [to, window] : list)
                if ((window || entry[from]) && entry.count(to) && !entry[to]) entry[to] = changed = true;
    }
    for (const auto& s : game.scripts) {
        // The shared layout goes only to scripts that start with a window.
        ScriptChecker c(game, s, entry[s.name], entry[s.name] ? layout : Layout(), &out);
        c.Run();
    }
    if (!hasOpen) out.push_back({"scr", 0, "no _Open script: the engine starts every game with scr/_Open"});
    // Stable, so findings on the same line keep the order they were reported in.
    std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return out;
}

}  // namespace lumeno::lint
