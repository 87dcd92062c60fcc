/*
 * Turns the engine decoder's numbered errors into readable reasons for the tools, and prints
 * decoder errors and usage errors to stderr.
 */
#include "tools/lib/tool_messages.h"

#include <cstdio>

#include "engine/resources/system_error.h"

namespace lumeno::tools {

// Several numbers share one text. An unknown number gives "", so each caller picks its own
// fallback.
std::string PictureErrorText(int n) {
    switch (n) {
    case 184: return "a channel uses a compression the engine does not know";
    case 290: return "the picture cannot be opened";
    case 297: return "the file is empty, or too small for the size its header declares";
    case 318: return "the packed picture unpacks to nothing";
    case 325: return "the file cannot be read whole";
    case 333:
    case 728:
    case 869: return "not a layered picture the engine reads (its header is damaged, or packed data does not unpack)";
    case 340: return "the colour mode is not RGB";
    case 347: return "the channels are not 8 bits deep";
    case 382: return "this combination of channels and layers is not read by the engine";
    case 720:
    case 861: return "no surface to decode into";
    case 742:
    case 905: return "the header is damaged";
    case 754: return "the layer section cannot be found";
    case 768:
    case 931: return "a channel's data is missing or cut short";
    case 799:
    case 970: return "a packed row runs past the picture's width (the data is damaged)";
    case 880: return "the first layer's record cannot be read";
    case 886: return "the first layer does not have exactly four channels (red, green, blue, transparency)";
    case 564: return "the BMP's pixels are cut short";
    case 619: return "a BMP the engine does not read (24-bit, or 8-bit with a palette)";
    default: return "";
    }
}

namespace {
// Read by the sink that PrintDecoderErrors installs, whose lambda captures nothing; a later call
// replaces both names for every report after it.
std::string g_tool, g_file;
}

void PrintDecoderErrors(const std::string& tool, const std::string& file) {
    g_tool = tool;
    g_file = file;
    // Each reported error prints one line, "tool: file: reason", showing the bare number when no
    // text is known.
    SetSystemErrorSink([](int n, const std::string&) {
        std::string what = PictureErrorText(n);
        if (what.empty()) what = "the engine could not read it (error " + std::to_string(n) + ")";
        std::fprintf(stderr, "%s: %s: %s\n", g_tool.c_str(), g_file.c_str(), what.c_str());
    });
}

// Prints the problem and a pointer to --help, and returns 2 for the caller to use as its exit
// status.
int UsageError(const std::string& tool, const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for the usage.\n", tool.c_str(), what.c_str(), tool.c_str());
    return 2;
}

}  // namespace lumeno::tools
