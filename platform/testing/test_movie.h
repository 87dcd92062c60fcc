#pragma once
// A movie fixture for tests and fuzzing, kept out of the engine's libraries (target
// lumeno_test_movie). It lives under platform/ because only platform/ may use FFmpeg.
#include <string>

namespace lumeno::platform {

// Writes an MPEG-1 program stream of `frames` pictures at 25 per second: colour bars with a moving
// white block, and a sine tone of toneHz (0: no sound stream) in MPEG audio layer II.
bool WriteTestMovie(const std::string& utf8Path, int width, int height, int frames, int toneHz, std::string* error);

}  // namespace lumeno::platform
