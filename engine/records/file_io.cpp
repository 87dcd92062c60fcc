#include "engine/records/file_io.h"

#include <cstdio>

#include "platform/file.h"
#include "platform/files.h"

namespace lumeno::records {

bool WriteFileReplacing(const std::string& windowsPath, const void* data, size_t size) {
    return platform::ReplaceFile(platform::MapPath(windowsPath), data, size);
}

bool ReadWholeFile(const std::string& windowsPath, std::vector<unsigned char>* out) {
    out->clear();
    FILE* f = std::fopen(platform::MapPath(windowsPath).c_str(), "rb");
    if (!f) return false;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool FileReadable(const std::string& windowsPath) {
    FILE* f = std::fopen(platform::MapPath(windowsPath).c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace lumeno::records
