/*
 * Keeps parallel key and value vectors plus a cursor holding the last index Find examined. Add
 * uses that cursor to replace the value of a key it found.
 */
#include "engine/records/name_list.h"

namespace lumeno {
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        // Only A to Z are folded, by adding 32; every other byte, including multibyte text,
        // compares as it is.
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}
}  // namespace lumeno

bool NameList::Add(const std::string& key, const std::string& value) {
    if (count() >= kCapacity) return false;
    if (Find(key, true)) {
        // Find leaves cursor_ on the matching index, so this overwrites that key's value. Adding
        // always matches exactly, so keys that differ only in case stay separate.
        values_[cursor_] = value;
        return true;
    }
    keys_.push_back(key);
    values_.push_back(value);
    return true;
}

const std::string* NameList::Find(const std::string& key, bool exact) {
    for (int i = 0; i < count(); ++i) {
        // The cursor is set at each index tested, so after a miss it holds count() - 1.
        cursor_ = i;
        if (exact ? keys_[i] == key : lumeno::EqualsNoCase(keys_[i], key)) return &values_[i];
    }
    return nullptr;
}

void NameList::Clear() {
    keys_.clear();
    values_.clear();
    cursor_ = 0;
}
