#pragma once
// Layered pictures as art tools save them: any version 1 document or large document (version 2), 8- or
// 16-bit RGB or greyscale, raw, PackBits or deflated channels, layer groups, hidden layers, user masks,
// a Background layer without transparency, with or without a merged image. Read for lumeno-build
// (which turns them into the engine's form), lumeno-psd info and lumeno-lint.
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumeno::tools {

struct SourcePsdLayer {
    enum Kind { Pixels, GroupEnd, GroupFolder };  // GroupEnd: the divider record below a group's layers
    Kind kind = Pixels;
    std::string name;  // UTF-8: the Unicode name when there is one, else the Pascal name read as CP932
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<int> channelIds;
    std::vector<int> compressions;  // per channel, as its block starts
    bool hidden = false;            // its own flag
    bool hiddenByGroup = false;     // inside a hidden group
    uint8_t opacity = 255;
    bool mask = false, maskDisabled = false;
    int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
    uint8_t maskDefault = 0;
    std::vector<uint32_t> pixels;  // with pixels asked for: 0xAARRGGBB over the layer's rectangle, mask applied
    int Width() const { return Span(left, right); }
    int Height() const { return Span(top, bottom); }
    static int Span(int32_t from, int32_t to) {
        int64_t n = int64_t(to) - from;
        return n <= 0 ? 0 : n > INT32_MAX ? INT32_MAX : int(n);
    }
    bool HasChannel(int id) const;
};

struct SourcePsd {
    int version = 1;  // 2: large document
    int channels = 0, width = 0, height = 0, depth = 0, mode = 0;
    int rawLayerCount = 0;               // as written (negative: the merged image has transparency)
    bool layersInTrailingBlock = false;  // 16-bit layers written after the global mask ("Lr16")
    bool hasMerged = false;
    int mergedCompression = -1;
    std::vector<SourcePsdLayer> layers;  // bottom to top, as stored
    std::vector<uint32_t> merged;        // with pixels asked for and no pixel layer: the merged image
};

// Reads the structure (and with `pixels`, the layers decoded to 8-bit ARGB). False with the reason in
// plain words when the file is not a layered picture or is of a kind nothing converts (CMYK, indexed,
// 32-bit floating point...).
bool ReadSourcePsd(std::span<const uint8_t> file, bool pixels, SourcePsd* out, std::string* error);

// Why the engine would not show this file as the author sees it; empty when it is in the engine's
// form (the build then keeps it byte for byte). `dropHidden`: hidden layers are to be left out.
std::string EngineFormGap(const SourcePsd& psd, bool dropHidden);

// The engine's form: 8-bit RGB, one frame per pixel layer from bottom to top (group records removed,
// their layers kept in place), four channels each, PackBits; user masks applied to the transparency,
// a Background layer opaque, 16-bit values reduced to 8. Hidden layers stay frames unless
// `dropHidden`. A file without pixel layers becomes its merged image. `what` receives a one-line
// account of what was changed.
bool ConvertSourcePsd(std::span<const uint8_t> file, bool dropHidden, std::vector<uint8_t>* out, std::string* what,
                      std::string* error);

// The compression number in words ("raw", "PackBits", "deflate", "deflate+prediction").
const char* CompressionName(int compression);

}  // namespace lumeno::tools
