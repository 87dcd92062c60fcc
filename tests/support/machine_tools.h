#pragma once
// Tools of the machine that some tests run: Vorbis encoders, ImageMagick, a virtual X display, the
// General MIDI soundfont. On a developer's machine a test whose tool is missing is skipped; on CI
// (the environment variable CI set) scripts/setup-packages has installed every one of them, so a
// missing tool fails the test instead of hiding what it checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumeno::testing {

inline bool OnCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

// Whether an executable of this name is on PATH.
inline bool HaveTool(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::filesystem::path dir(std::string(rest.substr(0, colon)));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        std::error_code ec;
        auto st = std::filesystem::status(dir / name, ec);
        if (!ec && std::filesystem::is_regular_file(st) &&
            (st.permissions() & std::filesystem::perms::others_exec) != std::filesystem::perms::none)
            return true;
    }
    return false;
}

}  // namespace lumeno::testing

// Skips the test (fails it on CI) unless `have` holds; `what` names the missing tool.
#define LUMENO_NEED_TOOL(have, what)                                                           \
    do {                                                                                       \
        if (!(have)) {                                                                         \
            if (::lumeno::testing::OnCi()) FAIL() << what << " is missing (scripts/setup-packages)"; \
            GTEST_SKIP() << what << " is missing";                                             \
        }                                                                                      \
    } while (0)
