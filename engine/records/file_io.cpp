/*
 * Handles disk access for the record files. Every open, rename or replace first maps the
 * Windows-form path through MapPath. Writes go through the platform's replace call, and reads load
 * a whole file up to a size cap. A failed write becomes one engine error report, and a
 * process-wide set of reported names can limit that to once per path per run. A damaged file is
 * renamed to the first free ".damaged" name.
 */
#include "engine/records/file_io.h"

#include <cstdio>
#include <set>

#include "engine/resources/system_error.h"
#include "platform/encoding.h"

#include "platform/file.h"
#include "platform/files.h"

namespace lumeno::records {

bool WriteFileReplacing(const std::string& windowsPath, const void* data, size_t size) {
    return platform::ReplaceFile(platform::MapPath(windowsPath), data, size);
}

bool ReadWholeFile(const std::string& windowsPath, std::vector<unsigned char>* out, size_t maxBytes,
                   bool* tooLarge) {
    out->clear();
    if (tooLarge) *tooLarge = false;
    platform::File f;
    if (!f.Open(platform::MapPath(windowsPath), platform::FileMode::Read)) return false;
    const int64_t size = f.Size();
    // A negative size from Size() counts as too large, and it is tested before the unsigned cast.
    if (size < 0 || uint64_t(size) > maxBytes) {
        if (tooLarge) *tooLarge = true;
        return false;
    }
    out->resize(size_t(size));
    // The vector is sized to the reported length, then shrunk to the count Read returns, so a
    // short read keeps only the bytes read.
    out->resize(f.Read(out->data(), out->size()));
    return true;
}

bool FileReadable(const std::string& windowsPath) {
    FILE* f = std::fopen(platform::MapPath(windowsPath).c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

namespace {

// Lives for the whole run and is emptied only by ResetWriteFailureReports.
std::set<std::string>& Reported() {
    static std::set<std::string> names;
    return names;
}

std::string Reason() {
    using platform::FileFailure;
    switch (platform::LastFileFailure()) {
        case FileFailure::NotWritable:
            return platform::Sj("フォルダに書き込めません(読み取り専用か権限がありません)。書き込めるようにしてください");
        case FileFailure::DiskFull: return platform::Sj("ディスクの空きがありません。空きを作ってください");
        case FileFailure::NoInodes:
            return platform::Sj("ディスクにファイルを作る余地(iノード)がありません。不要なファイルを消してください");
        case FileFailure::NameTaken: return platform::Sj("同じ名前のフォルダなどがあります。取り除いてください");
        case FileFailure::Other: return platform::LastFileFailureDetail();
        case FileFailure::None: break;
    }
    // With no recorded failure the reason is empty, so the detail ends in ": ".
    return "";
}

}  // namespace

void ReportWriteFailure(const std::string& windowsPath, bool oncePerRun) {
    // insert reports false for a path already in the set, so the repeat is skipped; the first
    // failure is also recorded here.
    if (oncePerRun && !Reported().insert(windowsPath).second) return;
    const std::string detail = windowsPath + ": " + Reason();
    SystemError("SCRIPT", 4190, platform::Sj("セーブできませんでした"), detail.c_str());
}

void ResetWriteFailureReports() { Reported().clear(); }

std::string SetAsideDamaged(const std::string& windowsPath) {
    const std::string path = platform::MapPath(windowsPath);
    // Tries ".damaged", then ".damaged2" up to ".damaged99". For example, when ".damaged" and
    // ".damaged2" exist, the file becomes ".damaged3".
    for (int n = 1; n < 100; ++n) {
        const std::string suffix = n == 1 ? ".damaged" : ".damaged" + std::to_string(n);
        if (platform::GetPathInfo(path + suffix, false).exists) continue;
        // The first free name ends the search even when the rename fails; the name returned is in
        // Windows form.
        return platform::RenamePath(path, path + suffix) ? windowsPath + suffix : std::string();
    }
    return "";
}

}  // namespace lumeno::records
