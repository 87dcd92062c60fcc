#pragma once
// Turns an author's source files into the forms the engine reads: script text into CP932 with the
// marker byte and CR LF line ends, PNG pictures into layered pictures, Ogg and FLAC sounds into
// WAVE. Used by lumeno-build and lumeno-lint (which reads sources the same way the build does).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumeno::tools {

enum class TextEncoding { Ascii, Utf8, Cp932, Unknown };

// UTF-8 when the bytes are valid UTF-8 holding at least one multi-byte character (Shift-JIS text is
// practically never valid UTF-8: its lead bytes 0x81-0x9F cannot start a UTF-8 sequence); plain ASCII
// when every byte is below 0x80; CP932 when every two-byte character is a valid CP932 pair.
TextEncoding DetectEncoding(std::span<const uint8_t> text);

// True when `text` holds only CR LF line ends (or no line end at all).
bool HasOnlyCrLf(std::span<const uint8_t> text);

// Author text (UTF-8 with or without its byte-order mark, CP932 or ASCII; CR LF, LF or CR line ends)
// into the engine's script form: "N", the CP932 text, CR LF. In a UTF-8 game (the encoding set from
// its game.cfg) the text stays UTF-8 and a Shift-JIS source is refused. False with the reason (line number
// included where there is one) when the text cannot be converted.
bool ConvertScriptSource(std::span<const uint8_t> source, std::vector<uint8_t>* script, std::string* error);

// A picture file of the source folder (PNG, layered picture or BMP) in its plain form: PNG becomes a
// layered picture (a picture with transparent pixels keeps its alpha as one layer; an opaque one is
// stored as the merged image); a layered picture in the engine's form and BMPs the engine reads are
// checked and kept (a head scrambled with `psdKey`/`bmpKey` is unscrambled first); any other layered
// picture an art tool saves is converted (see ConvertSourcePsd; `dropHidden` leaves hidden layers
// out), and `note`, when given, says what was converted. `outExt` receives ".psd" or ".bmp".
bool ConvertPicture(const std::string& path, const std::string& psdKey, const std::string& bmpKey,
                    std::vector<uint8_t>* out, std::string* outExt, std::string* error, bool dropHidden = false,
                    std::string* note = nullptr);

// Why the engine cannot show a BMP (it reads 24-bit and 8-bit palette pictures, the latter raw or
// RLE-packed); empty when it can.
std::string BmpProblem(std::span<const uint8_t> bmp);
// A folder of PNG files, one layer each in name order (a character's expressions): one layered picture.
bool ConvertPictureFolder(const std::string& dir, std::vector<uint8_t>* out, std::string* error);

// A sound file (WAVE with PCM or Vorbis data, Ogg Vorbis, FLAC, MP3, Opus) as a WAVE the engine plays:
// WAVE is checked and kept, Ogg Vorbis is wrapped as a Vorbis WAVE with its sample count, FLAC is
// decoded and encoded as a Vorbis WAVE at `quality`. MP3 and Opus are decoded through FFmpeg to
// 16-bit stereo at their own rate and encoded the same way; `note`, when given, says what was
// converted for those two.
bool ConvertSound(const std::string& path, float quality, std::vector<uint8_t>* out, std::string* error,
                  std::string* note = nullptr);

// Lower-case extension with its dot ("" when none).
std::string Extension(const std::string& path);
std::string Stem(const std::string& path);

}  // namespace lumeno::tools
