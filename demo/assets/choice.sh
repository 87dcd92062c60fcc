#!/usr/bin/env bash
# Pictures of the choice demo (demo/scr/choice.txt): the choice bar "_Sel", its highlight "_Sel_S"
# and the covers shown while jumping to the next choice ("_Skip") or back to the last one
# ("_Return"). Archive-ready (heads scrambled).
#   bash demo/assets/choice.sh BUILD_DIR WORK
set -euo pipefail
. "$(dirname "$0")/recipe.bash" choice.sh "the choice pictures" "$@"
python3 - "$tmp" <<'PY'
from pixelart import rounded, save

def bar(fill, edge, width):
    def fn(x, y):
        if not rounded(500, 44, 14, x, y):
            return (0, 0, 0, 0)
        inner = x >= width and y >= width and x < 500 - width and y < 44 - width
        return fill if inner else edge
    return fn

save("sel", 500, 44, bar((20, 30, 60, 210), (150, 170, 220, 255), 2))
save("sel_s", 500, 44, bar((90, 110, 190, 120), (255, 230, 160, 255), 4))

# a dark cover with a band of light across the middle
def cover(col):
    def fn(x, y):
        if 270 <= y < 330:
            return col
        return (0, 0, 0, 160)
    return fn

save("skip", 1024, 600, cover((120, 180, 250, 200)))
save("return", 1024, 600, cover((250, 200, 120, 200)))
PY
psd="$BUILD_DIR/lumeno-psd"
"$psd" create --scramble "$OUT/_Sel.psd" "$tmp/sel.rgba:500x44"
"$psd" create --scramble "$OUT/_Sel_S.psd" "$tmp/sel_s.rgba:500x44"
"$psd" create --scramble "$OUT/_Skip.psd" "$tmp/skip.rgba:1024x600"
"$psd" create --scramble "$OUT/_Return.psd" "$tmp/return.rgba:1024x600"
