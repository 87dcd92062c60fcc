#pragma once
// Layered pictures: version 1, 8-bit RGB documents. Each layer becomes one frame of a surface; a
// file without usable layers yields its merged image. Pixels are written as 0xAARRGGBB words
// (bytes B, G, R, A) into a caller's buffer that is already cleared.
#include <cstddef>
#include <cstddef>
#include <cstdint>
#include <vector>

class LayeredImage {
public:
    LayeredImage();
    ~LayeredImage();
    LayeredImage(const LayeredImage&) = delete;
    LayeredImage& operator=(const LayeredImage&) = delete;

    // Reads the file (loose, else the image archive), unpacks it when packed and checks that it is of
    // the supported kind. `flag` has no effect.
    bool Load(const char* path, uint8_t flag = 0);
    // The same checks on bytes already in memory (after unscrambling; packed data is unpacked here).
    bool LoadMemory(const uint8_t* data, size_t size, const char* path);
    void Release();

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // Frames: one per layer record. An art tool's layer group is stored as two records without
    // pixels (the divider below its layers and the folder above them); existing games number them as
    // frames like any other record. A game made with an art tool's files as they are sets
    // "PsdGroupRecordsAreFrames = 0" in game.cfg: then they are no frames, and frame 0 is the bottom
    // pixel layer (lumeno-build removes them from the pictures it converts either way).
    int GetLayerCount() const { return layerCount; }
    bool UsesLayers() const { return useLayers != 0; }

    // buffer: width x height pixels at `pitch` bytes per row.
    bool DecodeLayer(uint8_t* buffer, int index, int pitch, uint8_t* hasAlpha);
    bool DecodeMerged(uint8_t* buffer, int pitch);
    bool DecodeChannel(uint8_t* buffer, int layer, int channelId, int pixelStep, int columnStep, int byteOffset,
                       int pitch);

    // Largest picture side the engine accepts (BMP and PSD alike): eight screens wide or high is
    // more than any scene uses, and one 8192 x 8192 frame already takes 256 MB.
    static constexpr int kMaxSide = 8192;
    // A picture's frames may hold at most this many pixels per byte of its file (beyond one
    // screen's worth): packed rows carry at most 128 pixels in two bytes, so real data stays far
    // below it, while a header that declares a size its data cannot fill is refused before memory
    // is taken for it.
    static constexpr uint64_t kPixelsPerFileByte = 512;
    static bool DataCanFill(uint64_t fileBytes, uint64_t width, uint64_t height, uint64_t frames) {
        const uint64_t pixels = width * height * frames;
        return pixels <= 1024 * 600 || pixels <= fileBytes * kPixelsPerFileByte;
    }

private:
    struct Header;
    bool ReadHeader(Header* h, int errUnreadable, int errInvalid);
    void MapFrames(const Header& h, int count);
    bool Fail(int number, const char* message);

    std::vector<uint8_t> image;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t useLayers = 0;
    int32_t layerCount = 0;
    std::vector<int> frameRecords;  // frame -> layer record (empty: the same number)
    char path[256] = {};
};
