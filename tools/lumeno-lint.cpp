// lumeno-lint: checks a game's scripts before a player meets their faults.
//
//   lumeno-lint [--config FILE] GAME_DIR_OR_SRC_DIR
//
// Reads every script of a game folder (loose scr/ files and the scr.dat/scr2.dat archives) or of an
// author's source folder for lumeno-build (scr/*.txt), and reports, with file and line: unknown
// command words and wrong parameter counts, goto labels and change/change_kaisou scripts that do not
// exist, pictures and sounds found neither loose nor in the archives, unbalanced blocks, words and
// lines longer than the engine keeps, too many voice units, text past the message window or before
// any window, scripts not in the engine's form (marker byte, Shift-JIS, CR LF) and rain drawn in a
// colour with alpha 0. Exit code: 0 clean, 1 findings, 2 usage or unreadable folder.
#include <cstdio>
#include <string>
#include <vector>

#include "lumeno_version.h"
#include "engine/common/gameconfig.h"
#include "platform/encoding.h"
#include "platform/fonts.h"
#include "tools/lib/tool_config.h"
#include "tools/lib/tool_messages.h"
#include "tools/lint/lint.h"

int main(int argc, char** argv) {
    if (lumeno::PrintVersionIfAsked(argc, argv, "lumeno-lint")) return 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    lumeno::tools::ToolConfig config;
    std::string error;
    if (!config.Take(&args, &error)) return lumeno::tools::UsageError("lumeno-lint", error);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs("usage: lumeno-lint [--config FILE] GAME_DIR_OR_SRC_DIR\n", stdout);
        return 0;
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return lumeno::tools::UsageError("lumeno-lint", args.size() > 1
                                                            ? "give one folder, not " + std::to_string(args.size())
                                                        : args.empty() ? "give the game or source folder to check"
                                                                       : "unknown option \"" + args[0] + "\"");
    const std::string dir = args[0];
    if (config.path.empty()) {
        std::string cfg = dir + "/" + lumeno::kGameConfigFile;
        lumeno::GameCfg().Load(cfg);  // a missing file leaves the built-in keys
    }
    // the game's encoding decides how its scripts read
    lumeno::platform::SetTextEncoding(lumeno::GameUsesUtf8() ? lumeno::platform::TextEncoding::Utf8
                                                             : lumeno::platform::TextEncoding::ShiftJis);
    // the game's own fonts, for the characters none of them draws
    {
        std::vector<std::string> fonts;
        for (const std::string& f : lumeno::GameFontFiles()) fonts.push_back(dir + "/" + f);
        const std::string bold = lumeno::GameBoldFontFile();
        lumeno::platform::SetGameFontFiles(fonts, bold.empty() ? bold : dir + "/" + bold);
        for (const std::string& bad : lumeno::platform::UnreadableGameFontFiles())
            std::printf("%s: game.cfg names a font file that cannot be read as a font\n", bad.c_str());
    }
    if (!lumeno::lint::RegisterEngineCommands())
        std::fputs("lumeno-lint: warning: the command table lacks some of the engine's words\n", stderr);
    lumeno::lint::Game game;
    if (!lumeno::lint::LoadGame(dir, &game, &error)) {
        std::fprintf(stderr, "lumeno-lint: %s\n", error.c_str());
        return 2;
    }
    auto findings = lumeno::lint::Check(game);
    for (auto f : findings) {
        for (auto& c : f.what)
            if (c == '\r' || c == '\n') c = ' ';  // one finding, one line
        if (f.line > 0) std::printf("%s:%d: %s\n", f.file.c_str(), f.line, f.what.c_str());
        else std::printf("%s: %s\n", f.file.c_str(), f.what.c_str());
    }
    std::fprintf(stderr, "lumeno-lint: %zu script(s), %zu finding(s)\n", game.scripts.size(), findings.size());
    return findings.empty() ? 0 : 1;
}
