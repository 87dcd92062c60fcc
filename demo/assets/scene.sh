#!/usr/bin/env bash
# Pictures of the scene demo (demo/scr/scene.txt): a night background "bg02", a rainy background
# "bg03", a wide night background "bg04" for panning, a second character in two expressions "ch02a"/"ch02b" (same size, so changing between them
# blends pixel by pixel) and the wipe mask "mask01". Archive-ready (heads scrambled).
#   bash demo/assets/scene.sh BUILD_DIR WORK
set -euo pipefail
BUILD_DIR=$1
OUT=$2/cg
if ! command -v python3 > /dev/null; then
  echo "scene.sh: python3 not found; the scene demo's own pictures are left out" >&2
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$OUT"
python3 - "$tmp" <<'PY'
import math, sys, struct
out = sys.argv[1]

def save(name, w, h, fn):
    buf = bytearray(w * h * 4)
    i = 0
    for y in range(h):
        for x in range(w):
            r, g, b, a = fn(x, y)
            buf[i:i + 4] = bytes((r, g, b, a))
            i += 4
    open(f"{out}/{name}.rgba", "wb").write(buf)

def clamp(v):
    return max(0, min(255, int(v)))

def night(x, y):
    t = y / 600
    r, g, b = 10 + 30 * t, 15 + 30 * t, 50 + 60 * t
    if (x * 7919 + y * 104729) % 997 == 0 and y < 400:
        r = g = b = 240  # stars
    if y > 430 + 20 * math.sin(x / 70):
        r, g, b = 20, 30, 25  # roofs
        if (x // 40) % 3 == 0 and (y // 30) % 2 == 0 and y > 470:
            r, g, b = 230, 200, 120  # windows
    return clamp(r), clamp(g), clamp(b), 255

def rainy(x, y):
    t = y / 600
    v = 110 - 50 * t
    if y > 380:
        v = 70 + ((x * 3 + y * 5) % 11)
    return clamp(v), clamp(v + 5), clamp(v + 15), 255

def figure(surprised):
    def fn(x, y):
        dx, dy = (x - 200) / 80, (y - 170) / 90
        face = dx * dx + dy * dy
        if y > 260 and abs(x - 200) < 60 + (y - 260) / 3:
            return 200, 90, 110, 255  # dress
        if face <= 1.0:
            eye = lambda cx: ((x - cx) / 8) ** 2 + ((y - 160) / (12 if surprised else 4)) ** 2 <= 1
            if eye(170) or eye(230):
                return 30, 30, 40, 255
            if surprised and ((x - 200) / 9) ** 2 + ((y - 215) / 11) ** 2 <= 1:
                return 150, 50, 50, 255
            if not surprised and abs(y - (212 + (x - 200) ** 2 / 90)) < 2 and abs(x - 200) < 22:
                return 170, 60, 60, 255
            return 250, 225, 205, 255
        hx, hy = (x - 200) / 100, (y - 150) / 115
        if hx * hx + hy * hy <= 1.0:
            return 150, 90, 40, 255  # hair
        return 0, 0, 0, 0
    return fn

def mask(x, y):
    # a diagonal wipe from the top left
    v = clamp((x / 1024 * 0.7 + y / 600 * 0.3) * 255)
    return v, v, v, 255

save("bg02", 1024, 600, night)
save("bg03", 1024, 600, rainy)
# the sound demo pans towards a speaker: its background reaches 80 pixels past each edge
save("bg04", 1184, 600, night)
save("ch02a", 400, 600, figure(False))
save("ch02b", 400, 600, figure(True))
save("mask01", 1024, 600, mask)
PY
psd="$BUILD_DIR/lumeno-psd"
"$psd" create --scramble --no-alpha "$OUT/bg02.psd" "$tmp/bg02.rgba:1024x600"
"$psd" create --scramble --no-alpha "$OUT/bg03.psd" "$tmp/bg03.rgba:1024x600"
"$psd" create --scramble --no-alpha "$OUT/bg04.psd" "$tmp/bg04.rgba:1184x600"
"$psd" create --scramble --no-alpha "$OUT/mask01.psd" "$tmp/mask01.rgba:1024x600"
"$psd" create --scramble "$OUT/ch02a.psd" "$tmp/ch02a.rgba:400x600"
"$psd" create --scramble "$OUT/ch02b.psd" "$tmp/ch02b.rgba:400x600"
