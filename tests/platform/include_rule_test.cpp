// Only platform/ talks to the OS and to SDL, ImGui, FreeType, fontconfig and FFmpeg. This scans the
// source tree and names every file outside platform/ that includes one of their headers, so the rule
// cannot erode one convenient include at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

// Headers that belong behind platform/.
const std::regex kForbidden(
    R"(^\s*#\s*include\s*[<"](unistd\.h|fcntl\.h|dirent\.h|spawn\.h|dlfcn\.h|sys/[^>"]*|SDL[^>"]*|imgui[^>"]*|)"
    R"(strings\.h|signal\.h|pthread\.h|poll\.h|pwd\.h|grp\.h|termios\.h|glob\.h|fnmatch\.h|libgen\.h|sched\.h|)"
    R"(netdb\.h|syslog\.h|semaphore\.h|netinet/[^>"]*|arpa/[^>"]*|)"
    R"(ft2build\.h|freetype/[^>"]*|fontconfig/[^>"]*|libav[a-z]*/[^>"]*|libsw[a-z]*/[^>"]*)[>"])");

// Folders of the tree, relative to its root, that may include them. Build folders are skipped too.
const char* const kAllowed[] = {
    "platform",
    "tests/support",  // process control for tests: fork, exec, pipes, waiting (see posix.h there)
};

bool Skipped(const std::string& rel) {
    for (const char* a : kAllowed)
        if (rel == a) return true;
    const std::string first = rel.substr(0, rel.find('/'));
    return first.rfind("build", 0) == 0 || (!first.empty() && first[0] == '.');
}

bool IsSource(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".cpp" || e == ".cc" || e == ".h" || e == ".hpp" || e == ".inc";
}

// "file:line: text" for every forbidden include under `root`.
std::vector<std::string> Violations(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_directory()) {
            if (Skipped(rel)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path())) continue;
        std::ifstream in(it->path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (std::regex_search(line, kForbidden)) out.push_back(rel + ":" + std::to_string(n) + ": " + line);
    }
    return out;
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

}  // namespace

TEST(IncludeRule, NoOsOrLibraryHeaderOutsidePlatform) {
    const fs::path root = LUMENO_SOURCE_DIR;
    ASSERT_TRUE(fs::exists(root / "platform")) << root;
    std::string list;
    for (const auto& v : Violations(root)) list += v + "\n";
    EXPECT_TRUE(list.empty()) << "OS or library headers outside platform/:\n" << list;
}

// The scanner itself: it must see each kind of forbidden include, in the places the rule covers, and
// let the allowed folders and ordinary headers be.
TEST(IncludeRule, ScannerFindsWhatItMust) {
    const fs::path root =
        fs::temp_directory_path() / ("lumeno_include_rule_" + std::to_string(lumeno::platform::ProcessId()));
    fs::remove_all(root);
    Write(root / "engine/a.cpp", "#include <unistd.h>\n#include <cstdio>\n");
    Write(root / "engine/sub/b.h", "  # include <sys/stat.h>\n");
    Write(root / "tools/c.cpp", "#include <SDL.h>\n#include <strings.h>\n");
    Write(root / "updater/d.cpp", "#include <imgui.h>\n#include <dirent.h>\n");
    Write(root / "tests/x/e.cpp", "#include <fcntl.h>\n");
    Write(root / "fuzz/f.cpp", "#include <libavformat/avformat.h>\n");
    Write(root / "platform/ok.cpp", "#include <unistd.h>\n#include <SDL.h>\n");
    Write(root / "tests/support/ok.h", "#include <sys/wait.h>\n");
    Write(root / "build-x/ok.cpp", "#include <unistd.h>\n");
    Write(root / "engine/fine.cpp", "#include <cstdio>\n#include <cstring>\n#include <strings_view>\n// <unistd.h> in a comment\n");
    std::vector<std::string> v = Violations(root);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<std::string>{
                     "engine/a.cpp:1: #include <unistd.h>",
                     "engine/sub/b.h:1:   # include <sys/stat.h>",
                     "fuzz/f.cpp:1: #include <libavformat/avformat.h>",
                     "tests/x/e.cpp:1: #include <fcntl.h>",
                     "tools/c.cpp:1: #include <SDL.h>",
                     "tools/c.cpp:2: #include <strings.h>",
                     "updater/d.cpp:1: #include <imgui.h>",
                     "updater/d.cpp:2: #include <dirent.h>",
                 }));
    fs::remove_all(root);
}
