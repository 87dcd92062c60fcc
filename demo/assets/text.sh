#!/usr/bin/env bash
# Pictures of the message window for the story demo (demo/scr/story.txt): the window "_Window", its
# darkening overlay "_Window_F" and its name plate "_Name", the return icons "_Ret" (animated), "_RetAuto", "_RetSkip", the icon bar
# "_iBack" with its buttons (two frames each: normal, hovered) and the button descriptions
# "_iMessage"; the log window "_WinLog" with its name plate "_WinLogNam", page plate "_WinLogPag",
# its seven buttons "_lVo" ... "_lClose" and their descriptions "_lMessage". Archive-ready (heads
# scrambled).
#   bash demo/assets/text.sh BUILD_DIR WORK
set -euo pipefail
. "$(dirname "$0")/recipe.bash" text.sh "the message window pictures" "$@"
python3 - "$tmp" <<'PY'
from pixelart import label_pixel, rounded, save

def panel(w, h, r, fill, edge):
    def fn(x, y):
        if not rounded(w, h, r, x, y):
            return (0, 0, 0, 0)
        inner = rounded(w, h, r, x, y) and x >= 3 and y >= 3 and x < w - 3 and y < h - 3
        return fill if inner else edge
    return fn

# the message window and the name plate
save("window", 862, 207, panel(862, 207, 18, (16, 24, 48, 255), (150, 170, 220, 255)))
save("name", 224, 44, panel(224, 44, 12, (40, 30, 60, 255), (220, 190, 120, 255)))
# The window is drawn at the player's window alpha (half by default), which over the grey road leaves
# read text (drawn at half brightness) hard to read; its overlay "_Window_F", drawn whole above it,
# darkens the inside so that read and unread text both stand out.
save("windowf", 862, 207, panel(862, 207, 18, (6, 8, 20, 176), (0, 0, 0, 0)))

# return icons: a small triangle that bobs over eight frames; auto and skip marks
for f in range(8):
    dy = [0, 1, 2, 3, 3, 2, 1, 0][f]
    def ret(x, y, dy=dy):
        yy = y - 4 - dy
        return (255, 230, 160, 255) if 0 <= yy < 14 and abs(x - 12) <= (13 - yy) // 2 else (0, 0, 0, 0)
    save(f"ret{f}", 24, 24, ret)
for name, text, col in (("auto", "A", (120, 220, 140, 255)), ("skip", "S", (120, 180, 250, 255))):
    def mark(x, y, text=text, col=col):
        if rounded(24, 24, 6, x, y):
            return (255, 255, 255, 255) if label_pixel(text, x // 2, y // 2, 3, 2) else col
        return (0, 0, 0, 0)
    save(name, 24, 24, mark)

# a labelled button 72 x 22 of the icon bar or the log window
def bar_button(name, text, fill):
    def button(x, y):
        if not rounded(72, 22, 6, x, y):
            return (0, 0, 0, 0)
        return (255, 255, 255, 255) if label_pixel(text, x, y, (72 - 6 * len(text)) // 2, 8) else fill
    save(name, 72, 22, button)

# icon bar: the strip behind the buttons, each button 72 x 22 at 76-pixel steps
LABELS = ["LOG", "LOAD", "SAVE", "PREV", "NEXT", "SKIP", "AUTO", "OPT", "EXIT", "HIDE"]
save("strip", 780, 28, panel(780, 28, 8, (10, 14, 30, 255), (90, 100, 140, 255)))
for k, text in enumerate(LABELS):
    for hover in (0, 1):
        bar_button(f"icon{k}_{hover}", text, (70, 90, 150, 255) if hover else (40, 50, 90, 255))
    # the description shown above the bar while the button is hovered
    def tip(x, y, text=text):
        if not rounded(120, 24, 6, x, y):
            return (0, 0, 0, 0)
        return (255, 240, 200, 255) if label_pixel(text, x, y, 60 - 3 * len(text), 9) else (30, 30, 50, 230)
    save(f"tip{k}", 120, 24, tip)

# the log window: its panels, and seven buttons 72 x 22 at 76-pixel steps with their descriptions
# (frames 0-6 over a shown button, 8-14 over a hidden one)
save("log", 862, 207, panel(862, 207, 18, (8, 12, 24, 255), (120, 140, 200, 255)))
save("logname", 224, 44, panel(224, 44, 12, (30, 24, 48, 255), (200, 170, 110, 255)))
save("logpage", 150, 40, panel(150, 40, 10, (20, 20, 40, 255), (120, 140, 200, 255)))
LOG = ["VO", "GO", "PREV", "NEXT", "TOP", "END", "EXIT"]
for k, text in enumerate(LOG):
    for hover in (0, 1):
        bar_button(f"log{k}_{hover}", text, (90, 110, 170, 255) if hover else (50, 60, 100, 255))
    for hidden in (0, 1):
        back = (60, 60, 60, 230) if hidden else (30, 30, 50, 230)
        def tip(x, y, text=text, back=back):
            if not rounded(120, 24, 6, x, y):
                return (0, 0, 0, 0)
            return (255, 240, 200, 255) if label_pixel(text, x, y, 60 - 3 * len(text), 9) else back
        save(f"logtip{k}_{hidden}", 120, 24, tip)
PY
psd="$BUILD_DIR/lumeno-psd"
"$psd" create --scramble "$OUT/_Window.psd" "$tmp/window.rgba:862x207"
"$psd" create --scramble "$OUT/_Name.psd" "$tmp/name.rgba:224x44"
"$psd" create --scramble "$OUT/_Window_F.psd" "$tmp/windowf.rgba:862x207"
frames=()
for f in 0 1 2 3 4 5 6 7; do frames+=("$tmp/ret$f.rgba:24x24"); done
"$psd" create --scramble "$OUT/_Ret.psd" "${frames[@]}"
"$psd" create --scramble "$OUT/_RetAuto.psd" "$tmp/auto.rgba:24x24"
"$psd" create --scramble "$OUT/_RetSkip.psd" "$tmp/skip.rgba:24x24"
# The bar's pictures share one place, (window x + 96, window y + 184); each button is drawn at its
# own offset inside a picture as wide as the bar, so the clicks find it by its pixels.
"$psd" create --scramble --size 1024x600 "$OUT/_iBack.psd" "$tmp/strip.rgba:780x28@170,573"
names=(_iLog _iLoad _iSave _iPrevSel _iNextSel _iSkip _iAuto _iOption _iExit _iHide)
tips=()
for k in "${!names[@]}"; do
  x=$((76 * k))
  "$psd" create --scramble --size 760x22 "$OUT/${names[$k]}.psd" \
    "$tmp/icon${k}_0.rgba:72x22@$x,0" "$tmp/icon${k}_1.rgba:72x22@$x,0"
  [ "$k" -lt 9 ] && tips+=("$tmp/tip$k.rgba:120x24@$((177 + x - 24)),545")
done
"$psd" create --scramble --size 1024x600 "$OUT/_iMessage.psd" "${tips[@]}"
"$psd" create --scramble "$OUT/_WinLog.psd" "$tmp/log.rgba:862x207"
"$psd" create --scramble "$OUT/_WinLogNam.psd" "$tmp/logname.rgba:224x44"
"$psd" create --scramble "$OUT/_WinLogPag.psd" "$tmp/logpage.rgba:150x40"
# The log buttons share one place, (177, 577), like the icon bar's.
names=(_lVo _lCont _lPrev _lNext _lTop _lBottom _lClose)
tips=()
for k in "${!names[@]}"; do
  x=$((76 * k))
  "$psd" create --scramble --size 532x22 "$OUT/${names[$k]}.psd" \
    "$tmp/log${k}_0.rgba:72x22@$x,0" "$tmp/log${k}_1.rgba:72x22@$x,0"
  tips+=("$tmp/logtip${k}_0.rgba:120x24@$((177 + x - 24)),545")
done
tips+=("$tmp/logtip0_1.rgba:120x24@153,545")  # frame 7 is not used
for k in "${!names[@]}"; do tips+=("$tmp/logtip${k}_1.rgba:120x24@$((177 + 76 * k - 24)),545"); done
"$psd" create --scramble --size 1024x600 "$OUT/_lMessage.psd" "${tips[@]}"
