// Fonts through fontconfig (face lookup) and FreeType (outlines rendered to grey coverage).
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/encoding.h"
#include "platform/files.h"

namespace lumeno::platform {

namespace {

constexpr const char* kFallbackFamily = "IPAGothic";

// Fontconfig reads its configuration and caches once per run (a good part of the fonts' start-up
// cost); PrepareFonts starts that early on a thread of its own, and the first use waits for it.
std::shared_future<bool>& Prepared() {
    static std::shared_future<bool> f;
    return f;
}

bool FontconfigReady() {
    // After PrepareFonts, get() waits for its thread and returns the same result on every call.
    // Without PrepareFonts, fontconfig is initialised here on the calling thread.
    if (Prepared().valid()) return Prepared().get();
    return FcInit() != 0;
}

FT_Library Library() {
    // Created once, thread-safely, by the static's initialiser. A failed FT_Init_FreeType leaves
    // nullptr for the whole run, and each caller checks for it.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Where a matched face lives (its file and face index) and what it really is: bold and italic are
// true only for styles the face itself carries, not for ones fontconfig would synthesise.
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
    bool bold = false, italic = false;
};

// Best installed face for the family: Japanese coverage and fixed pitch preferred, the fallback
// family next in line so that an unknown name lands on IPA Gothic rather than any Japanese face.
bool MatchFaceUncached(const std::string& familyUtf8, bool bold, bool italic, FaceFile* out) {
    if (!FontconfigReady()) return false;
    FcPattern* p = FcPatternCreate();
    if (!p) return false;
    if (!familyUtf8.empty())
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
    // The requested family is added before the fallback, so fontconfig ranks it first; an empty
    // name leaves the fallback alone at the head.
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
    FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(p, FC_SPACING, FC_MONO);
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // Configuration substitutions, then defaults for anything still unset, are applied before
    // matching, because FcFontMatch needs the completed pattern.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    FcPatternDestroy(p);
    if (!m) return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        out->path = reinterpret_cast<const char*>(file);
        int idx = 0;
        if (FcPatternGetInteger(m, FC_INDEX, 0, &idx) == FcResultMatch) out->index = idx;
        FcChar8* fam = nullptr;
        if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
            out->family = reinterpret_cast<const char*>(fam);
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(m, FC_SLANT, 0, &slant);
        // Synthetic styles that the configuration asks for are ours to draw.
        FcBool embolden = FcFalse;
        FcMatrix* matrix = nullptr;
        FcPatternGetBool(m, FC_EMBOLDEN, 0, &embolden);
        // A matrix in the match means fontconfig wants the face transformed into a synthetic
        // oblique, so such a face does not count as italic.
        bool synthetic = FcPatternGetMatrix(m, FC_MATRIX, 0, &matrix) == FcResultMatch;
        // For example, a regular face that the configuration emboldens reports a bold weight but
        // also embolden true, so bold stays false and CreateFont sets its own embolden flag.
        out->bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
        out->italic = slant != FC_SLANT_ROMAN && !synthetic;
    }
    FcPatternDestroy(m);
    return ok;
}

// The four fonts of a set share their face and style, so most lookups ask again what was just found.
bool MatchFace(const std::string& familyUtf8, bool bold, bool italic, FaceFile* out) {
    // Only successful matches are kept; a failed lookup goes to fontconfig again the next time.
    // The map lives for the whole run.
    static std::map<std::tuple<std::string, bool, bool>, FaceFile> found;
    const auto key = std::make_tuple(familyUtf8, bold, italic);
    if (auto it = found.find(key); it != found.end()) {
        *out = it->second;
        return true;
    }
    if (!MatchFaceUncached(familyUtf8, bold, italic, out)) return false;
    found.emplace(key, *out);
    return true;
}

FT_Face OpenFace(const FaceFile& f, int heightPx) {
    FT_Library lib = Library();
    if (!lib || f.path.empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, f.path.c_str(), f.index, &face) != 0) return nullptr;
    // The height is the cell height (ascent + descent), as the engine's font descriptions mean it.
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_CELL;
    // FreeType sizes are 26.6 fixed point, so 24 px becomes 24 << 6 = 1536. If the cell request is
    // refused, the plain pixel size is used instead.
    req.height = static_cast<FT_Long>(heightPx) << 6;
    if (FT_Request_Size(face, &req) != 0) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(heightPx));
    return face;
}

}  // namespace

void PrepareFonts() {
    static std::once_flag once;
    // call_once makes repeated calls harmless: only the first starts the thread, and the shared
    // future lets each FontconfigReady call wait on it.
    std::call_once(once, [] { Prepared() = std::async(std::launch::async, [] { return FcInit() != 0; }).share(); });
}

namespace {

// Game-supplied font files, all guarded by mu: regular holds the mapped paths that opened, and
// unreadable holds the caller's paths that did not.
struct GameFonts {
    std::mutex mu;
    std::vector<std::string> regular;
    std::string bold;
    std::vector<std::string> unreadable;
    std::vector<FT_Face> probes;  // one face per regular file, for GameFontsDraw
};

GameFonts& TheGameFonts() {
    static GameFonts g;
    return g;
}

}  // namespace

void SetGameFontFiles(const std::vector<std::string>& regular, const std::string& bold) {
    GameFonts& g = TheGameFonts();
    std::lock_guard<std::mutex> lock(g.mu);
    // The previous probes are closed first, because every call rebuilds the lists from scratch.
    for (FT_Face f : g.probes) FT_Done_Face(f);
    g.probes.clear();
    g.unreadable.clear();
    g.regular.clear();
    g.bold.clear();
    auto readable = [&](const std::string& path) {
        FT_Face face = nullptr;
        // Paths go through MapPath before FreeType opens them, while the unreadable list keeps
        // each path as given.
        if (!Library() || FT_New_Face(Library(), MapPath(path).c_str(), 0, &face) != 0) {
            g.unreadable.push_back(path);
            return static_cast<FT_Face>(nullptr);
        }
        return face;
    };
    for (const std::string& path : regular) {
        if (FT_Face f = readable(path)) {
            g.regular.push_back(MapPath(path));
            g.probes.push_back(f);
        }
    }
    if (!bold.empty())
        if (FT_Face f = readable(bold)) {
            g.bold = MapPath(bold);
            FT_Done_Face(f);
        }
}

std::vector<std::string> GameFontFilePaths() {
    std::lock_guard<std::mutex> lock(TheGameFonts().mu);
    return TheGameFonts().regular;
}

std::vector<std::string> UnreadableGameFontFiles() {
    std::lock_guard<std::mutex> lock(TheGameFonts().mu);
    return TheGameFonts().unreadable;
}

bool GameFontsDraw(char32_t codePoint) {
    GameFonts& g = TheGameFonts();
    std::lock_guard<std::mutex> lock(g.mu);
    // With no game fonts, every character counts as drawable; otherwise one probe having a glyph
    // index for it is enough.
    if (g.probes.empty()) return true;
    for (FT_Face f : g.probes)
        if (FT_Get_Char_Index(f, codePoint) != 0) return true;
    return false;
}

// One face of a font, in the order glyphs are looked up: the game's files, the matched system face,
// the fallback family.
struct FaceUse {
    FT_Face face = nullptr;
    bool embolden = false, slant = false;
};

struct FontHandle {
    std::vector<FaceUse> faces;
    int height = 0;
    int ascent = 0;
    std::string family;
};

FontHandle* CreateFont(const std::string& faceCp932, int heightPx, bool bold, bool italic) {
    // Heights outside 1..1000 pixels are refused before anything is allocated.
    if (heightPx <= 0 || heightPx > 1000) return nullptr;
    FaceFile main, fb;
    std::string want = ToUtf8(faceCp932);
    auto* h = new FontHandle;
    h->height = heightPx;
    {
        GameFonts& g = TheGameFonts();
        std::lock_guard<std::mutex> lock(g.mu);
        for (size_t k = 0; k < g.regular.size(); ++k) {
            // Only the first game file is swapped for the bold file, and only when bold is asked
            // for and a bold file was accepted.
            const bool ownBold = bold && k == 0 && !g.bold.empty();
            FaceFile file;
            file.path = ownBold ? g.bold : g.regular[k];
            if (FT_Face f = OpenFace(file, heightPx)) {
                // Synthetic bold is needed when bold is asked for, the bold file is not in use and
                // the face is not bold itself; synthetic italic is needed when the face lacks the
                // italic style flag.
                h->faces.push_back({f, bold && !ownBold && !(f->style_flags & FT_STYLE_FLAG_BOLD),
                                    italic && !(f->style_flags & FT_STYLE_FLAG_ITALIC)});
                if (h->family.empty() && f->family_name) h->family = f->family_name;
            }
        }
    }
    // The system face comes after the game's files. The fallback family is added only when the
    // match is some other family in a different file, so one face is never opened twice. If no
    // system face matches, the fallback is not tried.
    if (MatchFace(want, bold, italic, &main)) {
        if (FT_Face f = OpenFace(main, heightPx)) {
            h->faces.push_back({f, bold && !main.bold, italic && !main.italic});
            if (h->family.empty()) h->family = main.family;
        }
        if (main.family != kFallbackFamily && MatchFace(kFallbackFamily, bold, italic, &fb) && fb.path != main.path)
            if (FT_Face f = OpenFace(fb, heightPx)) h->faces.push_back({f, bold && !fb.bold, italic && !fb.italic});
    }
    // A handle with no faces would draw nothing, so it is discarded and creation fails.
    if (h->faces.empty()) {
        delete h;
        return nullptr;
    }
    // the cell's ascent is the first face's: the game's own font when it has one
    FT_Pos asc = h->faces.front().face->size->metrics.ascender;
    // The ascender is 26.6 fixed point, and adding 32 before shifting rounds to the nearest pixel:
    // 1000 (15.625 px) becomes 1032 >> 6 = 16.
    h->ascent = static_cast<int>((asc + 32) >> 6);
    return h;
}

void DestroyFont(FontHandle* font) {
    if (!font) return;
    // The handle owns each face it opened, and they are released here.
    for (FaceUse& u : font->faces) FT_Done_Face(u.face);
    delete font;
}

int FontAscent(const FontHandle* font) { return font ? font->ascent : 0; }
int FontHeight(const FontHandle* font) { return font ? font->height : 0; }
std::string FontFamily(const FontHandle* font) { return font ? font->family : std::string(); }

bool RenderGlyph(FontHandle* font, char32_t codePoint, GlyphBitmap* out) {
    *out = GlyphBitmap{};
    if (!font || font->faces.empty()) return false;
    // the first face that has the character draws it
    FT_Face face = nullptr;
    FT_UInt gi = 0;
    bool embolden = false, slant = false;
    for (const FaceUse& u : font->faces) {
        gi = FT_Get_Char_Index(u.face, codePoint);
        if (gi != 0) {
            face = u.face;
            embolden = u.embolden;
            slant = u.slant;
            break;
        }
    }
    // No face in the list has the character.
    if (gi == 0) return false;
    // Embedded bitmaps are skipped so that the slot holds an outline the synthetic styles below
    // can alter.
    if (FT_Load_Glyph(face, gi, FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The strength is in 26.6 units and grows with the size: at 32 ppem it is 64, one pixel,
        // added horizontally only.
        if (embolden) FT_Outline_EmboldenXY(&slot->outline, face->size->metrics.y_ppem * 2, 0);
        if (slant) {
            // Identity except for the xy term, so each point moves right in proportion to its
            // height above the baseline, a horizontal shear.
            FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out->originX = slot->bitmap_left;
    out->originY = slot->bitmap_top;
    out->width = static_cast<int>(bm.width);
    out->height = static_cast<int>(bm.rows);
    // Coverage is one byte per pixel, row after row, width times height; pixel modes other than
    // grey and mono stay zero.
    out->coverage.assign(static_cast<size_t>(out->width) * out->height, 0);
    for (int y = 0; y < out->height; ++y) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* dst = out->coverage.data() + static_cast<size_t>(y) * out->width;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (int x = 0; x < out->width; ++x) dst[x] = CoverageFrom255(row[x]);
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Mono rows pack eight pixels per byte with the leftmost in the top bit: x = 10 reads
            // byte 1 with mask 0x80 >> 2 = 0x20. Set bits become 64.
            for (int x = 0; x < out->width; ++x) dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 64 : 0;
        }
    }
    return true;
}

std::vector<std::string> FontFamilies() {
    std::vector<std::string> out;
    if (!FontconfigReady()) return out;
    FcPattern* p = FcPatternCreate();
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(nullptr, p, os);
    // The set drops repeated family names and leaves the list sorted.
    std::set<std::string> names;
    if (fs) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* fam = nullptr;
            if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
                names.insert(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    out.assign(names.begin(), names.end());
    return out;
}

}  // namespace lumeno::platform
