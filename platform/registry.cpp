/*
 * Keeps per-user string values in one text file of [key] sections and name=value lines, with names
 * compared ignoring ASCII case. RegistryRead parses the whole file on every call; RegistryWrite
 * parses it, updates the list in memory, formats the full text again and replaces the file through
 * a temporary copy, refusing texts that would not parse back unchanged.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/user_folders.h"

namespace lumeno::platform {
namespace {

// Equal length is checked first, so a name never matches a longer name that merely starts with it.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

std::vector<RegistryKey> ParseRegistryText(std::string_view text) {
    std::vector<RegistryKey> keys;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            std::string path(line.substr(1, line.size() - 2));
            RegistryKey* found = nullptr;
            for (auto& k : keys)
                if (SameName(k.path, path)) found = &k;
            if (!found) keys.push_back({path, {}});
            else if (found != &keys.back()) {
                // A key written twice: gather its values in one place, later lines winning.
                RegistryKey k = std::move(*found);
                // Moving the earlier key to the end makes keys.back() the target of the lines that
                // follow and keeps each path once in the list; for example "[A] x=1 [B] [a] x=2"
                // gives B, then A holding x=2.
                keys.erase(keys.begin() + (found - keys.data()));
                keys.push_back(std::move(k));
            }
            continue;
        }
        // The split uses the untrimmed line, so only the name is trimmed; the value is everything
        // after the first '=', and may itself hold '='.
        size_t eq = raw.find('=');
        if (eq == std::string_view::npos || keys.empty()) continue;
        std::string name(Trim(raw.substr(0, eq)));
        std::string value(raw.substr(eq + 1));  // values keep their spaces (folder names may end in one)
        if (name.empty()) continue;
        auto& vals = keys.back().values;
        bool replaced = false;
        for (auto& v : vals)
            if (SameName(v.first, name)) {
                v.second = value;
                replaced = true;
            }
        if (!replaced) vals.emplace_back(std::move(name), std::move(value));
    }
    return keys;
}

std::string FormatRegistryText(const std::vector<RegistryKey>& keys) {
    std::string out;
    for (const auto& k : keys) {
        // Nothing is escaped: the text parses back as written only because RegistryWrite has
        // refused line breaks, '=' in names and ']' in key paths.
        out += "[" + k.path + "]\n";
        for (const auto& v : k.values) out += v.first + "=" + v.second + "\n";
    }
    return out;
}

std::string RegistryFilePath() { return UserConfigFolder(false) + "/registry"; }

bool RegistryRead(const std::string& keyPath, const std::string& name, std::string* value) {
    std::ifstream in(RegistryFilePath(), std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    for (const auto& k : ParseRegistryText(ss.str())) {
        if (!SameName(k.path, keyPath)) continue;
        for (const auto& v : k.values)
            if (SameName(v.first, name)) {
                *value = v.second;
                return true;
            }
    }
    return false;
}

bool RegistryWrite(const std::string& keyPath, const std::string& name, const std::string& value) {
    // Each check keeps the entry readable back unchanged: the parser splits lines, ends a key at
    // ']', splits at the first '=', and trims and drops empty names.
    if (HasLineBreak(keyPath) || HasLineBreak(name) || HasLineBreak(value) || name.find('=') != std::string::npos ||
        keyPath.find(']') != std::string::npos || Trim(name) != name || name.empty())
        return false;
    std::string path = RegistryFilePath();
    std::vector<RegistryKey> keys;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            keys = ParseRegistryText(ss.str());
        }
    }
    RegistryKey* key = nullptr;
    for (auto& k : keys)
        if (SameName(k.path, keyPath)) key = &k;
    if (!key) {
        keys.push_back({keyPath, {}});
        key = &keys.back();
    }
    bool replaced = false;
    for (auto& v : key->values)
        if (SameName(v.first, name)) {
            v.second = value;
            replaced = true;
        }
    if (!replaced) key->values.emplace_back(name, value);

    // Nothing is written when the config folder path comes back empty.
    if (UserConfigFolder(true).empty()) return false;
    std::string text = FormatRegistryText(keys);
    std::string tmp = path + ".tmp";
    // The text goes to a side file only the user can read, which rename then puts in place in one
    // step, so a reader never sees a half-written store.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        // A write cut off by a signal is retried; a short write advances and loops for the rest.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
    }
    // fsync comes first so the renamed file holds its data; close still runs after a failed write.
    bool ok = done == text.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace lumeno::platform
