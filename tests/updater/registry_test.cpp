// The per-user registry store.
#include <gtest/gtest.h>

#include <cstdlib>

#include "helpers.h"
#include "platform/registry.h"

using namespace lumeno::platform;

namespace {

TEST(Registry, ParsesKeysAndValuesForgivingly) {
    auto keys = ParseRegistryText(
        "Stray=before any key\n"
        "# comment\n"
        "[Software\\velmora\\ソラネコ]\r\n"
        "Dir=/games/a b /\r\n"
        "junk line\n"
        "[Other]\n"
        "X = 1\n"
        "[software\\VELMORA\\ソラネコ]\n"
        "dir=/games/c/\n"
        "Empty=\n");
    // The stray line before any section, the comment and the line without '=' add nothing, and CR
    // before LF is dropped. In "X = 1" the name loses its trailing space while the value keeps its
    // leading one.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].path, "Other");
    EXPECT_EQ(keys[0].values, (std::vector<std::pair<std::string, std::string>>{{"X", " 1"}}));
    // A key written twice keeps one set of values; later lines win, names ignore case.
    EXPECT_EQ(keys[1].path, "Software\\velmora\\ソラネコ");
    EXPECT_EQ(keys[1].values, (std::vector<std::pair<std::string, std::string>>{{"Dir", "/games/c/"}, {"Empty", ""}}));
    // Formatting and parsing again reproduces the merged values.
    EXPECT_EQ(ParseRegistryText(FormatRegistryText(keys))[1].values, keys[1].values);
}

TEST(Registry, WritesAndReadsBackThroughTheFile) {
    updtest::IsolateEnvironment();
    std::string v;
    // The config folder is new, so nothing is stored yet.
    EXPECT_FALSE(RegistryRead("Software\\velmora\\ソラネコ", "Dir", &v));
    ASSERT_TRUE(RegistryWrite("Software\\velmora\\ソラネコ", "Dir", "/games/one/"));
    ASSERT_TRUE(RegistryWrite("Software\\other", "Dir", "/elsewhere/"));
    // Key path and value name differ only in case, so this overwrites the first value; the
    // trailing space in the value survives the round trip through the file.
    ASSERT_TRUE(RegistryWrite("SOFTWARE\\velmora\\ソラネコ", "DIR", "/games/two/ "));
    ASSERT_TRUE(RegistryRead("Software\\velmora\\ソラネコ", "Dir", &v));
    EXPECT_EQ(v, "/games/two/ ");
    EXPECT_FALSE(RegistryRead("Software\\velmora\\ソラネコ", "Other", &v));
    EXPECT_EQ(RegistryFilePath(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/lumeno/registry");
    // Texts that could not be read back are refused.
    EXPECT_FALSE(RegistryWrite("Software\\velmora\\ソラネコ", "Dir", "/a\n[b]"));
    EXPECT_FALSE(RegistryWrite("Software\\velmora\\ソラネコ", "D=ir", "/a/"));
    // The refused writes left the stored value unchanged.
    ASSERT_TRUE(RegistryRead("Software\\velmora\\ソラネコ", "Dir", &v));
    EXPECT_EQ(v, "/games/two/ ");
}

}  // namespace
