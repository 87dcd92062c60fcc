/*
 * Recognises the half-written temporary copies a killed run left in the game folder and deletes
 * them. IsWriteLeftover strips the temporary suffix and matches what remains against the settings
 * file, save files, their thumbnails and screenshots; RemoveWriteLeftovers counts only successful
 * removals.
 */
#include "engine/shell/leftovers.h"

#include <cctype>

#include "engine/common/settings.h"
#include "platform/file.h"

namespace lumeno::shell {
namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Digits(const std::string& s, size_t from, size_t count) {
    if (from + count > s.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

bool IsWriteLeftover(const std::string& name) {
    const std::string tmp = platform::TemporaryNameFor("");
    // A name that is only the suffix has no file before it, so it is never a leftover.
    if (!EndsWith(name, tmp) || name.size() == tmp.size()) return false;
    const std::string file = name.substr(0, name.size() - tmp.size());
    if (file == SettingsFileName() || file == "SaveXXX.dat") return true;
    // "Save%03d.dat" and its thumbnails "Save%03ds.bmp" and "Save%03db.bmp"
    if (file.size() >= 11 && file.compare(0, 4, "Save") == 0 && Digits(file, 4, 3)) {
        const std::string rest = file.substr(7);
        if (rest == ".dat" || rest == "s.bmp" || rest == "b.bmp") return true;
    }
    // screenshots "%d%02d%02d_%02d%02d%02d.bmp"
    const size_t bar = file.find('_');
    // The date part needs at least five digits, then six time digits and ".bmp":
    // "12345_678901.bmp" has bar 5 and length 16, so it matches.
    return EndsWith(file, ".bmp") && bar != std::string::npos && bar >= 5 && Digits(file, 0, bar) &&
           file.size() == bar + 1 + 6 + 4 && Digits(file, bar + 1, 6);
}

int RemoveWriteLeftovers() {
    int removed = 0;
    for (const std::string& name : platform::ListFolder("."))
        if (IsWriteLeftover(name) && platform::RemoveFile(name)) ++removed;
    return removed;
}

}  // namespace lumeno::shell
