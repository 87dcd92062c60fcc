#pragma once
// Writes layered pictures the engine reads: version 1, 8-bit RGB, one record per layer with red,
// green, blue and (optionally) transparency channels, raw, PackBits or deflated, plus the merged image. Also
// the LZSS packing of the packed-picture form and the head scrambling of archived pictures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumeno::tools {

struct PsdLayer {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;  // width x height, 0xAARRGGBB
    std::string name;
};

struct PsdOptions {
    bool rle = true;           // PackBits channels (false: raw)
    bool transparency = true;  // layers carry a transparency channel; the merged image gets one too
                               // (four channels, negative layer count)
    int zip = 0;               // layer channels deflated instead: 2 as they are, 3 with each row stored as
                               // differences from the byte before (the merged image keeps `rle`)
};

std::vector<uint8_t> WritePsd(int width, int height, const std::vector<PsdLayer>& layers, const PsdOptions& opt);

// PackBits of one row.
std::vector<uint8_t> PackBits(const uint8_t* row, size_t n);

// The packed form: u32 little-endian unpacked size, then the LZSS stream.
std::vector<uint8_t> PackLzss(const uint8_t* data, size_t size);

}  // namespace lumeno::tools
