// Movie files: whatever the bytes, opening and decoding ends without a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/movie.h"
#include "platform/testing/test_movie.h"

namespace {
std::string TempPath(const char* tag) { return "/tmp/lumeno-fuzz-" + std::string(tag) + std::to_string(lumeno::platform::ProcessId()) + ".mpg"; }
// A decoder kept open on a small movie for the whole run holds the decoding libraries, which the
// engine otherwise loads for a movie and lets go when the last one closes: the inputs are what is
// being tried, not loading the libraries four thousand times.
void HoldDecodingLibraries() {
    static lumeno::platform::MovieDecoder holder;
    static const bool held = [] {
        const std::string path = TempPath("hold");
        const bool ok = lumeno::platform::WriteTestMovie(path, 32, 32, 3, 440, nullptr) && holder.Open(path, 32, 32, nullptr);
        std::remove(path.c_str());
        return ok;
    }();
    (void)held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HoldDecodingLibraries();
    std::string path = TempPath("in");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    lumeno::platform::MovieDecoder d;
    std::string why;
    if (d.Open(path, 64, 40, &why)) {
        std::vector<uint8_t> sound;
        for (int i = 0; i < 400; ++i) {
            auto e = d.Decode();
            if (e == lumeno::platform::MovieDecoder::Event::End || e == lumeno::platform::MovieDecoder::Event::Error)
                break;
            d.TakeSound(&sound);
        }
    }
    std::remove(path.c_str());
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    std::string path = TempPath("seed");
    if (lumeno::platform::WriteTestMovie(path, 32, 32, 3, 440, nullptr)) {
        std::ifstream f(path, std::ios::binary);
        seeds->emplace_back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
}
