#include "engine/records/file_io.h"

#include <cstdio>
#include <unistd.h>

#include "platform/files.h"

namespace lumeno::records {

bool WriteFileReplacing(const std::string& windowsPath, const void* data, size_t size) {
    const std::string target = platform::MapPath(windowsPath);
    const std::string temp = target + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    size_t written = size ? std::fwrite(data, 1, size, f) : 0;
    bool ok = written == size;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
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
