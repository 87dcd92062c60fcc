// Transition engine: every timed step advances once per presented frame and ends at once in its
// final state when the wait is cut short.
#include "engine/scene/transition.h"

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>
#include <vector>

#include "engine/common/engine.h"
#include "engine/render/display_device.h"
#include "engine/render/surface.h"
#include "engine/render/pixels.h"
#include "engine/render/sprite.h"
#include "engine/scene/layer_state.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"

namespace lumeno::scene {

namespace {

// These are the exact, case-sensitive names IsTransitionMode accepts. Transition checks the mode
// against them before anything changes.
const char* const kModes[] = {"FADE_SET",  "FADE_NONE",  "FADE_OUT",        "FADE_STOP",        "FADE_IN",
                              "FADE_IN2",  "MOSAIC_OUT", "MOSAIC_IN",       "SCROLL_LEFT_OUT",  "SCROLL_RIGHT_OUT",
                              "FADE_CROSS"};

// Slots whose SpriteAt is null are skipped, so callers may pass any slot index Transition kept.
void ForSlots(const std::vector<int>& slots, auto fn) {
    for (int s : slots)
        if (Sprite* sp = SpriteAt(s)) fn(sp);
}

// The new picture is in the lead slot and the old one in the slot above it. Alpha ramps up for the
// new picture and down for the old one. A lead of 0 keeps the background opaque, so only the old
// picture fades over it. Extra slots fade in together with the lead.
bool CrossFadeSingle(Interpreter& cs, const std::vector<int>& slots) {
    const int lead = slots[0];
    Sprite* in = SpriteAt(lead);
    Sprite* out = SpriteAt(lead + 1);
    if (!in || !out) return true;
    uint8_t mark = in->HasAlpha();
    in->SetHasAlpha(1);
    out->SetHasAlpha(1);
    const int step = EffectStep();
    for (int s = 0; s < 256; s += step) {
        if (lead != 0) in->SetAlpha(s);
        out->SetAlpha(255 - s);
        for (size_t k = 1; k < slots.size(); ++k)
            if (Sprite* sp = SpriteAt(slots[k])) sp->SetAlpha(s);
        if (!PresentFrame(cs)) return false;
        // A cut-short wait leaves the loop early. The code below still sets every slot to full
        // alpha and clears the old picture, so the end state is the same.
        if (cs.CutShort()) break;
    }
    ForSlots(slots, [](Sprite* sp) { sp->SetAlpha(255); });
    // Restores the lead's own alpha flag, which was forced on for the fade.
    in->SetHasAlpha(mark);
    out->Clear();
    return PresentFrame(cs);
}

}  // namespace

// The per-pixel cross-fade of two pictures (weight t for a): every channel (a*t + b*(255-t)) >> 8;
// where one side is fully transparent the other keeps its colour and its alpha is weighted.
namespace {

// Red and blue sit 16 bits apart, so one multiply handles both. Each product is at most 255*255 =
// 65025, so it never reaches the neighbouring channel. For example, channel a=200, b=100, t=128
// gives (25600 + 12700) >> 8 = 149.
inline uint32_t BlendPixel(uint32_t A, uint32_t B, uint32_t t, uint32_t it) {
    const uint32_t rb = (((A & 0xFF00FFu) * t + (B & 0xFF00FFu) * it) >> 8) & 0xFF00FFu;
    // Green and alpha are shifted down, weighted, and their high bytes are kept in place by the
    // mask, which avoids a shift back up.
    const uint32_t ag = (((A >> 8) & 0xFF00FFu) * t + ((B >> 8) & 0xFF00FFu) * it) & 0xFF00FF00u;
    // When A is fully transparent, B's colour is kept and only its alpha is weighted. For example,
    // alpha 255 with it=191 gives 190.
    const uint32_t onlyB = (B & 0xFFFFFFu) | ((((B >> 24) * it) >> 8) << 24);
    const uint32_t onlyA = (A & 0xFFFFFFu) | ((((A >> 24) * t) >> 8) << 24);
    // A transparent A is tested first, so if both are transparent the result is onlyB.
    return (A >> 24) == 0 ? onlyB : (B >> 24) == 0 ? onlyA : (rb | ag);
}

#if defined(__x86_64__)
// Eight pixels at a time: two channels per 16-bit lane multiply, the transparent cases by masks.
__attribute__((target("avx2"))) void BlendRowAvx2(uint32_t* d, const uint32_t* a, const uint32_t* b, int n,
                                                  uint32_t t) {
    const uint32_t it = 255 - t;
    // m selects red and blue, each in the low byte of a 16-bit lane, and low keeps the three
    // colour bytes.
    const __m256i m = _mm256_set1_epi32(0x00FF00FF), low = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i tv = _mm256_set1_epi16(short(t)), itv = _mm256_set1_epi16(short(it));
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        // In each 16-bit lane the sum is at most 255*255, so the 16-bit add does not wrap.
        __m256i rb = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(A, m), tv),
                                      _mm256_mullo_epi16(_mm256_and_si256(B, m), itv));
        rb = _mm256_srli_epi16(rb, 8);
        // A 16-bit shift by 8 moves green and alpha into the low byte of their lanes. andnot keeps
        // the high byte of each product, matching the scalar mask.
        __m256i ag = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(A, 8), tv),
                                      _mm256_mullo_epi16(_mm256_srli_epi16(B, 8), itv));
        ag = _mm256_andnot_si256(m, ag);
        const __m256i mix = _mm256_or_si256(rb, ag);
        const __m256i aA = _mm256_srli_epi32(A, 24), aB = _mm256_srli_epi32(B, 24);
        const __m256i onlyA = _mm256_or_si256(_mm256_and_si256(A, low),
                                              _mm256_slli_epi32(_mm256_srli_epi32(_mm256_mullo_epi16(aA, tv), 8), 24));
        const __m256i onlyB = _mm256_or_si256(_mm256_and_si256(B, low),
                                              _mm256_slli_epi32(_mm256_srli_epi32(_mm256_mullo_epi16(aB, itv), 8), 24));
        // Pixels where B is transparent take onlyA. Pixels where A is transparent are then
        // overwritten with onlyB, which keeps the scalar order.
        __m256i out = _mm256_blendv_epi8(mix, onlyA, _mm256_cmpeq_epi32(aB, zero));
        out = _mm256_blendv_epi8(out, onlyB, _mm256_cmpeq_epi32(aA, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), out);
    }
    // The last n mod 8 pixels go through the scalar routine.
    for (; x < n; ++x) d[x] = BlendPixel(a[x], b[x], t, it);
}
#endif

}  // namespace

void BlendRow(uint32_t* d, const uint32_t* a, const uint32_t* b, int n, uint32_t t) {
    // Weights above 255 are clamped, so it = 255 - t cannot go negative.
    if (t > 255) t = 255;
#if defined(__x86_64__)
    // The CPU check runs once, and every later row reuses its result.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return BlendRowAvx2(d, a, b, n, t);
#endif
    const uint32_t it = 255 - t;
    for (int x = 0; x < n; ++x) d[x] = BlendPixel(a[x], b[x], t, it);
}

bool IsTransitionMode(const std::string& mode) {
    for (const char* m : kModes)
        if (mode == m) return true;
    return false;
}

// FrameIdle returns true when the run must stop, so the result is inverted.
bool PresentFrame(Interpreter& cs) { return !FrameIdle(cs, true, false); }

// A divisor below 1 counts as 1, and the step is never below 1. For example, effect step 16 with
// divisor 4 gives 4, and effect step 3 with divisor 4 gives 1.
int FadeStep(int divisor) {
    if (divisor < 1) divisor = 1;
    return std::max(1, EffectStep() / divisor);
}

bool Transition(Interpreter& cs, const std::string& mode, int s0, int s1, int s2, int s3, int divisor) {
    if (!IsTransitionMode(mode)) {
        cs.ReportBadParameter(mode.c_str());
        return true;
    }
    if (Engine().closing) return false;
    std::vector<int> slots;
    // Out-of-range arguments, including the default -1, are dropped, and the rest are redirected
    // to their current slots.
    for (int s : {s0, s1, s2, s3})
        if (s >= 0 && s < kSpriteCount) slots.push_back(cs.state ? RedirectSlot(*cs.state, s) : s);
    if (slots.empty()) return true;
    const int lead = slots[0];

    if (mode == "FADE_SET") return true;
    if (mode == "FADE_NONE") return PresentFrame(cs);
    if (mode == "FADE_CROSS") return CrossFadeSingle(cs, slots);

    if (mode == "FADE_OUT") {
        std::vector<int> all = slots;
        // Fading out the background also fades slots 2, 4 and 6, unless they were already listed.
        if (lead == 0)
            for (int s : {2, 4, 6})
                if (std::find(all.begin(), all.end(), s) == all.end()) all.push_back(s);
        const int step = FadeStep(divisor);
        // With step 16, s runs 0, 16 … 240, which is 16 presented frames. The sprites are then
        // cleared. A failed present returns at once and leaves the sprites half-faded.
        for (int s = 0; s < 256; s += step) {
            int v = 255 - s;
            // The background fades by brightness and the other layers by alpha.
            ForSlots(all, [&](Sprite* sp) { lead == 0 ? sp->SetBrightness(v) : sp->SetAlpha(v); });
            if (!PresentFrame(cs)) return false;
            if (cs.CutShort()) break;
        }
        ForSlots(all, [](Sprite* sp) { sp->Clear(); });
        // After a background fade-out, the pan target in the state record and the display's pan
        // target and pan are all reset to 0.
        if (lead == 0) {
            if (cs.state) cs.state->PutI16(state::kPanTarget, 0);
            if (DisplayDevice* dib = Engine().display) {
                dib->SetPanTarget(0);
                dib->SetPan(0);
            }
        }
        return true;
    }
    if (mode == "FADE_STOP") {
        ForSlots(slots, [&](Sprite* sp) { lead == 0 ? sp->SetBrightness(0) : sp->SetAlpha(0); });
        return true;
    }
    if (mode == "FADE_IN" || mode == "FADE_IN2") {
        // FADE_IN2 ignores the divisor and uses a quarter of the effect step.
        const int step = mode == "FADE_IN" ? FadeStep(divisor) : std::max(1, EffectStep() / 4);
        // The background is made opaque first, so its fade-in runs only by brightness.
        if (lead == 0) ForSlots(slots, [](Sprite* sp) { sp->SetAlpha(255); });
        for (int s = 0; s < 256; s += step) {
            ForSlots(slots, [&](Sprite* sp) { lead == 0 ? sp->SetBrightness(s) : sp->SetAlpha(s); });
            if (!PresentFrame(cs)) return false;
            if (cs.CutShort()) break;
        }
        // Sets the final value explicitly, because the loop stops below 256 or is cut short.
        ForSlots(slots, [&](Sprite* sp) { lead == 0 ? sp->SetBrightness(255) : sp->SetAlpha(255); });
        return true;
    }
    if (mode == "MOSAIC_OUT" || mode == "MOSAIC_IN") {
        Sprite* sp = SpriteAt(lead);
        if (!sp) return true;
        const bool out = mode == "MOSAIC_OUT";
        const int step = EffectStep();
        for (int s = 0; s < 256; s += step) {
            sp->SetMosaic(out ? s : 255 - s);
            if (!PresentFrame(cs)) return false;
            if (cs.CutShort()) break;
        }
        sp->SetMosaic(out ? 255 : 0);
        return true;
    }
    // SCROLL_LEFT_OUT, SCROLL_RIGHT_OUT
    Sprite* sp = SpriteAt(lead);
    if (!sp) return true;
    // For example, effect step 4 moves 12 pixels a frame. Scrolling left from x=0 presents 66
    // frames, reaching -792, and then stops because -804 is out of range.
    const int dx = (mode == "SCROLL_LEFT_OUT" ? -3 : 3) * EffectStep();
    // The scroll also ends if the sprite unloads. The sprite is cleared either way.
    while (sp->IsLoaded()) {
        int nx = sp->GetX() + dx;
        if (nx < -799 || nx > 799) break;
        sp->SetPosition(nx, sp->GetY());
        if (!PresentFrame(cs)) return false;
        if (cs.CutShort()) break;
    }
    sp->Clear();
    return true;
}

bool LoadLayer(Interpreter& cs, int slot, const std::string& name, const std::string& mode, const LoadArgs& a) {
    // The slot is redirected before anything else, so every later call works on the current slot.
    if (cs.state) slot = RedirectSlot(*cs.state, slot);
    if (!IsTransitionMode(mode)) {
        cs.ReportBadParameter(mode.c_str());
        return true;
    }
    if (name.empty()) {
        // An empty name with a cross-fade fades the layer out instead. With any other mode, the
        // slot is emptied at once.
        if (mode == "FADE_CROSS") return Transition(cs, "FADE_OUT", slot);
        Unload(slot);
        if (mode == "FADE_NONE") return PresentFrame(cs);
        return true;
    }
    // The out modes do not load the named picture; they only run the transition on the slot.
    if (mode == "FADE_OUT" || mode == "SCROLL_LEFT_OUT" || mode == "SCROLL_RIGHT_OUT")
        return Transition(cs, mode, slot);
    if (mode == "FADE_CROSS") {
        // The old picture moves to the slot above for CrossFadeSingle to fade out. An empty slot
        // there gets a scene-sized box, so there is something to fade from.
        SwapSprites(slot, slot + 1);
        Sprite* above = SpriteAt(slot + 1);
        if (above && !above->IsLoaded()) above->CreateBox(kSceneWidth, kSceneHeight, 1, 1, 0);
    }
    Sprite* sp = SpriteAt(slot);
    if (sp) {
        if (LoadPictureInto(cs, slot, name, a.psdFirst, false)) {
            if (cs.state) ApplyTint(*cs.state, slot);
            sp->SetPosition(a.x, a.y);
            sp->SetVelocity(a.vx, a.vy);
            sp->SetScrollMode(a.scroll);
            sp->SetHasAlpha(1);
        } else {
            sp->Clear();
        }
    }
    // A background cross-fade also fades in slots 10, 12 and 14.
    if (slot == 0 && mode == "FADE_CROSS") return Transition(cs, mode, 0, 10, 12, 14);
    return Transition(cs, mode, slot);
}

bool SpriteCrossFade(Interpreter& cs, const std::vector<CrossItem>& items) {
    struct Active {
        int slot;
        bool blend = false;
        std::vector<uint32_t> copy;  // the new picture's own pixels while blending
        int keep[4] = {};            // the new picture's own drawn bounds
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // where either picture has pixels
    };
    std::vector<Active> act;
    for (const CrossItem& it : items) {
        // Each item swaps its old picture into the slot above, clears the new slot, and loads the
        // new picture if a name is given.
        int slot = cs.state ? RedirectSlot(*cs.state, it.slot) : it.slot;
        SwapSprites(slot, slot + 1);
        Sprite* nw = SpriteAt(slot);
        Sprite* old = SpriteAt(slot + 1);
        if (!nw || !old) continue;
        nw->Clear();
        if (!it.name.empty() && LoadPictureInto(cs, slot, it.name, false, false)) {
            if (cs.state) ApplyTint(*cs.state, slot);
            nw->SetPosition(it.x, 0);
            nw->SetHasAlpha(1);
        }
        Active a{slot};
        Surface* nb = nw->GetBitmap();
        Surface* ob = old->GetBitmap();
        // Per-pixel blending needs both pictures loaded, both bitmaps present, the same x, and the
        // same sprite and bitmap sizes. Otherwise the two sprites cross-fade by alpha.
        if (nw->IsLoaded() && old->IsLoaded() && nb && ob && old->GetX() == nw->GetX() &&
            nw->GetWidth() == old->GetWidth() && nw->GetHeight() == old->GetHeight() &&
            ob->GetWidth() == nb->GetWidth() && ob->GetHeight() == nb->GetHeight()) {
            int pitch = 0;
            uint32_t* px = nullptr;
            if (nb->Lock(0, &pitch, &px) == 0 && px) {
                // The copy keeps pitch/4 pixels per row, so blendInto can index it with the same
                // stride it locks.
                a.copy.assign(px, px + size_t(pitch / 4) * nb->GetHeight());
                nb->Unlock(0);
                a.blend = true;
                old->SetVisible(0);
                // Both pictures' pixels are drawn through the new one: its bounds become the union.
                auto bounds = [](Surface* bm, int r[4]) {
                    // A frame with no positive width or height counts as the whole bitmap.
                    r[0] = bm->GetFrameX(0), r[1] = bm->GetFrameY(0), r[2] = bm->GetFrameW(0), r[3] = bm->GetFrameH(0);
                    if (r[2] <= 0 || r[3] <= 0) r[0] = r[1] = 0, r[2] = bm->GetWidth(), r[3] = bm->GetHeight();
                };
                int o[4];
                bounds(ob, o);
                a.keep[0] = nb->GetFrameX(0), a.keep[1] = nb->GetFrameY(0);
                a.keep[2] = nb->GetFrameW(0), a.keep[3] = nb->GetFrameH(0);
                int n4[4];
                bounds(nb, n4);
                // The union is clamped to the bitmap. For example, a new frame at x 10 with width
                // 100 and an old frame at x 50 with width 120 give x0=10 and x1=170.
                a.x0 = std::max(0, std::min(n4[0], o[0]));
                a.y0 = std::max(0, std::min(n4[1], o[1]));
                a.x1 = std::min(nb->GetWidth(), std::max(n4[0] + n4[2], o[0] + o[2]));
                a.y1 = std::min(nb->GetHeight(), std::max(n4[1] + n4[3], o[1] + o[3]));
                nb->SetFrameX(0, a.x0);
                nb->SetFrameY(0, a.y0);
                nb->SetFrameW(0, a.x1 - a.x0);
                nb->SetFrameH(0, a.y1 - a.y0);
            }
        }
        act.push_back(std::move(a));
    }
    // Each frame rewrites the new bitmap from its saved pixels, weighted by s, and the old
    // bitmap's pixels. If the old bitmap cannot be locked, that frame is skipped.
    auto blendInto = [](Active& a, int s) {
        Surface* nb = SpriteAt(a.slot)->GetBitmap();
        Surface* ob = SpriteAt(a.slot + 1)->GetBitmap();
        int np = 0, op = 0;
        uint32_t *npx = nullptr, *opx = nullptr;
        if (nb->Lock(0, &np, &npx) != 0 || !npx) return;
        if (ob->Lock(0, &op, &opx) == 0 && opx) {
            for (int y = a.y0; y < a.y1; ++y)
                BlendRow(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(npx) + size_t(y) * np) + a.x0,
                         a.copy.data() + size_t(y) * (np / 4) + a.x0,
                         reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(opx) + size_t(y) * op) + a.x0,
                         a.x1 - a.x0, uint32_t(std::clamp(s, 0, 255)));
            ob->Unlock(0);
        }
        nb->Unlock(0);
    };
    const int step = EffectStep();
    bool alive = true;
    for (int s = 0; s < 256; s += step) {
        for (Active& a : act) {
            if (a.blend) {
                blendInto(a, s);
            } else {
                if (Sprite* n = SpriteAt(a.slot)) n->SetAlpha(s);
                if (Sprite* o = SpriteAt(a.slot + 1)) o->SetAlpha(255 - s);
            }
        }
        // A failed present still falls through to the restore loop below; only the result becomes
        // false.
        if (!PresentFrame(cs)) {
            alive = false;
            break;
        }
        if (cs.CutShort()) break;
    }
    for (Active& a : act) {
        Sprite* n = SpriteAt(a.slot);
        if (a.blend) {
            Surface* nb = n->GetBitmap();
            int np = 0;
            uint32_t* npx = nullptr;
            if (nb->Lock(0, &np, &npx) == 0 && npx) {
                // Puts back the new picture's own pixels and drawn bounds, so nothing of the blend
                // remains.
                std::memcpy(npx, a.copy.data(), a.copy.size() * 4);
                nb->Unlock(0);
            }
            nb->SetFrameX(0, a.keep[0]);
            nb->SetFrameY(0, a.keep[1]);
            nb->SetFrameW(0, a.keep[2]);
            nb->SetFrameH(0, a.keep[3]);
        }
        // The old picture is dropped, and the new one is shown fully opaque and visible.
        Unload(a.slot + 1);
        if (n->IsLoaded()) {
            n->SetAlpha(255);
            n->SetVisible(1);
        }
    }
    return alive;
}

}  // namespace lumeno::scene
