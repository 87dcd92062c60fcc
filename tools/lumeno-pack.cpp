// lumeno-pack: makes, lists and unpacks data archives, and scrambles scripts.
//
//   lumeno-pack create [--plain] [--key K] ARCHIVE FILE...
//   lumeno-pack list [--plain] [--key K] ARCHIVE
//   lumeno-pack extract [--plain] [--key K] ARCHIVE DIR
//   lumeno-pack scramble-script [--key K] IN OUT
//   lumeno-pack unscramble-script [--key K] IN OUT
//
// Tables are scrambled with the game's key unless --plain is given (sound archives are plain).
// K is hex digits ("4C756D") or quoted text ("\"Lumeno7\""), as ArchiveKey in game.cfg;
// --config FILE takes the key from a game's game.cfg instead.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lumeno_version.h"
#include "engine/common/gameconfig.h"
#include "engine/resources/archive.h"
#include "platform/encoding.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/tool_config.h"
#include "tools/lib/tool_messages.h"

namespace {

int Help() {
    std::fprintf(stdout,
                 "usage: lumeno-pack create [--plain] [--key K] ARCHIVE FILE...\n"
                 "       lumeno-pack list [--plain] [--key K] ARCHIVE\n"
                 "       lumeno-pack extract [--plain] [--key K] ARCHIVE DIR\n"
                 "       lumeno-pack scramble-script [--key K] IN OUT\n"
                 "       lumeno-pack unscramble-script [--key K] IN OUT\n"
                 "K: hex bytes (4C756D654E6F37) or quoted text (\"LuMeNo7\"); default: the built-in key\n"
                 "--config FILE: take the key from a game configuration file (its ArchiveKey)\n");
    return 0;
}

int Usage(const std::string& what) { return lumeno::tools::UsageError("lumeno-pack", what); }

int Fail(const std::string& message) {
    std::fprintf(stderr, "lumeno-pack: %s\n", message.c_str());
    return 1;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens an archive and checks every entry; the tool refuses damaged archives as a whole.
bool OpenChecked(Archive* arc, const std::string& path, const std::vector<uint8_t>& key, std::string* error) {
    if (!arc->Open(path.c_str(), std::span<const uint8_t>(key))) {
        *error = "cannot read " + path + " (missing, or its header or table is damaged)";
        return false;
    }
    for (int32_t i = 0; i < arc->GetCount(); ++i) {
        if (!arc->GetEntry(i)->valid) {
            *error = path + ": entry " + std::to_string(i) + " points outside the file";
            return false;
        }
    }
    return true;
}

int Create(const std::string& archive, const std::vector<std::string>& files, const std::vector<uint8_t>& key) {
    std::vector<lumeno::pack::ArchiveFile> entries;
    for (const auto& file : files) {
        // File names are UTF-8 here; entry names are CP932 as the engine compares them.
        entries.push_back({lumeno::platform::ToCp932(BaseName(file)), file});
    }
    // The files are copied into the archive a piece at a time: memory stays small for any size.
    std::string error;
    if (!lumeno::pack::WriteArchiveFromFiles(archive, entries, key, &error)) return Fail(error);
    return 0;
}

int List(const std::string& archive, const std::vector<uint8_t>& key) {
    Archive arc;
    std::string error;
    if (!OpenChecked(&arc, archive, key, &error)) return Fail(error);
    for (int32_t i = 0; i < arc.GetCount(); ++i) {
        const Archive::Entry* e = arc.GetEntry(i);
        std::printf("%10u %10u  %s\n", e->offset, e->size, lumeno::platform::ToUtf8(e->name).c_str());
    }
    return 0;
}

int Extract(const std::string& archive, const std::string& dir, const std::vector<uint8_t>& key) {
    Archive arc;
    std::string error;
    if (!OpenChecked(&arc, archive, key, &error)) return Fail(error);
    // Every name is checked before anything is written, so a hostile archive writes nothing.
    for (int32_t i = 0; i < arc.GetCount(); ++i) {
        std::string why;
        if (!lumeno::pack::ValidEntryName(arc.GetName(i), &why))
            return Fail(archive + ": entry " + std::to_string(i) + ": " + why);
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (int32_t i = 0; i < arc.GetCount(); ++i) {
        std::vector<uint8_t> data(arc.GetEntry(i)->size);
        if (!arc.SelectIndex(i)) return Fail("cannot read entry " + std::to_string(i));
        size_t done = 0;
        while (done < data.size()) {
            int32_t n = arc.Read(data.data() + done, static_cast<int32_t>(std::min<size_t>(data.size() - done, 1u << 30)));
            if (n <= 0) return Fail("short entry " + std::to_string(i));
            done += static_cast<size_t>(n);
        }
        std::string name = lumeno::platform::ToUtf8(arc.GetName(i));
        // The conversion may not bring back a separator; check the name the file system will see.
        if (name.find('/') != std::string::npos || name == "." || name == "..")
            return Fail("entry " + std::to_string(i) + " has an unusable name");
        if (!lumeno::pack::WriteWholeFile(dir + "/" + name, data)) return Fail("cannot write " + dir + "/" + name);
    }
    return 0;
}

int ScriptTool(bool scramble, const std::string& in, const std::string& out, const std::vector<uint8_t>& key) {
    std::vector<uint8_t> text;
    if (!lumeno::pack::ReadWholeFile(in, &text)) return Fail("cannot read " + in);
    if (text.empty()) return Fail(in + " is empty");
    bool ok = scramble ? lumeno::ScrambleScript(&text, key) : lumeno::UnscrambleScript(&text, key);
    if (!ok) return Fail(in + (scramble ? " is scrambled already (first byte \"X\")" : " is not scrambled"));
    if (!lumeno::pack::WriteWholeFile(out, text)) return Fail("cannot write " + out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (lumeno::PrintVersionIfAsked(argc, argv, "lumeno-pack")) return 0;
    if (argc < 2) return Usage("give a command: create, list, extract, scramble-script or unscramble-script");
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") return Help();
    bool plain = false;
    std::vector<uint8_t> key(std::begin(lumeno::kDefaultArchiveKey), std::end(lumeno::kDefaultArchiveKey));
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--plain") {
            plain = true;
        } else if (a == "--key") {
            if (++i >= argc) return Usage("--key needs a value");
            if (!lumeno::ParseBytes(argv[i], &key)) return Fail("bad key: " + std::string(argv[i]));
        } else if (a == "--config" || a.rfind("--config=", 0) == 0) {
            std::vector<std::string> opt = {a};
            if (a == "--config") {
                if (++i >= argc) return Usage("--config needs a file (the game's game.cfg)");
                opt.push_back(argv[i]);
            }
            lumeno::tools::ToolConfig config;
            std::string error;
            if (!config.Take(&opt, &error)) return Fail(error);
            key = lumeno::ArchiveKey();
        } else if (a == "--") {
            for (++i; i < argc; ++i) args.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option \"" + a + "\"");
        } else {
            args.push_back(a);
        }
    }
    std::vector<uint8_t> tableKey = plain ? std::vector<uint8_t>() : key;
    if (command == "create" && args.size() >= 1)
        return Create(args[0], std::vector<std::string>(args.begin() + 1, args.end()), tableKey);
    if (command == "list" && args.size() == 1) return List(args[0], tableKey);
    if (command == "extract" && args.size() == 2) return Extract(args[0], args[1], tableKey);
    if (command == "scramble-script" && args.size() == 2) return ScriptTool(true, args[0], args[1], key);
    if (command == "unscramble-script" && args.size() == 2) return ScriptTool(false, args[0], args[1], key);
    for (const char* known : {"create", "list", "extract", "scramble-script", "unscramble-script"})
        if (command == known) return Usage("wrong number of files for \"" + command + "\"");
    return Usage("unknown command \"" + command + "\"");
}
