/*
 * Encodes BMP images into byte vectors. 24-bit output is delegated to platform::EncodeBmp24, while
 * 8-bit images and header-only files are built here from Headers, which writes the 14-byte file
 * header and the 40-byte info header; the palette and then the pixel bytes follow.
 */
#include "tools/lib/bmp_writer.h"

#include <cstddef>

#include "platform/bmp.h"

namespace lumeno::tools {
namespace {

void Put16(std::vector<uint8_t>* o, unsigned v) {
    o->push_back(uint8_t(v));
    o->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o->push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> Headers(int width, int height, int bits, uint32_t compression, uint32_t paletteEntries,
                             uint32_t imageSize) {
    std::vector<uint8_t> o;
    // Pixel data follows the 54 header bytes and four bytes per palette entry, so a 256-colour
    // palette puts it at 1078.
    uint32_t offset = 54 + paletteEntries * 4;
    o.push_back('B');
    o.push_back('M');
    Put32(&o, offset + imageSize);
    Put32(&o, 0);
    Put32(&o, offset);
    Put32(&o, 40);
    Put32(&o, uint32_t(width));
    Put32(&o, uint32_t(height));
    Put16(&o, 1);
    Put16(&o, unsigned(bits));
    Put32(&o, compression);
    Put32(&o, imageSize);
    Put32(&o, 2835);
    Put32(&o, 2835);
    Put32(&o, paletteEntries);
    Put32(&o, 0);
    return o;
}

}  // namespace

std::vector<uint8_t> WriteBmp24(int width, int height, const std::vector<uint32_t>& pixels) {
    // Source rows are width * 4 bytes apart, one uint32_t per pixel.
    return platform::EncodeBmp24(pixels.data(), width, height, width * 4, 2835);
}

std::vector<uint8_t> WriteBmp8(int width, int height, const std::vector<uint8_t>& indices,
                               const std::vector<uint32_t>& palette, bool rle8) {
    std::vector<uint8_t> data;
    if (!rle8) {
        // Uncompressed rows are padded to a multiple of 4 bytes: width 5 gives stride 8 and three
        // zero bytes. The last row of indices is written first.
        int stride = ((width + 3) / 4) * 4;
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) data.push_back(indices[size_t(y) * width + x]);
            for (int x = width; x < stride; ++x) data.push_back(0);
        }
    } else {
        for (int y = height - 1; y >= 0; --y) {
            const uint8_t* row = &indices[size_t(y) * width];
            int x = 0;
            while (x < width) {
                int run = 1;
                while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
                // Runs of three or more, and anything in the last two pixels of a row, become
                // encoded runs, since absolute mode with a length of 1 or 2 would read as an
                // escape code.
                if (run >= 3 || width - x < 3) {
                    data.push_back(uint8_t(run));
                    data.push_back(row[x]);
                    x += run;
                    continue;
                }
                // Literal stretch until the next run of three (at least three bytes long).
                int len = 0;
                // For the row B C D E E E E E the literal stops at length 3 where three Es begin,
                // giving 0 3 B C D and a pad byte, then the run 5 E.
                while (x + len < width && len < 255) {
                    if (len >= 3 && x + len + 2 < width && row[x + len] == row[x + len + 1] &&
                        row[x + len] == row[x + len + 2])
                        break;
                    ++len;
                }
                data.push_back(0);
                data.push_back(uint8_t(len));
                data.insert(data.end(), row + x, row + x + len);
                // Absolute runs are padded to an even byte count.
                if (len & 1) data.push_back(0);
                x += len;
            }
            data.push_back(0);
            data.push_back(y == 0 ? 1 : 0);  // end of line, or end of picture after the last row
        }
    }
    std::vector<uint8_t> o = Headers(width, height, 8, rle8 ? 1 : 0, uint32_t(palette.size()), uint32_t(data.size()));
    // Each palette entry is stored as four little-endian bytes: blue, green, red, then a zero.
    for (uint32_t c : palette) Put32(&o, c & 0xFFFFFF);
    o.insert(o.end(), data.begin(), data.end());
    return o;
}

std::vector<uint8_t> WriteBmpHeaderOnly(int width, int height, int bitCount) {
    std::vector<uint8_t> o = Headers(width, height, bitCount, 0, 0, 0);
    // Whatever bitCount says, the header claims no palette and a zero image size, and width *
    // height * 4 filler bytes of 0x55 follow.
    o.resize(o.size() + size_t(width) * height * 4, 0x55);
    return o;
}

}  // namespace lumeno::tools
