// Bounded fuzzing without libFuzzer: feeds N pseudo-random inputs, each a mutation of the seed
// inputs that the target offers through LumenoFuzzSeeds (optional), to LLVMFuzzerTestOneInput.
// `--write-seeds DIR` writes the seed inputs as files instead: the starting corpus of a libFuzzer run
// (scripts/fuzz).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) void LumenoFuzzSeeds(std::vector<std::string>* seeds);

int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    if (LumenoFuzzSeeds) LumenoFuzzSeeds(&seeds);
    if (argc > 2 && std::strcmp(argv[1], "--write-seeds") == 0) {
        for (size_t i = 0; i < seeds.size(); ++i) {
            std::string path = std::string(argv[2]) + "/seed-" + std::to_string(i);
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return 1;
            bool ok = std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size();
            if (std::fclose(f) != 0 || !ok) return 1;
        }
        return 0;
    }
    long runs = argc > 1 ? std::atol(argv[1]) : 1000;
    if (seeds.empty()) seeds.push_back(std::string());
    std::mt19937 rng(12345);
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    for (long i = 0; i < runs; ++i) {
        std::string in = seeds[rng() % seeds.size()];
        int edits = 1 + rng() % 8;
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 5) {
            case 0: if (!in.empty()) in[rng() % in.size()] = char(rng()); break;
            case 1: if (!in.empty()) in.resize(rng() % in.size()); break;
            case 2: in.insert(in.begin() + (in.empty() ? 0 : rng() % in.size()), char(rng())); break;
            case 3: if (in.size() >= 4) { size_t p = rng() % (in.size() - 3); uint32_t v = rng() % 3 == 0 ? 0xFFFFFFFFu : rng(); std::memcpy(&in[p], &v, 4); } break;
            case 4: if (!in.empty()) { size_t p = rng() % in.size(); in[p] = char(in[p] ^ (1 << (rng() % 8))); } break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
    return 0;
}
