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

#include "platform/file.h"

namespace lumeno::testing {

inline bool OnCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

// Whether an executable of this name is on PATH.
// The start of a command line that runs the rest under a private virtual X display. Tests run side
// by side, and two "xvfb-run -a" started together can pick the same display number, leaving one
// test photographing the other's screen; starting each search from a number of its own keeps them
// apart.
inline std::string VirtualDisplayRun(const std::string& screen) {
    return "xvfb-run -a -n " + std::to_string(100 + lumeno::platform::ProcessId() % 800) + " -s '-screen 0 " +
           screen + "' ";
}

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
