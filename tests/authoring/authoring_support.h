#pragma once
// Helpers of the authoring tests: PNG and WAVE sources made by code, the tools run as authors run
// them, and readers for what the engine wrote (frames, mixed sound).
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/engine_run.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/wave_writer.h"

namespace lumeno::testing {

// Writes a PNG of w x h pixels 0xAARRGGBB.
bool WritePng(const std::filesystem::path& p, int w, int h, uint32_t argb);

// A tone of `seconds` as 16-bit stereo PCM at 44.1 kHz.
pack::PcmSound Tone(double seconds, double hz, int amplitude);

struct ToolResult {
    int exitCode = -1;
    std::string err;  // stderr
    std::string out;  // stdout
};
// Runs a program of the build folder (lumeno-build, lumeno-lint...) with these arguments.
ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args);

// Whether a program is on the PATH.
bool HaveProgram(const std::string& name);
// Runs a machine program (oggenc, ffmpeg) quietly; true when it exited with 0.
bool RunQuiet(const std::vector<std::string>& argv);

// The pixel (x, y) of a dumped frame (24- or 32-bit BMP) as 0xRRGGBB; 0xFFFFFFFF when unreadable.
uint32_t FramePixel(const std::filesystem::path& bmp, int x, int y);
// The largest sample magnitude of a 16-bit WAVE's data.
int PeakLevel(const std::filesystem::path& wav);

// Number of times `needle` occurs in `text`.
size_t Count(const std::string& text, const std::string& needle);

}  // namespace lumeno::testing
