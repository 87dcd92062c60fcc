/*
 * Helpers for the authoring tests: they make PNG and PCM sources, run tools and machine programs
 * in a forked child whose stdout and stderr go to files, and read back dumped BMP frames and WAVE
 * data. RunTool, HaveProgram and RunQuiet all go through SpawnCaptured. RunTool runs the path
 * under the build folder directly, while the other two search the PATH. Every call in one process
 * reuses the same two capture files, so calls must not overlap.
 */
#include "tests/authoring/authoring_support.h"

#include <cstring>

#include "tests/support/posix.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace lumeno::testing {

bool WritePng(const std::filesystem::path& p, int w, int h, uint32_t argb) {
    std::filesystem::create_directories(p.parent_path());
    // Bytes go R, G, B, A from 0xAARRGGBB, so 0x80FF0000 writes FF 00 00 80 for each pixel.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        px[i * 4] = uint8_t(argb >> 16);
        px[i * 4 + 1] = uint8_t(argb >> 8);
        px[i * 4 + 2] = uint8_t(argb);
        px[i * 4 + 3] = uint8_t(argb >> 24);
    }
    return stbi_write_png(p.c_str(), w, h, 4, px.data(), w * 4) != 0;
}

pack::PcmSound Tone(double seconds, double hz, int amplitude) {
    pack::PcmSound s;
    // The frame count is truncated, so 0.5 s gives 22050 frames; each frame holds the same 16-bit
    // sample twice, left then right, copied in host byte order.
    size_t frames = size_t(seconds * 44100);
    s.data.resize(frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        int16_t v = int16_t(amplitude * std::sin(2 * M_PI * hz * double(i) / 44100));
        for (int c = 0; c < 2; ++c) std::memcpy(&s.data[i * 4 + c * 2], &v, 2);
    }
    return s;
}

namespace {
int SpawnCaptured(const std::vector<std::string>& argv, std::string* out, std::string* err, bool search) {
    auto dir = std::filesystem::temp_directory_path() / ("lumeno_tool_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto outFile = dir / "out.txt", errFile = dir / "err.txt";
    pid_t pid = fork();
    // In the child, a capture file that fails to open leaves that stream inherited; if exec fails,
    // the child exits with 127.
    if (pid == 0) {
        int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o >= 0) dup2(o, 1);
        if (e >= 0) dup2(e, 2);
        std::vector<char*> cargv;
        for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        if (search) execvp(cargv[0], cargv.data());
        else execv(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = ReadText(outFile);
    if (err) *err = ReadText(errFile);
    // A child killed by a signal is reported as 128 plus the signal number, as a shell does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(LUMENO_BIN_DIR) + "/" + tool};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult r;
    r.exitCode = SpawnCaptured(argv, &r.out, &r.err, false);
    return r;
}

bool HaveProgram(const std::string& name) {
    // The shell's command -v exits with 0 only when it finds the name.
    return SpawnCaptured({"sh", "-c", "command -v " + name}, nullptr, nullptr, true) == 0;
}

bool RunQuiet(const std::vector<std::string>& argv) { return SpawnCaptured(argv, nullptr, nullptr, true) == 0; }

uint32_t FramePixel(const std::filesystem::path& bmp, int x, int y) {
    std::string d = ReadText(bmp);
    // The 0xFFFFFFFF sentinel can't clash with a real 0xRRGGBB value, whose top byte is always
    // zero.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return 0xFFFFFFFF;
    auto u32 = [&](size_t o) { return uint32_t(uint8_t(d[o])) | uint32_t(uint8_t(d[o + 1])) << 8 |
                                      uint32_t(uint8_t(d[o + 2])) << 16 | uint32_t(uint8_t(d[o + 3])) << 24; };
    uint32_t off = u32(10);
    int32_t w = int32_t(u32(18)), h = int32_t(u32(22));
    int bpp = uint8_t(d[28]) | uint8_t(d[29]) << 8;
    if ((bpp != 24 && bpp != 32) || x < 0 || y < 0 || x >= w || y >= std::abs(h)) return 0xFFFFFFFF;
    // Rows are padded to 4 bytes; a width of 1023 at 24 bits gives 3069, rounded up to 3072.
    size_t pitch = (size_t(w) * (bpp / 8) + 3) & ~size_t(3);
    // A positive height means rows are stored bottom-up, so y = 0 is the last row.
    size_t row = h > 0 ? size_t(h - 1 - y) : size_t(y);
    size_t i = off + row * pitch + size_t(x) * (bpp / 8);
    if (i + 3 > d.size()) return 0xFFFFFFFF;
    // BMP stores each pixel as B, G, R, which is reordered here into 0xRRGGBB.
    return uint32_t(uint8_t(d[i + 2])) << 16 | uint32_t(uint8_t(d[i + 1])) << 8 | uint8_t(d[i]);
}

int PeakLevel(const std::filesystem::path& wav) {
    std::string d = ReadText(wav);
    // Chunks start after the 12-byte RIFF header, and an odd chunk length is followed by one pad
    // byte.
    size_t p = 12;
    while (p + 8 <= d.size()) {
        uint32_t len;
        std::memcpy(&len, d.data() + p + 4, 4);
        if (!std::memcmp(d.data() + p, "data", 4)) {
            int peak = 0;
            for (size_t i = p + 8; i + 1 < d.size() && i < p + 8 + len; i += 2) {
                int16_t v;
                std::memcpy(&v, d.data() + i, 2);
                peak = std::max(peak, std::abs(int(v)));
            }
            return peak;
        }
        p += 8 + len + (len & 1);
    }
    return -1;
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    // The search resumes past each match, so "aa" in "aaa" counts once.
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + needle.size())) ++n;
    return n;
}

}  // namespace lumeno::testing
