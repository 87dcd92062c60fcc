/*
 * Reads an author's source files and returns them in the forms the engine loads, or a reason when
 * it cannot. Script text is checked for UTF-8, ASCII or CP932, converted line by line and prefixed
 * with 'N'. Single PNG files and folders of PNGs become layered pictures through WritePsd. PSD and
 * BMP files are unscrambled when needed and then validated, either by running the engine's own
 * decoder or by checking the BMP header. Sounds are decoded and re-encoded as a Vorbis WAVE (FLAC,
 * MP3, Opus), or checked and kept. The engine decoder's error sink is borrowed only for the length
 * of one check.
 */
#include "tools/lib/source_convert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "platform/audio.h"
#include "platform/encoding.h"
#include "platform/movie.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/psd_source.h"
#include "tools/lib/psd_writer.h"
#include "tools/lib/tool_messages.h"
#include "tools/lib/wave_writer.h"

#ifdef LUMENO_HAVE_FLAC
#include <FLAC/stream_decoder.h>
#endif

namespace lumeno::tools {

namespace {

// Length of the UTF-8 sequence at t[i] (0 when it is not a valid one).
size_t Utf8Length(std::span<const uint8_t> t, size_t i) {
    // The lead byte fixes the sequence length and supplies the first payload bits. C0 and C1 are
    // excluded because they could only start overlong two-byte forms, and F5 and above would go
    // beyond U+10FFFF.
    uint8_t c = t[i];
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the span counts as invalid, so nothing is read past the
    // span.
    if (i + n > t.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((t[i + k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (t[i + k] & 0x3F);
    }
    // Rejects overlong three-byte and four-byte forms, code points above U+10FFFF and UTF-16
    // surrogates. For example, E0 80 80 decodes to 0 and gives 0, while E2 82 AC decodes to U+20AC
    // and gives 3.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// These are the lead and trail byte ranges of a CP932 double-byte character as DetectEncoding uses
// them; 0x7F is never accepted as a trail byte.
bool Cp932Lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool Cp932Trail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

std::string LineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

bool StartsWith(const std::vector<uint8_t>& d, const char* magic) {
    size_t n = std::strlen(magic);
    return d.size() >= n && std::memcmp(d.data(), magic, n) == 0;
}

// The captured text of the decoder's error box while `fn` runs.
template <class Fn>
bool WithDecoderErrors(Fn fn, std::string* error) {
    // The sink keeps the text of the first error number that PictureErrorText knows; a number that
    // maps to "" leaves room for a later one. The sink is cleared right after fn returns. On
    // success `error` is left untouched, and it may be null.
    std::string text;
    SetSystemErrorSink([&](int n, const std::string&) {
        if (text.empty()) text = PictureErrorText(n);
    });
    bool ok = fn();
    SetSystemErrorSink(nullptr);
    if (!ok && error) *error = text.empty() ? "not a picture the engine can read" : text;
    return ok;
}

// A file passes exactly when the engine's own layered-picture reader loads it from memory.
bool CheckPsd(const std::vector<uint8_t>& data, const std::string& path, std::string* error) {
    return WithDecoderErrors(
        [&] {
            LayeredImage psd;
            return psd.LoadMemory(data.data(), data.size(), path.c_str());
        },
        error);
}

// Failure is signalled by a width of 0 with `error` set, and callers test the width instead of a
// return flag. stb_image is asked for four channels, so grey and palette PNGs also arrive as RGBA
// bytes. These are repacked into 0xAARRGGBB, so bytes 10 20 30 FF become 0xFF102030.
PsdLayer LoadPng(const std::string& path, std::string* error) {
    PsdLayer L;
    int n = 0;
    // read by the tools' reader, which takes only regular files (a FIFO would block the decoder's open)
    std::vector<uint8_t> file;
    // stb_image takes the length as an int, so a file over INT32_MAX bytes is refused before the
    // cast.
    if (!pack::ReadWholeFile(path, &file) || file.size() > size_t(INT32_MAX)) {
        *error = "cannot read the file";
        L.width = L.height = 0;
        return L;
    }
    unsigned char* px = stbi_load_from_memory(file.data(), int(file.size()), &L.width, &L.height, &n, 4);
    if (!px) {
        *error = std::string("cannot read the PNG (") + (stbi_failure_reason() ? stbi_failure_reason() : "?") + ")";
        L.width = L.height = 0;
        return L;
    }
    L.pixels.resize(size_t(L.width) * L.height);
    for (size_t i = 0; i < L.pixels.size(); ++i)
        L.pixels[i] = uint32_t(px[i * 4 + 3]) << 24 | uint32_t(px[i * 4]) << 16 | uint32_t(px[i * 4 + 1]) << 8 |
                      px[i * 4 + 2];
    stbi_image_free(px);
    // The layer is named after the file name without its extension.
    L.name = Stem(path);
    return L;
}

// True when every alpha byte is 0xFF; ConvertPicture then writes no transparency channel.
bool Opaque(const PsdLayer& L) {
    return std::all_of(L.pixels.begin(), L.pixels.end(), [](uint32_t p) { return (p >> 24) == 0xFF; });
}

// Little-endian readers; the caller must make sure the bytes exist.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The format tag of a RIFF WAVE ("fmt " found by walking the chunks), 0 when there is none.
uint16_t WaveTag(const std::vector<uint8_t>& d) {
    // Chunks follow the 12-byte RIFF/WAVE head. Each chunk is an 8-byte id and length, then its
    // body padded to an even size. So a "LIST" chunk of length 5 at offset 12 moves p to 12 + 8 +
    // 5 + 1 = 26.
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) return 0;
    size_t p = 12;
    while (p + 8 <= d.size()) {
        uint32_t len = Le32(d.data() + p + 4);
        // The tag is the first u16 of the fmt body, at p+8. A fmt chunk shorter than 16 bytes, or
        // one cut off before the tag, gives 0, the same as having no fmt chunk.
        if (!std::memcmp(d.data() + p, "fmt ", 4)) return len >= 16 && p + 10 <= d.size() ? Le16(d.data() + p + 8) : 0;
        p += 8 + size_t(len) + (len & 1);
    }
    return 0;
}

#ifdef LUMENO_HAVE_FLAC
// Filled by the FLAC callbacks. `pcm` collects interleaved 16-bit little-endian samples, `bits`
// holds the source depth of the latest frame, and `bad` marks any frame or stream error.
struct FlacSink {
    pack::PcmSound pcm;
    unsigned bits = 0;
    bool bad = false;
};

FLAC__StreamDecoderWriteStatus FlacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data) {
    auto* s = static_cast<FlacSink*>(data);
    unsigned ch = frame->header.channels, bits = frame->header.bits_per_sample;
    // Only mono or stereo at 8 to 32 bits is taken; anything else aborts the decode, and
    // DecodeFlac reports that as a failure.
    if (ch == 0 || ch > 2 || bits < 8 || bits > 32) {
        s->bad = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Channels and rate are copied from every frame, so the last frame's values are the ones that
    // stand.
    s->pcm.channels = int(ch);
    s->pcm.rate = int(frame->header.sample_rate);
    s->bits = bits;
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < ch; ++c) {
            int32_t v = buffer[c][i];
            // Each sample is scaled to 16 bits by shifting: a 24-bit sample keeps its top 16 bits
            // (v >> 8), an 8-bit one is moved up (v << 8), and a 16-bit one passes unchanged.
            int16_t v16 = int16_t(bits >= 16 ? v >> (bits - 16) : v << (16 - bits));
            s->pcm.data.push_back(uint8_t(v16));
            s->pcm.data.push_back(uint8_t(uint16_t(v16) >> 8));
        }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// Any error the decoder reports marks the sink bad, so DecodeFlac fails even if decoding reaches
// the end.
void FlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<FlacSink*>(data)->bad = true;
}

bool DecodeFlac(const std::string& path, pack::PcmSound* pcm, std::string* error) {
    FLAC__StreamDecoder* dec = FLAC__stream_decoder_new();
    if (!dec) return *error = "out of memory", false;
    FlacSink sink;
    // Succeeds only when the file opens, decodes to the end, raises no error and yields at least
    // one sample. The decoder is deleted on every path once it has been created.
    bool ok = FLAC__stream_decoder_init_file(dec, path.c_str(), FlacWrite, nullptr, FlacError, &sink) ==
                  FLAC__STREAM_DECODER_INIT_STATUS_OK &&
              FLAC__stream_decoder_process_until_end_of_stream(dec) && !sink.bad && !sink.pcm.data.empty();
    FLAC__stream_decoder_delete(dec);
    if (!ok) return *error = "not a FLAC file this tool can decode (mono or stereo, 8 to 32 bits)", false;
    // FlacWrite has already converted every sample to 16 bits.
    sink.pcm.bits = 16;
    *pcm = std::move(sink.pcm);
    return true;
}
#endif

}  // namespace

// Only the file name is examined, so dots in folder names never count. A leading dot marks a
// hidden name, not an extension: "a/b.PNG" gives ".png" and "a/.cfg" gives "".
std::string Extension(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = name.substr(dot);
    for (auto& c : ext) c = char(std::tolower(uint8_t(c)));
    return ext;
}

// Splits the name the same way as Extension: "a/b.tar.gz" gives "b.tar", and ".cfg" stays ".cfg".
std::string Stem(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// UTF-8 is tried first over the whole span, and the first invalid sequence stops that pass. The
// bytes are then rescanned as CP932. An empty span gives Ascii.
TextEncoding DetectEncoding(std::span<const uint8_t> t) {
    bool multi = false, utf8 = true;
    for (size_t i = 0; i < t.size();) {
        size_t n = Utf8Length(t, i);
        if (n == 0) {
            utf8 = false;
            break;
        }
        multi |= n > 1;
        i += n;
    }
    if (utf8) return multi ? TextEncoding::Utf8 : TextEncoding::Ascii;
    for (size_t i = 0; i < t.size(); ++i) {
        uint8_t c = t[i];
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;  // ASCII, half-width kana
        // Outside ASCII and half-width kana, each byte must be a CP932 lead followed by a trail. A
        // lead at the very end, or a byte such as 0x80, 0xA0 or 0xFD, makes the text Unknown.
        if (!Cp932Lead(c) || i + 1 >= t.size() || !Cp932Trail(t[i + 1])) return TextEncoding::Unknown;
        // Skips the trail byte, which may itself be below 0x80 (for example 0x40).
        ++i;
    }
    return TextEncoding::Cp932;
}

// "a\r\nb" gives true, while "a\nb", "a\rb" and text ending in a lone "\r" give false.
bool HasOnlyCrLf(std::span<const uint8_t> t) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) return false;
        if (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n')) return false;
    }
    return true;
}

bool ConvertScriptSource(std::span<const uint8_t> src, std::vector<uint8_t>* script, std::string* error) {
    // A UTF-8 byte-order mark is dropped before detection, so it neither reaches the output nor
    // affects the detected encoding.
    if (src.size() >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) src = src.subspan(3);
    TextEncoding enc = DetectEncoding(src);
    // A UTF-8 game keeps its scripts in UTF-8: no conversion, and any other text is refused.
    const bool utf8Game = platform::Utf8Game();
    if (utf8Game && enc != TextEncoding::Utf8 && enc != TextEncoding::Ascii) {
        // Counts LF-ended lines up to the first one that is not valid UTF-8 on its own, and puts
        // that line's number into the error.
        int line = 1;
        size_t start = 0;
        for (size_t i = 0; i <= src.size(); ++i) {
            if (i == src.size() || src[i] == '\n') {
                std::string_view l(reinterpret_cast<const char*>(src.data()) + start, i - start);
                if (!platform::ValidUtf8Text(l)) break;
                ++line;
                start = i + 1;
            }
        }
        return *error = LineError(line, "the text is not valid UTF-8 (the game says Encoding = UTF-8; "
                                        "was it saved as Shift-JIS?)"),
               false;
    }
    // Each line is tested on its own. When every line passes alone, as when UTF-8 and CP932 lines
    // are mixed in one file, the error carries no line number.
    if (enc == TextEncoding::Unknown) {
        // Name the first line that is neither UTF-8 nor Shift-JIS.
        int line = 1;
        size_t start = 0;
        for (size_t i = 0; i <= src.size(); ++i) {
            if (i == src.size() || src[i] == '\n') {
                auto l = src.subspan(start, i - start);
                if (DetectEncoding(l) == TextEncoding::Unknown)
                    return *error = LineError(line, "the text is neither UTF-8 nor Shift-JIS (CP932)"), false;
                ++line;
                start = i + 1;
            }
        }
        return *error = "the text is neither UTF-8 nor Shift-JIS (CP932)", false;
    }
    // Output is the 'N' marker, then each line's text followed by CR LF. The piece after the last
    // line break gets no CR LF, so "a\nb\n" becomes "Na\r\nb\r\n", "a" becomes "Na" and empty
    // input becomes "N".
    script->clear();
    script->push_back('N');
    int line = 1;
    size_t i = 0;
    while (i <= src.size()) {
        size_t j = i;
        while (j < src.size() && src[j] != '\r' && src[j] != '\n') ++j;
        std::string text(reinterpret_cast<const char*>(src.data()) + i, j - i);
        // Only UTF-8 text in a game that is not UTF-8 is converted. ASCII and CP932 are copied
        // byte for byte, and a UTF-8 game keeps its UTF-8.
        if (enc == TextEncoding::Utf8 && !utf8Game) {
            std::string sj = platform::Utf8ToCp932(text);
            // Characters without a CP932 form come back as "?".
            if (std::count(sj.begin(), sj.end(), '?') != std::count(text.begin(), text.end(), '?'))
                return *error = LineError(line, "a character has no Shift-JIS (CP932) form"), false;
            text = std::move(sj);
        }
        script->insert(script->end(), text.begin(), text.end());
        if (j >= src.size()) break;
        script->push_back('\r');
        script->push_back('\n');
        // CR LF, a lone LF and a lone CR each end one line.
        i = (src[j] == '\r' && j + 1 < src.size() && src[j + 1] == '\n') ? j + 2 : j + 1;
        ++line;
    }
    return true;
}

std::string BmpProblem(std::span<const uint8_t> d) {
    // Offsets 28 and 30 are the bits-per-pixel and compression fields of the standard 54-byte BMP
    // head. Accepted are 24-bit uncompressed and 8-bit uncompressed or RLE (compression 1). For
    // example, 32 bits with compression 3 reports "32-bit BMP with compression 3 is not read by
    // the engine …".
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return "the BMP file is cut short";
    unsigned bits = Le16(d.data() + 28), compression = Le32(d.data() + 30);
    if ((bits == 24 && compression == 0) || (bits == 8 && (compression == 0 || compression == 1))) return "";
    return std::to_string(bits) + "-bit BMP" + (compression ? " with compression " + std::to_string(compression) : "") +
           " is not read by the engine (24-bit, or 8-bit with a palette): save it as PNG or as a 24-bit BMP";
}

// A PNG is re-encoded into a new layered picture. PSD and BMP bytes are only brought to their
// unscrambled form and validated, then returned as read, so a packed PSD stays packed.
bool ConvertPicture(const std::string& path, const std::string& psdKey, const std::string& bmpKey,
                    std::vector<uint8_t>* out, std::string* outExt, std::string* error, bool dropHidden,
                    std::string* note) {
    std::string ext = Extension(path);
    if (ext == ".png") {
        PsdLayer L = LoadPng(path, error);
        if (L.width == 0) return false;
        if (L.width > LayeredImage::kMaxSide || L.height > LayeredImage::kMaxSide) return *error = "the picture is too large", false;
        bool alpha = !Opaque(L);
        PsdOptions opt;
        opt.transparency = alpha;  // an opaque picture is read through the merged image
        int w = L.width, h = L.height;
        *out = WritePsd(w, h, {std::move(L)}, opt);
        *outExt = ".psd";
        return true;
    }
    if (ext != ".psd" && ext != ".bmp") return *error = "not a picture (PNG, PSD or BMP)", false;
    std::vector<uint8_t> data;
    if (!pack::ReadWholeFile(path, &data) || data.empty()) return *error = "cannot read the file", false;
    const std::string& key = ext == ".psd" ? psdKey : bmpKey;
    const char* magic = ext == ".psd" ? "8BPS" : "BM";
    // Accepts the bytes as they are or, for a PSD only, when their packed form unpacks to a "8BPS"
    // head; the unpacked bytes serve only this test.
    auto plainForm = [&](const std::vector<uint8_t>& d) {
        if (StartsWith(d, magic)) return true;
        std::vector<uint8_t> unpacked;  // the packed form
        return ext == ".psd" && UnpackPacked(d.data(), d.size(), &unpacked) && StartsWith(unpacked, magic);
    };
    // A file that fails is tried once more with its head unscrambled by the game's key. This works
    // on a copy, and only that unscrambled copy goes on.
    if (!plainForm(data)) {
        std::vector<uint8_t> copy = data;
        ScrambleHead(copy.data(), copy.size(), key);
        if (!plainForm(copy))
            return *error = ext == ".psd" ? "not a layered picture (no \"8BPS\", packed or not, with or without the "
                                            "game's head scrambling)"
                                          : "not a BMP file (no \"BM\", with or without the game's head scrambling)",
                   false;
        data = std::move(copy);
    }
    // Only an unpacked PSD is read as an art tool's file. EngineFormGap lists what differs from
    // the engine's reading; when the list is empty the file falls through to CheckPsd and is kept
    // as it is.
    if (ext == ".psd" && StartsWith(data, "8BPS")) {
        // An art tool's file: kept as it is when the engine reads it as the author sees it.
        SourcePsd source;
        if (!ReadSourcePsd(data, false, &source, error)) return false;
        if (!EngineFormGap(source, dropHidden).empty()) {
            std::string what;
            if (!ConvertSourcePsd(data, dropHidden, out, &what, error)) return false;
            if (note) *note = what;
            *outExt = ext;
            return true;
        }
    }
    // Packed files and engine-form PSDs are validated by the engine's own reader, and its error
    // text is passed on.
    if (ext == ".psd" && !CheckPsd(data, path, error)) return false;
    if (ext == ".bmp") {
        std::string why = BmpProblem(data);
        if (!why.empty()) return *error = why, false;
    }
    *out = std::move(data);
    *outExt = ext;
    return true;
}

// Only regular .png files directly inside `dir` count. They are sorted by path, so layer order
// follows byte order of the names ("01.png", "10.png", "2.png"). The canvas takes the largest
// width and height of any layer, so 640x480 and 800x300 give 800x480, and each layer sits at the
// top-left corner.
bool ConvertPictureFolder(const std::string& dir, std::vector<uint8_t>* out, std::string* error) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && Extension(e.path().string()) == ".png") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) return *error = "the folder holds no PNG layers", false;
    std::vector<PsdLayer> layers;
    int w = 0, h = 0;
    for (const auto& f : files) {
        std::string why;
        PsdLayer L = LoadPng(f, &why);
        // The first unreadable file stops the conversion and is named in the error.
        if (L.width == 0) return *error = std::filesystem::path(f).filename().string() + ": " + why, false;
        w = std::max(w, L.width);
        h = std::max(h, L.height);
        layers.push_back(std::move(L));
    }
    if (w > LayeredImage::kMaxSide || h > LayeredImage::kMaxSide) return *error = "the picture is too large", false;
    // Each layer is one frame; a single layer still needs its transparency channel to be read as a layer.
    *out = WritePsd(w, h, layers, PsdOptions{});
    return true;
}

// MP3, Opus and FLAC are decoded from the path itself. Every other kind is read whole first and
// recognised by its content or extension.
bool ConvertSound(const std::string& path, float quality, std::vector<uint8_t>* out, std::string* error,
                  std::string* note) {
    std::string ext = Extension(path);
    std::vector<uint8_t> data;
    if (ext == ".mp3" || ext == ".opus") {
        const char* kind = ext == ".mp3" ? "MP3" : "Opus";
        std::string why;
        platform::MovieDecoder probe;
        // This first decoder only finds the source rate and channel count and is then closed; the
        // second decoder is opened asking for that same rate.
        if (!probe.Open(path, 16, 16, &why) || !probe.HasAudio())
            return *error = std::string("cannot decode the ") + kind + " file (" +
                            (why.empty() ? "no sound in it" : why) + ")",
                   false;
        const int rate = probe.SourceAudioRate(), channels = probe.SourceAudioChannels();
        probe.Close();
        // The engine's mixer plays any rate from 100 Hz to 200 kHz, and these formats stay within
        // 8 to 48 kHz: the sound keeps its rate (the decoder is asked for it, so nothing is resampled).
        if (rate < 8000 || rate > 192000)
            return *error = std::string("the ") + kind + " file's rate " + std::to_string(rate) + " Hz is not usable",
                   false;
        const int target = rate;
        platform::MovieDecoder dec;
        if (!dec.Open(path, 16, 16, &why, target))
            return *error = std::string("cannot decode the ") + kind + " file (" + why + ")", false;
        pack::PcmSound pcm;
        // The decoded sound is taken as 16-bit stereo whatever the source channel count, which
        // matches the note's "stored as Vorbis in stereo".
        pcm.channels = 2, pcm.rate = target, pcm.bits = 16;
        // Each step's sound is appended before testing for the end, so the chunk that arrives with
        // End is kept.
        for (;;) {
            platform::MovieDecoder::Event e = dec.Decode();
            std::vector<uint8_t> chunk;
            dec.TakeSound(&chunk);
            pcm.data.insert(pcm.data.end(), chunk.begin(), chunk.end());
            if (e == platform::MovieDecoder::Event::End) break;
            if (e == platform::MovieDecoder::Event::Error)
                return *error = std::string("the ") + kind + " file is damaged (" + dec.LastError() + ")", false;
        }
        if (pcm.data.empty()) return *error = std::string("the ") + kind + " file holds no sound", false;
        if (!pack::MakeVorbisWave(pcm, quality, out, error)) return false;
        if (note)
            *note = std::string("decoded from ") + kind + " (" + std::to_string(rate) + " Hz, " +
                    std::to_string(channels) + " channel(s)), stored as Vorbis in stereo";
        return true;
    }
    if (ext == ".flac") {
#ifdef LUMENO_HAVE_FLAC
        pack::PcmSound pcm;
        if (!DecodeFlac(path, &pcm, error)) return false;
        return pack::MakeVorbisWave(pcm, quality, out, error);
#else
        return *error = "this build reads no FLAC; convert the sound to WAVE or Ogg Vorbis", false;
#endif
    }
    if (!pack::ReadWholeFile(path, &data) || data.empty()) return *error = "cannot read the file", false;
    // Ogg is recognised by extension or by its "OggS" head, so a .wav file holding Ogg data also
    // goes this way. Only the first logical stream is used.
    if (ext == ".ogg" || StartsWith(data, "OggS")) {
        std::vector<uint8_t> ogg = platform::FirstOggStream(data.data(), data.size());
        pack::OggInfo info;
        if (!pack::InspectOggVorbis(ogg, &info, error)) return false;
        *out = pack::BuildVorbisWave(ogg, info);
        return true;
    }
    if (ext != ".wav") return *error = "not a sound (WAVE, Ogg Vorbis, FLAC, MP3 or Opus)", false;
    uint16_t tag = WaveTag(data);
    // A WAVE with format tag 0x6751 is kept byte for byte with no further checks.
    if (tag == 0x6751) {
        *out = std::move(data);
        return true;
    }
    // Tag 1 is PCM. Tag 0 means there is no RIFF WAVE or no usable fmt chunk, and any other tag is
    // named in the error.
    if (tag != 1) {
        return *error = tag == 0 ? "not a RIFF WAVE file"
                                 : "WAVE format " + std::to_string(tag) +
                                       " is not read by the engine (8- or 16-bit PCM, or Vorbis)",
               false;
    }
    pack::PcmSound pcm;
    // The PCM data is parsed only to validate it; the file is returned unchanged.
    if (!pack::ParsePcmWave(data, &pcm, error)) return false;
    *out = std::move(data);
    return true;
}

}  // namespace lumeno::tools
