// lumeno-update-build: makes an updater that carries an engine program and the three archives, by
// appending them with an index to a copy of lumeno-update.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "lumeno_version.h"
#include "platform/file.h"
#include "updater/payload.h"

namespace {

const char* kUsage =
    "usage: lumeno-update-build --engine FILE --scr FILE --cg2 FILE --wav2 FILE -o OUTPUT\n"
    "                           [--edition NAME] [--engine-name NAME] [--updater FILE]\n"
    "\n"
    "  --engine FILE       the engine program to install (carried as EXE_DATA)\n"
    "  --scr FILE          the script archive, installed as scr.dat (EXE_DATA2)\n"
    "  --cg2 FILE          the second image archive, installed as cg2.dat (EXE_DATA3)\n"
    "  --wav2 FILE         the second sound archive, installed as wav2.dat (EXE_DATA4)\n"
    "  --edition NAME      edition name shown after the title (default: the updater's own)\n"
    "  --engine-name NAME  installed file name of the engine (default: the updater's own)\n"
    "  --updater FILE      the updater program to copy (default: lumeno-update beside this tool)\n"
    "  -o OUTPUT           the updater to write\n";

// Cuts the running program's path at the last '/'. A path without one gives ".", so the default
// updater is then looked for in the working folder.
std::string SelfDir() {
    std::string p = lumeno::platform::ExecutablePath();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// Appends `bytes` bytes of `in` from `from` to `out`; false on a short read or a failed write.
bool CopyRange(std::ifstream& in, uint64_t from, uint64_t bytes, std::ofstream& out) {
    // The buffer is 1 MiB. clear() drops end-of-file or failure flags from earlier reads so the
    // seek takes effect. A read that cannot fill the whole piece fails the copy.
    std::vector<char> buf(1 << 20);
    in.clear();
    in.seekg(std::streamoff(from));
    while (bytes > 0) {
        size_t want = bytes < buf.size() ? size_t(bytes) : buf.size();
        if (!in.read(buf.data(), std::streamsize(want))) return false;
        if (!out.write(buf.data(), std::streamsize(want))) return false;
        bytes -= want;
    }
    return true;
}

// The SHA-256 of a whole file, read in pieces.
bool DigestOf(const std::string& path, lumeno::updater::Digest* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    lumeno::updater::Sha256 digest;
    std::vector<char> buf(size_t(1) << 20);
    // The last read usually ends short and sets failbit, which ends the loop, yet gcount still
    // counts the bytes it got, so the tail is hashed; only bad() counts as a read error.
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        digest.Update(buf.data(), size_t(in.gcount()));
    }
    if (in.bad()) return false;
    *out = digest.Final();
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "lumeno-update-build: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (lumeno::PrintVersionIfAsked(argc, argv, "lumeno-update-build")) return 0;
    using namespace lumeno::updater;
    std::string files[4], output, edition, engineName, updater = SelfDir() + "/lumeno-update";
    const char* names[4] = {"EXE_DATA", "EXE_DATA2", "EXE_DATA3", "EXE_DATA4"};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Each option that takes a value maps to the string it fills, and a repeated option keeps
        // its last value. An unknown word, or a known option with no value after it, prints the
        // usage to stderr and exits with 2.
        std::string* slot = a == "--engine" ? &files[0] : a == "--scr" ? &files[1] : a == "--cg2" ? &files[2]
                          : a == "--wav2" ? &files[3] : a == "-o" ? &output : a == "--edition" ? &edition
                          : a == "--engine-name" ? &engineName : a == "--updater" ? &updater : nullptr;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!slot || i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        *slot = argv[++i];
    }
    // The four carried files and -o are required; edition and engine name may stay empty.
    for (const auto& f : files)
        if (f.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    if (output.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!IsPlainFileName(engineName, true)) return Fail("the engine name must be a plain file name: " + engineName);

    // An updater that already carries files is copied without them.
    uint64_t programSize;
    {
        Payload old;
        lumeno::platform::PathInfo st = lumeno::platform::GetPathInfo(updater);
        if (!st.exists) return Fail("cannot read " + updater);
        // Open succeeding means the file already carries data, and DataStart marks where its
        // program part ends; otherwise the whole file counts as program.
        programSize = old.Open(updater) ? old.DataStart() : st.size;
    }
    // Everything is written to OUTPUT.part, which is removed on any failure and renamed over
    // OUTPUT only when complete, so a failed build leaves an existing OUTPUT as it was.
    std::string temp = output + ".part";
    auto failPart = [&](const std::string& message) {
        lumeno::platform::RemoveFile(temp);
        return Fail(message);
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return failPart("cannot write " + temp);
        std::ifstream prog(updater, std::ios::binary);
        if (!prog || !CopyRange(prog, 0, programSize, out)) return failPart("cannot read " + updater);
        PayloadIndex index;
        index.edition = edition;
        index.engineName = engineName;
        // Offsets count from the start of the carried data rather than the file; the program size
        // goes to PayloadTail separately. Sizes 5000, 300 and 200 give offsets 0, 5000 and 5300.
        uint64_t offset = 0;
        for (int i = 0; i < 4; ++i) {
            std::ifstream in(files[i], std::ios::binary);
            lumeno::platform::PathInfo st = lumeno::platform::GetPathInfo(files[i]);
            if (!in || !st.isRegular) return failPart("cannot read " + files[i]);
            // Empty carried files are refused.
            if (st.size == 0) return failPart("empty file: " + files[i]);
            if (!CopyRange(in, 0, st.size, out)) return failPart("cannot copy " + files[i]);
            Digest digest;
            // The digest is taken by reading the file a second time, apart from the copy.
            if (!DigestOf(files[i], &digest)) return failPart("cannot read " + files[i]);
            index.entries.push_back({names[i], offset, st.size, digest});
            offset += st.size;
        }
        std::string tail = PayloadTail(index, programSize);
        // The flush makes write errors show before the rename makes the file final.
        if (!out.write(tail.data(), std::streamsize(tail.size())) || !out.flush()) return failPart("cannot write " + temp);
    }
    // The result is made executable; a failure to set the mode is not reported.
    lumeno::platform::SetPermissions(temp, 0755);
    if (!lumeno::platform::RenamePath(temp, output)) {
        lumeno::platform::RemoveFile(temp);
        return Fail("cannot write " + output);
    }
    return 0;
}
