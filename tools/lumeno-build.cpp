// lumeno-build: makes a playable game folder from an author's source folder.
//
//   lumeno-build [--config FILE] [--scramble-scripts] [--loose] [--quality Q] SRC_DIR OUT_DIR
//
// SRC_DIR holds scr/ (scripts: NAME.txt in UTF-8 or Shift-JIS with any line ends; NAME.scr files
// already in the engine's form are kept), cg/ (NAME.png, NAME.psd, NAME.bmp, or a folder NAME/ of PNG
// layers), wav/ (NAME.wav, NAME.ogg, NAME.flac, NAME.mp3, NAME.opus) and an optional game.cfg;
// every other file or folder is copied as it is (movies, MIDI files, soundfonts). OUT_DIR receives
// scr.dat, cg.dat and wav.dat made with the game's keys (game.cfg of SRC_DIR, or --config), game.cfg
// and the copied files; with --loose it receives the folders scr/, cg/ and wav/ instead of the
// archives.
//
// Layered pictures as art tools save them (a Background layer, groups, hidden layers, masks,
// deflated or 16-bit channels, large documents, no merged image) are converted to the engine's form:
// 8-bit RGB, one frame per layer from the bottom layer up, groups flattened into their layers and
// their records removed, masks applied, four PackBits channels per frame. Hidden layers stay frames,
// so a script's cell numbers match the layer list of the art tool; "PsdHiddenLayers = drop" in
// game.cfg leaves them out. A file already in the engine's form is kept byte for byte. CMYK, indexed
// and 32-bit floating-point pictures are refused. MP3 and Opus sounds are decoded through FFmpeg.
//
// Each file that cannot be converted is reported once, with its reason; nothing is written then and
// the exit code is 1 (2 for a usage error), 0 when everything was converted.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "lumeno_version.h"
#include "engine/common/ascii.h"
#include "engine/common/gameconfig.h"
#include "engine/resources/unpack.h"
#include "platform/encoding.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/source_convert.h"
#include "tools/lib/tool_config.h"
#include "tools/lib/tool_messages.h"

namespace fs = std::filesystem;
using lumeno::pack::ArchiveInput;

namespace {

int Help() {
    std::fputs(
        "usage: lumeno-build [--config FILE] [--scramble-scripts] [--loose] [--quality Q] SRC_DIR OUT_DIR\n"
        "  SRC_DIR: scr/ (NAME.txt scripts, UTF-8 or Shift-JIS), cg/ (PNG, PSD, BMP, or a folder of PNG\n"
        "  layers), wav/ (WAVE, Ogg Vorbis, FLAC, MP3, Opus), game.cfg; other files are copied as they are.\n"
        "  Layered pictures from art tools are converted; game.cfg \"PsdHiddenLayers = drop\" leaves\n"
        "  their hidden layers out.\n",
        stdout);
    return 0;
}

int UsageError(const std::string& what) { return lumeno::tools::UsageError("lumeno-build", what); }

int g_failures = 0;

void Problem(const fs::path& file, const std::string& why) {
    std::fprintf(stderr, "lumeno-build: %s: %s\n", file.string().c_str(), why.c_str());
    ++g_failures;
}

// The files and folders of a source folder in name order (hidden ones and editor backups left out).
std::vector<fs::directory_entry> Entries(const fs::path& dir) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.' || name.back() == '~') continue;
        out.push_back(e);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return out;
}

// Adds an entry unless its name is unusable in an archive or already taken (ASCII case ignored, as
// the engine looks names up).
void Add(std::vector<ArchiveInput>* list, const fs::path& from, const std::string& utf8Name, std::vector<uint8_t> data) {
    std::string name = lumeno::platform::ToCp932(utf8Name);
    std::string why;
    if (!lumeno::pack::ValidEntryName(name, &why)) return Problem(from, "the name \"" + utf8Name + "\": " + why);
    for (const auto& e : *list) {
        if (e.name.size() == name.size() &&
            std::equal(e.name.begin(), e.name.end(), name.begin(), [](char a, char b) {
                return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
            }))
            return Problem(from, "\"" + utf8Name + "\" is made twice (another source has the same name)");
    }
    list->push_back({std::move(name), std::move(data)});
}

void Scripts(const fs::path& dir, bool scramble, const std::vector<uint8_t>& key, std::vector<ArchiveInput>* out) {
    for (const auto& e : Entries(dir)) {
        const fs::path& p = e.path();
        std::string ext = lumeno::tools::Extension(p.string());
        if (!e.is_regular_file() || (ext != ".txt" && ext != ".scr")) {
            Problem(p, "not a script (NAME.txt source, or NAME.scr in the engine's form)");
            continue;
        }
        std::vector<uint8_t> data, script;
        if (!lumeno::pack::ReadWholeFile(p.string(), &data)) {
            Problem(p, "cannot read the file");
            continue;
        }
        std::string why;
        if (ext == ".scr") {
            if (data.empty() || (data[0] != 'N' && data[0] != 'X')) {
                Problem(p, "a .scr file must already be in the engine's form (marker byte \"N\" or \"X\"); "
                           "name a source script NAME.txt");
                continue;
            }
            script = std::move(data);
        } else if (!lumeno::tools::ConvertScriptSource(data, &script, &why)) {
            Problem(p, why);
            continue;
        }
        if (scramble && script[0] == 'N') lumeno::ScrambleScript(&script, key);
        Add(out, p, lumeno::tools::Stem(p.string()) + ".scr", std::move(script));
    }
}

void Pictures(const fs::path& dir, bool dropHidden, std::vector<ArchiveInput>* out) {
    for (const auto& e : Entries(dir)) {
        const fs::path& p = e.path();
        std::vector<uint8_t> data;
        std::string ext, why;
        bool ok;
        if (e.is_directory()) {
            ok = lumeno::tools::ConvertPictureFolder(p.string(), &data, &why);
            ext = ".psd";
        } else {
            std::string note;
            ok = lumeno::tools::ConvertPicture(p.string(), lumeno::PsdHeadKey(), lumeno::BmpHeadKey(), &data, &ext,
                                               &why, dropHidden, &note);
            if (ok && !note.empty()) std::printf("lumeno-build: %s: %s\n", p.string().c_str(), note.c_str());
        }
        if (!ok) {
            Problem(p, why);
            continue;
        }
        std::string stem = e.is_directory() ? p.filename().string() : lumeno::tools::Stem(p.string());
        Add(out, p, stem + ext, std::move(data));
    }
}

void Sounds(const fs::path& dir, float quality, std::vector<ArchiveInput>* out) {
    for (const auto& e : Entries(dir)) {
        const fs::path& p = e.path();
        std::vector<uint8_t> data;
        std::string why;
        if (!e.is_regular_file()) {
            Problem(p, "not a sound file");
            continue;
        }
        std::string note;
        if (!lumeno::tools::ConvertSound(p.string(), quality, &data, &why, &note)) {
            Problem(p, why);
            continue;
        }
        if (!note.empty()) std::printf("lumeno-build: %s: %s\n", p.string().c_str(), note.c_str());
        Add(out, p, lumeno::tools::Stem(p.string()) + ".wav", std::move(data));
    }
}

bool WriteLoose(const fs::path& dir, const std::vector<ArchiveInput>& entries) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const auto& e : entries) {
        fs::path to = dir / lumeno::platform::ToUtf8(e.name);
        if (!lumeno::pack::WriteWholeFile(to.string(), e.data)) {
            Problem(to, "cannot write the file");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (lumeno::PrintVersionIfAsked(argc, argv, "lumeno-build")) return 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    lumeno::tools::ToolConfig config;
    std::string error;
    if (!config.Take(&args, &error)) return UsageError(error);
    bool scramble = false, loose = false;
    float quality = 0.4f;
    std::vector<std::string> dirs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--scramble-scripts") scramble = true;
        else if (a == "--loose") loose = true;
        else if (a == "--quality" && i + 1 < args.size()) quality = float(std::atof(args[++i].c_str()));
        else if (a == "-h" || a == "--help") return Help();
        else if (a.size() > 1 && a[0] == '-') return UsageError("unknown option \"" + a + "\"");
        else dirs.push_back(a);
    }
    if (dirs.size() != 2)
        return UsageError(dirs.size() < 2 ? "give the source folder and the game folder to make"
                                          : "too many folders: give only SRC_DIR and OUT_DIR");
    if (quality < -0.1f || quality > 1.0f) {
        std::fputs("lumeno-build: --quality must lie between -0.1 and 1.0\n", stderr);
        return 2;
    }
    const fs::path src = dirs[0], out = dirs[1];
    std::error_code ec;
    if (!fs::is_directory(src / "scr", ec)) {
        std::fprintf(stderr, "lumeno-build: %s has no scr/ folder of scripts\n", src.string().c_str());
        return 2;
    }
    // Without --config the source folder's own game.cfg gives the keys.
    fs::path cfg = config.path.empty() ? src / lumeno::kGameConfigFile : fs::path(config.path);
    if (config.path.empty() && fs::exists(cfg, ec) && !config.Load(cfg.string(), &error)) {
        std::fprintf(stderr, "lumeno-build: %s\n", error.c_str());
        return 2;
    }

    // A UTF-8 game keeps its scripts and entry names in UTF-8.
    lumeno::platform::SetTextEncoding(lumeno::GameUsesUtf8() ? lumeno::platform::TextEncoding::Utf8
                                                             : lumeno::platform::TextEncoding::ShiftJis);
    std::vector<ArchiveInput> scripts, pictures, sounds;
    Scripts(src / "scr", scramble, lumeno::ArchiveKey(), &scripts);
    const bool dropHidden = lumeno::AsciiCaseCompare(lumeno::GameCfg().GetString("PsdHiddenLayers").c_str(), "drop") == 0;
    Pictures(src / "cg", dropHidden, &pictures);
    Sounds(src / "wav", quality, &sounds);
    bool hasOpen = std::any_of(scripts.begin(), scripts.end(), [](const ArchiveInput& e) {
        return e.name.size() == 9 && lumeno::AsciiCaseCompare(e.name.c_str(), "_Open.scr") == 0;
    });
    if (!hasOpen) Problem(src / "scr", "no _Open script: the engine starts a game with scr/_Open");
    // A game made of some of its sources would play with holes: nothing is written then.
    if (g_failures) {
        std::fprintf(stderr, "lumeno-build: %d source(s) could not be converted; %s was not written\n", g_failures,
                     out.string().c_str());
        return 1;
    }

    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "lumeno-build: cannot make %s: %s\n", out.string().c_str(), ec.message().c_str());
        return 1;
    }
    if (loose) {
        WriteLoose(out / "scr", scripts);
        WriteLoose(out / "cg", pictures);
        WriteLoose(out / "wav", sounds);
    } else {
        // Archived pictures carry their head scrambled with the loader's key.
        for (auto& e : pictures) {
            bool psd = lumeno::tools::Extension(e.name) == ".psd";
            lumeno::ScrambleHead(e.data.data(), e.data.size(), psd ? lumeno::PsdHeadKey() : lumeno::BmpHeadKey());
        }
        std::vector<uint8_t> key = lumeno::ArchiveKey();
        const struct {
            const char* name;
            const std::vector<ArchiveInput>& list;
            bool scrambledTable;
        } archives[] = {{"scr.dat", scripts, true}, {"cg.dat", pictures, true}, {"wav.dat", sounds, false}};
        for (const auto& a : archives) {
            if (!lumeno::pack::WriteArchive((out / a.name).string(), a.list,
                                            a.scrambledTable ? std::span<const uint8_t>(key) : std::span<const uint8_t>(),
                                            &error))
                Problem(out / a.name, error);
        }
    }
    if (fs::exists(cfg, ec) && !fs::equivalent(cfg, out / lumeno::kGameConfigFile, ec)) {
        fs::copy_file(cfg, out / lumeno::kGameConfigFile, fs::copy_options::overwrite_existing, ec);
        if (ec) Problem(out / lumeno::kGameConfigFile, ec.message());
    }
    // Everything else of the source folder is the game's own loose files.
    for (const auto& e : Entries(src)) {
        std::string name = e.path().filename().string();
        if (name == "scr" || name == "cg" || name == "wav" || name == lumeno::kGameConfigFile) continue;
        fs::copy(e.path(), out / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) Problem(e.path(), "cannot copy: " + ec.message());
    }
    std::printf("lumeno-build: %zu script(s), %zu picture(s), %zu sound(s) -> %s%s\n", scripts.size(),
                pictures.size(), sounds.size(), out.string().c_str(), g_failures ? " (with problems, see above)" : "");
    return g_failures ? 1 : 0;
}
