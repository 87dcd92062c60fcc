#!/usr/bin/env bash
# Pictures of the title menu, the extras pages and the option screen, the title music "bgm00", and
# the extras' content tables for game.cfg (WORK/config/title.cfg). Buttons have three frames
# (normal, highlighted, selected); the labels are drawn with a small block font. Archive-ready
# (heads scrambled).
#   bash demo/assets/title.sh BUILD_DIR WORK
set -euo pipefail
WORK=$2
mkdir -p "$WORK/wav" "$WORK/config"
"$1/lumeno-wav" --synth music "$WORK/wav/bgm00.wav"
. "$(dirname "$0")/recipe.bash" title.sh "the title and extras pictures" "$@"
python3 - "$tmp" <<'PY'
import sys
out = sys.argv[1]
jobs = []

from pixelart import FONT

class Canvas:
    def __init__(self, w, h, rgba=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(rgba) for _ in range(w * h)]
    def rect(self, x0, y0, w, h, rgba):
        for y in range(max(0, y0), min(self.h, y0 + h)):
            row = y * self.w
            for x in range(max(0, x0), min(self.w, x0 + w)):
                self.px[row + x] = list(rgba)
    def frame(self, x0, y0, w, h, rgba, t=3):
        self.rect(x0, y0, w, t, rgba); self.rect(x0, y0 + h - t, w, t, rgba)
        self.rect(x0, y0, t, h, rgba); self.rect(x0 + w - t, y0, t, h, rgba)
    def text(self, x, y, s, rgba, scale=3):
        for ch in s:
            rows = FONT.get(ch, FONT[' '])
            for ry, bits in enumerate(rows):
                for rx, b in enumerate(bits):
                    if b == '1':
                        self.rect(x + rx * scale, y + ry * scale, scale, scale, rgba)
            x += 6 * scale
    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = [int(top[k] + (bottom[k] - top[k]) * t) for k in range(3)] + [255]
            self.rect(0, y, self.w, 1, c)

def save(name, frames):
    w, h = frames[0].w, frames[0].h
    files = []
    for k, c in enumerate(frames):
        path = f"{out}/{name}.{k}.rgba"
        buf = bytearray()
        for p in c.px:
            buf += bytes(p)
        open(path, "wb").write(buf)
        files.append(f"{path}:{w}x{h}")
    jobs.append((name, files, len(frames) == 1 and all(p[3] == 255 for p in frames[0].px[::997])))

NORMAL, HOT, SELECTED = (40, 50, 90, 230), (70, 110, 200, 255), (200, 120, 60, 255)
WHITE = (255, 255, 255, 255)

def buttons(name, w, h, boxes):
    """One picture whose opaque parts are the given boxes [(x, y, bw, bh, label)], three frames."""
    frames = []
    for fill in (NORMAL, HOT, SELECTED):
        c = Canvas(w, h)
        for x, y, bw, bh, label in boxes:
            c.rect(x, y, bw, bh, fill)
            c.frame(x, y, bw, bh, WHITE, 2)
            c.text(x + 10, y + (bh - 21) // 2, label, WHITE)
        frames.append(c)
    save(name, frames)

def background(name, title, top, bottom, extra=None):
    c = Canvas(1024, 600)
    c.gradient(top, bottom)
    c.text(40, 30, title, WHITE, 5)
    if extra:
        extra(c)
    save(name, [c])

# --- title menu: six items at (696, 268), each picture covering its own row
background("_MnBack", "LUMENO DEMO", (30, 40, 90), (150, 90, 120))
items = ["START", "LOAD", "EXTRA", "BONUS", "OPTION", "END"]
pics = ["_MnStart", "_MnLoad", "_MnOmake", "_Mn宝", "_MnOption", "_MnEnd"]
for i, (pic, label) in enumerate(zip(pics, items)):
    buttons(pic, 300, 320, [(0, 50 * i, 280, 44, label)])

# --- extras: background, tabs, page buttons, digits, arrows
for name, title in (("_OmCgBack", "CG"), ("_OmKsBack", "SCENES"), ("_OmMuBack", "MUSIC"), ("_OmVoBack", "VOICES")):
    background(name, title, (20, 30, 50), (60, 70, 110))
for k, (name, label) in enumerate((("_Om_Cg", "CG"), ("_Om_Ks", "SCN"), ("_Om_Mu", "MUS"), ("_Om_Vo", "VOI"))):
    buttons(name, 480, 44, [(k * 96, 0, 90, 40, label)])
buttons("_Om_Ret", 180, 50, [(0, 0, 170, 44, "BACK")])
for k in range(5):
    buttons(f"_OmCgP{k + 1}", 200, 40, [(k * 38, 0, 34, 34, str(k + 1))])
digits = []
for d in range(10):
    c = Canvas(32, 44)
    c.text(1, 1, str(d), WHITE, 6)
    digits.append(c)
save("_Om_No", digits)
for name, sym in (("_OmCg_Up", "^"), ("_OmCg_Down", "v"), ("_OmCg_Left", "<"), ("_OmCg_Right", ">")):
    frames = []
    for fill in ((255, 255, 255, 200), (255, 220, 120, 255)):
        c = Canvas(32, 32)
        c.text(1, 2, sym, fill, 4)
        frames.append(c)
    save(name, frames)
buttons("_Om_Stop", 140, 44, [(0, 0, 136, 40, "STOP")])

def page_picture(name, count, colours):
    """One picture for a page of cells: cell i at (169*(i%4)+5, 105*(i//4)+2), 154 x 90."""
    frames = []
    for f in range(3):
        c = Canvas(676, 420)
        for i in range(count):
            sx, sy = 169 * (i % 4) + 5, 105 * (i // 4) + 2
            r, g, b = colours[i % len(colours)]
            if f == 0:
                c.rect(sx, sy, 154, 90, (70, 70, 80, 255))
                c.text(sx + 50, sy + 35, "...", WHITE)
            else:
                c.rect(sx, sy, 154, 90, (r, g, b, 255))
                c.text(sx + 8, sy + 8, f"{name[-3:-1].upper()}{i + 1}", WHITE)
                if f == 2:
                    c.frame(sx, sy, 154, 90, (255, 230, 120, 255), 4)
        frames.append(c)
    save(name, frames)

page_picture("_OmCg1", 2, [(60, 80, 160), (120, 60, 120)])
page_picture("_OmKs1", 1, [(140, 90, 60)])
buttons("_OmMu01", 480, 300, [(20, 20, 400, 40, "TITLE THEME")])
buttons("_OmMu02", 480, 300, [(20, 70, 400, 40, "LOOP MUSIC")])
buttons("_OmVoBt", 160, 44, [(0, 0, 156, 40, "VOICE")])

# --- a wide event picture for the viewer's scrolling
c = Canvas(1280, 600)
c.gradient((90, 40, 40), (30, 20, 60))
for x in range(0, 1280, 160):
    c.rect(x, 280, 80, 40, (230, 200, 120, 255))
c.text(60, 60, "WIDE VIEW", WHITE, 6)
save("ev02", [c])

# --- option screen: every rail and box with its label (the font has no J, Q or Z)
LABEL = (255, 236, 190, 255)
def option_back(page):
    def draw(c):
        c.text(40, 90 if page == 0 else 20, "OPTIONS " + str(page + 1), WHITE)
        if page == 0:
            rails = ((169, "SPEED"), (240, "WINDOW"), (314, "READ TEXT"), (353, "READ EDGE"), (426, "AUTO WAIT"),
                     (505, "SKIP WAIT"))
        else:
            rails = ((71, "MUSIC"), (114, "SOUND"), (157, "VOICE"))
        for y, label in rails:
            c.rect(145, y - 3, 256, 6, (200, 200, 220, 255))
            c.text(16 if page == 0 else 52, y - 7, label, LABEL, 2)
        if page == 0:
            # each pair of boxes with its heading and its two choices
            for y, heading, a, b, x0, x1 in ((115, "DISPLAY", "WINDOW", "FULL", 681, 856),
                                              (197, "IN BACKGROUND", "RUN", "PAUSE", 681, 856),
                                              (320, "DIM READ", "ON", "OFF", 476, 551),
                                              (472, "SKIP", "ALL", "READ", 476, 551),
                                              (550, "AT CHOICES", "GO ON", "STOP", 476, 551)):
                c.text(x0 - 12 * len(heading) - 16 if x0 > 600 else 596, y + 8, heading, LABEL, 2)
                for x, word in ((x0, a), (x1, b)):
                    c.frame(x, y, 29, 29, WHITE, 2)
                    # beside the box where the row has room, else above it
                    c.text(x + 34, y + 8, word, LABEL, 2) if x0 > 600 else c.text(x, y - 18, word, LABEL, 2)
        else:
            for x, y in ((16, 64), (16, 107), (16, 150)):
                c.frame(x, y, 29, 29, WHITE, 2)
            c.text(24, 300, "VOICES BY CHARACTER", LABEL, 2)
            for gx, gy, name in ((24, 388, "MINA"), (225, 388, "OTHERS")):
                c.rect(gx, gy - 3, 170, 6, (200, 200, 220, 255))
                c.text(gx, gy + 12, name, LABEL, 2)
            for x, y in ((157, 336), (358, 336)):
                c.frame(x + 2, y + 2, 29, 29, WHITE, 2)
    return draw
background("_Op1Back", "", (40, 50, 70), (20, 25, 40), option_back(0))
background("_Op2Back", "", (40, 50, 70), (20, 25, 40), option_back(1))
buttons("_Op_Ok", 230, 180, [(0, 0, 220, 40, "OK")])
buttons("_Op1Option", 230, 180, [(0, 45, 220, 40, "DIALOG")])
buttons("_Op1Title", 230, 180, [(0, 90, 220, 40, "TITLE")])
buttons("_Op1End", 230, 180, [(0, 135, 220, 40, "END")])
buttons("_Op_Page1", 200, 40, [(0, 0, 95, 36, "P1")])
buttons("_Op_Page2", 200, 40, [(100, 0, 95, 36, "P2")])
for name in ("_Op_Check", "_Op2Check"):
    c = Canvas(29, 29)
    c.rect(6, 6, 17, 17, (240, 120, 80, 255))
    save(name, [c])
knobs = []
for fill in ((230, 230, 240, 255), (255, 200, 90, 255)):
    c = Canvas(28, 24)
    c.rect(0, 0, 28, 24, fill)
    knobs.append(c)
save("_Op_Slide", knobs)
buttons("_Op2Smp1", 60, 28, [(0, 0, 56, 26, "SMP")])

with open(f"{out}/jobs.txt", "w", encoding="utf-8") as f:
    for name, files, opaque in jobs:
        f.write(name + "\t" + ("opaque" if opaque else "alpha") + "\t" + " ".join(files) + "\n")
PY
psd="$BUILD_DIR/lumeno-psd"
while IFS=$'\t' read -r name kind files; do
  # shellcheck disable=SC2086
  if [ "$kind" = opaque ]; then
    "$psd" create --scramble --no-alpha "$OUT/$name.psd" $files
  else
    "$psd" create --scramble "$OUT/$name.psd" $files
  fi
done < "$tmp/jobs.txt"

cat > "$WORK/config/title.cfg" <<'CFG'
; the game's name in the window caption, then the extras' content (see docs/game-config.md): CG
; cells, recollection scenes, music and voices
Title = Lumeno デモ
CgCell0 = bg01 F1101 bg02 F1102 bg03 F1103
CgCell1 = ev02 F1104
Recollection0 = 1901 kaisou01 0
Music0 = 2000 bgm00
Music1 = 2000 bgm01
VoiceRoom0 = 300 300 2000 wav\ch0v01.wav
VoiceRoom1 = 300 360 2000 wav\ch0v02.wav
CFG
