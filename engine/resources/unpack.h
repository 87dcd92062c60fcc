#pragma once
// Shared by the picture loaders: the LZSS unpacker of packed pictures, the head scrambling of
// pictures stored in the image archive, and reading a picture from a loose file or the archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumeno {

// LZSS: 4096-byte ring starting zeroed, write position 4078, flag bits from the lowest (1 = literal,
// 0 = 12-bit offset / 4-bit length + 3). Stops when the source ends or the destination is full.
// Returns the number of bytes written.
size_t Unpack(uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcLen);

// The packed form: u32 little-endian unpacked size, then the stream. The most a stream can yield is
// 18 bytes per 2 source bytes, so a larger declared size only adds zeros; the buffer is cut to what
// the stream can fill (a damaged size cannot ask for gigabytes). False when the input is too short.
bool UnpackPacked(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

// Head scrambling of archived pictures: byte k ^= key[k mod len] for k = 0..31 (its own inverse).
void ScrambleHead(uint8_t* data, size_t size, const std::string& key);

// The keys of the two loaders (game settings; built-in defaults until a game sets its own).
const std::string& PsdHeadKey();
const std::string& BmpHeadKey();
void SetPictureHeadKeys(const std::string& psdKey, const std::string& bmpKey);
const char* DefaultPsdHeadKey();
const char* DefaultBmpHeadKey();

enum class PictureSource { None, Disk, Archive };

// A picture's bytes: the loose file (relative to the game folder, name mapped) first, else the image
// archive's entry (second archive first) with its head unscrambled by `key`. No unpacking here.
PictureSource ReadPictureFile(const std::string& path, const std::string& key, std::vector<uint8_t>* out);

}  // namespace lumeno
