#pragma once
// A key/value list of up to 1000 text pairs with add-or-replace and exact or case-insensitive lookup.
// Instances hold the defined words of `define` and the CG registry of `def_cg`.
#include <string>
#include <vector>

class NameList {
public:
    static constexpr int kCapacity = 1000;

    // Fails when the list is full, even when the key is already present.
    bool Add(const std::string& key, const std::string& value);
    // exact: byte for byte; otherwise ASCII letters compare without case. Null when not found.
    const std::string* Find(const std::string& key, bool exact);

    int count() const { return static_cast<int>(keys_.size()); }
    int cursor() const { return cursor_; }
    const std::string& KeyAt(int i) const { return keys_[i]; }
    const std::string& ValueAt(int i) const { return values_[i]; }
    void Clear();

private:
    std::vector<std::string> keys_, values_;
    int cursor_ = 0;
};

namespace lumeno {
// ASCII case-insensitive equality (the engine's file-name comparison).
bool EqualsNoCase(const std::string& a, const std::string& b);
}
