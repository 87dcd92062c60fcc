// lumeno-lint on a game made to hold one fault per script, and on a clean one.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "engine/common/gameconfig.h"
#include "platform/encoding.h"
#include "engine/resources/archive.h"
#include "engine/resources/unpack.h"
#include "tests/authoring/authoring_support.h"
#include "tests/support/psd_sources.h"

namespace fs = std::filesystem;
using namespace lumeno::testing;

namespace {

const char kWindow[] = "window 0 81 393 862 207 40 32 26 3 NULL 0 0";

// A script in the engine's form: marker, CP932, CR LF.
std::string EngineForm(const std::string& utf8) {
    std::string out = "N";
    for (char c : lumeno::platform::ToCp932(utf8)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct Finding {
    std::string file;
    int line = 0;
    std::string what;
};

std::vector<Finding> Parse(const std::string& out) {
    std::vector<Finding> list;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        Finding f;
        size_t a = l.find(": ");
        if (a == std::string::npos) continue;
        std::string head = l.substr(0, a);
        size_t colon = head.rfind(':');
        if (colon != std::string::npos && head.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
            colon + 1 < head.size()) {
            f.line = std::stoi(head.substr(colon + 1));
            head = head.substr(0, colon);
        }
        f.file = head;
        f.what = l.substr(a + 2);
        list.push_back(f);
    }
    return list;
}

}  // namespace

// Each fault is found once, in its file, on its line, named in words an author can act on; the script
// that uses every statement kind correctly has no finding.
TEST(Lint, EachFaultIsFoundOnItsLine) {
    fs::path game = FreshDir("lint_faults");
    const std::string k64(64, 'k');
    struct Case {
        const char* name;
        std::string bytes;
        int line;
        const char* finding;
    };
    const std::vector<Case> cases = {
        {"unknown", EngineForm("wait 1\nbogus_word 1\n"), 2, "unknown command word \"bogus_word\""},
        {"few", EngineForm("rain 9 120 75\n"), 1, "\"rain\" takes 5 parameter(s), the line gives 3"},
        {"many", EngineForm("wait 1 2\n"), 1, "\"wait\" takes 1 parameter(s); \"2\" is one too many"},
        {"label", EngineForm("@here\ngoto here\ngoto there\n"), 3, "goto target \"@there\" is not a label"},
        {"change", EngineForm("change nowhere\n"), 1, "script \"nowhere\" exists neither"},
        {"kaisou", EngineForm("wait 1\nchange_kaisou gone\n"), 2, "script \"gone\" exists neither"},
        {"picture", EngineForm("bg1 bg01\nbg1 nopic\n"), 2, "picture \"nopic\" exists neither"},
        {"sound", EngineForm("se2 se01\nse2 nosound\n"), 2, "sound \"nosound\" exists neither"},
        {"voice", EngineForm("vo se01\nvo -2\nvo se01:novoice\n"), 3, "voice \"novoice\" exists neither"},
        {"block", EngineForm("[A=1]\n{\nA=2\n"), 1, "block opened here is never closed"},
        {"brace", EngineForm("A=1\n}\n"), 2, "\"}\" without an open block"},
        {"condition", EngineForm("[A=1]\nA=2\n"), 1, "is not followed by \"{\""},
        {"word", EngineForm("bg1 " + k64 + "\n"), 1, "64 bytes long; the engine keeps 63"},
        {"line", EngineForm("wait 1\n; " + std::string(1100, 'x') + "\n"), 2, "the line is 1102 bytes long"},
        {"voices", EngineForm("wait 1\nvo_sel 5000\n"), 0, "5001 voice units"},
        {"wide", EngineForm("ret\n" + [] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += "あ";
             return s;
         }() + "\nret\n"), 2, "the text runs past the message window: 3 line(s) of 26 characters"},
        {"font", EngineForm("vo -2\nこんにちは\nret\nmoji 4\nvo -2\nこんにちは\nret\n"), 6,
         "wider than the message window: 26 characters of 56 pixels from x 40 need 1496 pixels, the window is 862"},
        {"utf8", "N" + std::string("wait 1\r\nこんにちは\r\n"), 0, "UTF-8, not Shift-JIS"},
        {"nomarker", EngineForm("wait 1\n").substr(1), 1, "marker byte missing"},
        {"lf", "N" + lumeno::platform::ToCp932("wait 1\nwait 2\n"), 0, "line ends are not CR LF"},
        {"rain", EngineForm("rain 9 120 75 12 #A0B0FF\nrain 9 0 0 0 0\nrain 9 120 75 12 #FFA0B0FF\n"), 1,
         "has alpha 0, so the rain is invisible"},
    };
    // The opening script shows text before its window, then defines it for every other script.
    WriteText(game / "scr" / "_Open.scr", EngineForm("はじめに\n" + std::string(kWindow) + "\nchange fine\n"));
    WriteText(game / "scr" / "fine.scr",
              EngineForm("; every kind of statement, all correct\n@top\nA=1 B=A*2\n[A=1&B=2]\n{\n  bg1_fi bg01\n"
                         "  se2 se01\n}\nvo -2\nこんにちは、\"世界\"。\nret\nwait 0.5 bg1 \"bg01\"\n"
                         "define 背景 bg01\nbg1 背景\nrain 9 120 75 12 #C0A0B0FF\nchange_kaisou archived\n"));
    // Each script leaves by "title" (in its own line ends), so that its one fault is its only finding.
    for (const auto& c : cases)
        if (*c.finding)
            WriteText(game / "scr" / (std::string(c.name) + ".scr"),
                      c.bytes + (c.bytes.find("\r\n") != std::string::npos ? "title\r\n" : "title\n"));
    WriteText(game / "cg" / "bg01.psd", "-");
    WriteText(game / "wav" / "se01.wav", "-");
    // One script, and the pictures of one name, only in archives scrambled with the game's own key.
    WriteText(game / "game.cfg", "ArchiveKey = \"Other07\"\n");
    std::vector<uint8_t> key = {'O', 't', 'h', 'e', 'r', '0', '7'};
    std::string archived = EngineForm("bg1 bg02\ntitle\n");
    ASSERT_TRUE(lumeno::pack::WriteArchive((game / "scr.dat").string(),
                                           {{"archived.scr", std::vector<uint8_t>(archived.begin(), archived.end())}}, key));
    ASSERT_TRUE(lumeno::pack::WriteArchive((game / "cg.dat").string(), {{"bg02.psd", {1, 2, 3}}}, key));

    ToolResult r = RunTool("lumeno-lint", {game.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto findings = Parse(r.out);
    std::map<std::string, int> perFile;
    for (const auto& f : findings) ++perFile[f.file];
    for (const auto& c : cases) {
        if (!*c.finding) continue;
        std::string file = std::string("scr/") + c.name + ".scr";
        SCOPED_TRACE(file);
        EXPECT_EQ(perFile[file], 1) << r.out;
        for (const auto& f : findings)
            if (f.file == file) {
                EXPECT_EQ(f.line, c.line) << f.what;
                EXPECT_NE(f.what.find(c.finding), std::string::npos) << f.what;
            }
    }
    EXPECT_EQ(perFile["scr/fine.scr"], 0) << r.out;
    EXPECT_EQ(perFile["scr.dat:archived.scr"], 0) << r.out;
    ASSERT_EQ(perFile["scr/_Open.scr"], 1) << r.out;
    for (const auto& f : findings)
        if (f.file == "scr/_Open.scr") EXPECT_NE(f.what.find("text before any \"window\""), std::string::npos);

    // With the built-in key the archives read as garbage: the archived script is not found.
    fs::remove(game / "game.cfg");
    r = RunTool("lumeno-lint", {game.string()});
    EXPECT_NE(r.out.find("script \"archived\" exists neither"), std::string::npos) << r.out;
    // --config names the game's keys the same way for every tool.
    WriteText(game / "keys.cfg", "ArchiveKey = 4F 74 68 65 72 30 37\n");
    r = RunTool("lumeno-lint", {"--config", (game / "keys.cfg").string(), game.string()});
    EXPECT_EQ(r.out.find("archived"), std::string::npos) << r.out;
}

// An author's source folder is checked as lumeno-build will convert it: UTF-8 with LF is fine there,
// and a clean folder exits with 0.
TEST(Lint, SourceFolderIsReadAsTheBuildReadsIt) {
    fs::path src = FreshDir("lint_source");
    WriteText(src / "scr" / "_Open.txt",
              std::string("; はじめてのゲーム\n") + kWindow +
                  "\nset_read_mode 1\nbg1 bg01\nsp1 ch\nse2 chime\nこんにちは\nret\ntitle\n");
    ASSERT_TRUE(WritePng(src / "cg" / "bg01.png", 4, 4, 0xFF0000FF));
    ASSERT_TRUE(WritePng(src / "cg" / "ch.png", 4, 4, 0x80FF0000));
    WriteText(src / "wav" / "chime.ogg", "OggS");
    ToolResult r = RunTool("lumeno-lint", {src.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    WriteText(src / "scr" / "_Open.txt", "wait 1\n\xF0\x9F\x98\x80\n");
    r = RunTool("lumeno-lint", {src.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("scr/_Open.txt:2: a character has no Shift-JIS (CP932) form"), std::string::npos) << r.out;
}

// Values, the way out of a script, and the nearest word or label for a slip of the keyboard.
TEST(Lint, ValuesEndsAndSuggestions) {
    fs::path game = FreshDir("lint_values");
    const struct {
        const char* name;
        const char* text;
        int line;
        const char* finding;  // "" for a script without findings
    } cases[] = {
        {"letters", "wait abc\ntitle\n", 1, "\"wait\" takes a number or an expression; \"abc\" is neither"},
        {"decimal", "sleep .5\ntitle\n", 1, "\"sleep\" takes a number or an expression; \".5\" is neither"},
        {"expression", "wait A*2+F3\nsleep 0.5\ntitle\n", 0, ""},
        {"runs_off", "wait 1\nこんにちは\nret\n", 3, "the script's end can be reached without title, change, goto"},
        {"after_goto", "@a\nwait 1\ngoto a\n@b\nwait 2\n", 5, "the script's end can be reached"},
        {"closed", "@a\nwait 1\ngoto a\n", 0, ""},
        {"last_in_block", "[A=1]\n{\n  title\n}\n", 0, ""},
        {"typo", "wiat 1\ntitle\n", 1, "unknown command word \"wiat\" (did you mean \"wait\"?)"},
        {"far", "zzzzqq 1\ntitle\n", 1, "unknown command word \"zzzzqq\"\n"},
        {"label", "@start\nwait 1\ngoto strat\n", 3,
         "goto target \"@strat\" is not a label of this script (did you mean \"@start\"?)"},
    };
    WriteText(game / "scr" / "_Open.scr", EngineForm(std::string(kWindow) + "\ntitle\n"));
    for (const auto& c : cases) WriteText(game / "scr" / (std::string(c.name) + ".scr"), EngineForm(c.text));
    ToolResult r = RunTool("lumeno-lint", {game.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto findings = Parse(r.out);
    for (const auto& c : cases) {
        std::string file = std::string("scr/") + c.name + ".scr";
        SCOPED_TRACE(file);
        int n = 0;
        for (const auto& f : findings)
            if (f.file == file) {
                ++n;
                EXPECT_EQ(f.line, c.line) << f.what;
                EXPECT_NE((f.what + "\n").find(c.finding), std::string::npos) << f.what;
            }
        EXPECT_EQ(n, *c.finding ? 1 : 0) << r.out;
    }
}

// Pictures the engine would refuse or show otherwise than saved are named with what lumeno-build
// does about them; in a game folder, loose or archived.
TEST(Lint, PicturesTheEngineWouldRefuse) {
    fs::path src = FreshDir("lint_pictures");
    WriteText(src / "scr" / "_Open.txt", std::string(kWindow) + "\ntitle\n");
    const std::vector<SourceLayer> layers = {Solid("a", 0, 0, 8, 8, 0xFFFF0000u), Solid("b", 1, 1, 2, 2, 0xFF00FF00u)};
    SourceLayer background = layers[0];
    background.background = true;
    SourceOptions zip, deep, large, cmyk;
    zip.compression = 2;
    deep.depth = 16;
    large.psb = true;
    cmyk.mode = 4;
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* finding;
    } cases[] = {
        {"background.psd", WriteSourcePsd(8, 8, {background, layers[1]}, {}),
         "a layer without transparency (Background) \"a\"); lumeno-build converts it"},
        {"zip.psd", WriteSourcePsd(8, 8, layers, zip), "(deflated channels); lumeno-build converts it"},
        {"deep.psd", WriteSourcePsd(8, 8, layers, deep), "(16-bit channels); lumeno-build converts it"},
        {"large.psd", WriteSourcePsd(8, 8, layers, large), "(a large document (PSB)); lumeno-build converts it"},
        {"cmyk.psd", WriteSourcePsd(8, 8, layers, cmyk), "CMYK colour cannot be converted"},
        {"photo.png", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, "a JPEG file named .png"},
        {"deep.bmp",
         [] {
             std::vector<uint8_t> b(70, 0);
             b[0] = 'B', b[1] = 'M', b[14] = 40, b[18] = 2, b[22] = 2, b[26] = 1, b[28] = 32;
             return b;
         }(),
         "32-bit BMP is not read by the engine"},
        {"fine.psd", WriteSourcePsd(8, 8, layers, {}), ""},
    };
    fs::create_directories(src / "cg");
    for (const auto& c : cases) ASSERT_TRUE(lumeno::pack::WriteWholeFile((src / "cg" / c.file).string(), c.bytes));
    ToolResult r = RunTool("lumeno-lint", {src.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        size_t at = r.out.find(std::string("cg/") + c.file + ": ");
        if (!*c.finding) {
            EXPECT_EQ(at, std::string::npos) << r.out;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_NE(r.out.substr(at, r.out.find('\n', at) - at).find(c.finding), std::string::npos) << r.out;
    }
    // Built into a game, the same picture in cg.dat is named as the archive holds it.
    fs::path game = FreshDir("lint_pictures_game");
    WriteText(game / "scr" / "_Open.scr", EngineForm(std::string(kWindow) + "\ntitle\n"));
    auto deepFile = WriteSourcePsd(8, 8, layers, deep);
    lumeno::ScrambleHead(deepFile.data(), deepFile.size(), lumeno::PsdHeadKey());
    ASSERT_TRUE(lumeno::pack::WriteArchive((game / "cg.dat").string(), {{"deep.psd", deepFile}}, lumeno::ArchiveKey()));
    r = RunTool("lumeno-lint", {game.string()});
    EXPECT_NE(r.out.find("cg.dat:deep.psd: the engine does not show this picture as saved (16-bit channels); build"),
              std::string::npos)
        << r.out;
}

// A UTF-8 game: lumeno-build keeps its scripts as they are, the lint reads its text lines (a
// backquote, a letter outside ASCII), reports invalid UTF-8 and right-to-left text; in any game a
// line of unknown words that reads like a sentence gets the backquote hint.
TEST(Lint, Utf8GamesAndTextLines) {
    fs::path src = FreshDir("lint_utf8");
    // the game's own font draws Latin, Greek, Cyrillic and Hebrew, not Hangul nor kanji
    WriteText(src / "game.cfg", "Encoding = UTF-8\nFont = fonts/DejaVuSans.ttf\n");
    fs::create_directories(src / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", src / "fonts" / "DejaVuSans.ttf");
    const std::string open = std::string(kWindow) + "\n`Hello there, world.\nÉlodie sourit.\n안녕 하세요\nret\ntitle\n";
    WriteText(src / "scr" / "_Open.txt", open);
    WriteText(src / "scr" / "rtl.txt", std::string(kWindow) + "\n`שלום עולם\nret\ntitle\n");
    WriteText(src / "scr" / "bad.txt", "wait 1\n`ab\xC3\n");
    ToolResult r = RunTool("lumeno-lint", {src.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto findings = Parse(r.out);
    ASSERT_EQ(findings.size(), 3u) << r.out;
    EXPECT_EQ(findings[0].file, "scr/_Open.txt");
    EXPECT_EQ(findings[0].line, 4);
    EXPECT_NE(findings[0].what.find("no font of game.cfg (Font, FontFallback) draws \"안녕하세요\""), std::string::npos)
        << findings[0].what;
    EXPECT_EQ(findings[1].file, "scr/bad.txt");
    EXPECT_EQ(findings[1].line, 2);
    EXPECT_NE(findings[1].what.find("not valid UTF-8"), std::string::npos) << findings[1].what;
    EXPECT_EQ(findings[2].file, "scr/rtl.txt");
    EXPECT_EQ(findings[2].line, 2);
    EXPECT_NE(findings[2].what.find("right-to-left"), std::string::npos) << findings[2].what;

    // the build keeps the UTF-8 text byte for byte after the marker
    fs::remove(src / "scr" / "rtl.txt");
    fs::remove(src / "scr" / "bad.txt");
    fs::path out = FreshDir("lint_utf8_game");
    ToolResult b = RunTool("lumeno-build", {src.string(), out.string()});
    ASSERT_EQ(b.exitCode, 0) << b.out << b.err;
    Archive archive;
    ASSERT_TRUE(archive.Open((out / "scr.dat").c_str(), std::span<const uint8_t>(lumeno::ArchiveKey())));
    std::vector<uint8_t> scr;
    ASSERT_TRUE(archive.Read("scr\\_Open.scr", &scr));
    std::string crlf;
    for (char c : open) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(std::string(scr.begin(), scr.end()), "N" + crlf);

    // a Shift-JIS game: a sentence of unknown words is text without its backquote
    fs::path sj = FreshDir("lint_sentence");
    WriteText(sj / "scr" / "_Open.scr", EngineForm(std::string(kWindow) + "\nThe rain had stopped at last.\n`It had.\nret\ntitle\n"));
    r = RunTool("lumeno-lint", {sj.string()});
    findings = Parse(r.out);
    ASSERT_EQ(findings.size(), 1u) << r.out;
    EXPECT_EQ(findings[0].line, 2);
    EXPECT_NE(findings[0].what.find("unknown command word \"The\" (a line of text? start it with a backquote"),
              std::string::npos)
        << findings[0].what;
}
