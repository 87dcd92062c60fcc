#!/usr/bin/env bash
# Pictures of the save and load screens, one set each ("_MLSave..." and "_MLLoad..."): the
# background with the ten slot panels and thumbnail frames, the selection frame, the page buttons
# 1-8, the two erase-mode buttons, the big-picture button and the big picture's message bar.
# Buttons have three frames (normal, hovered, chosen); each button of a shared place is drawn at its
# own offset inside its picture, so the clicks find it by its pixels. Archive-ready (heads scrambled).
#   bash demo/assets/save_screen.sh BUILD_DIR WORK
set -euo pipefail
. "$(dirname "$0")/recipe.bash" save_screen.sh "the save screen pictures" "$@"
python3 - "$tmp" <<'PY'
from pixelart import label_pixel as text_at, label_width as text_width, rounded, save

def rects():
    for k in range(10):
        yield (202 if k < 5 else 705), 65 + 95 * (k % 5)

for kind, tint in (("Save", (60, 40, 90)), ("Load", (30, 60, 90))):
    title = kind.upper()
    panels = list(rects())
    def back(x, y):
        # a gradient, the slot panels, the thumbnail frames, the title and the comment bar
        base = (tint[0] * (600 - y) // 600 + 8, tint[1] * (600 - y) // 600 + 8, tint[2] * (600 - y) // 600 + 16, 255)
        if text_at(title, x, y, 24, 16, 4):
            return (255, 240, 210, 255)
        for rx, ry in panels:
            if rx <= x < rx + 290 and ry <= y < ry + 51:
                edge = x in (rx, rx + 289) or y in (ry, ry + 50)
                return (170, 180, 220, 255) if edge else (20, 24, 48, 255)
            tx, ty = rx - 156, ry + 2
            if tx <= x < tx + 156 and ty <= y < ty + 92:
                edge = x in (tx, tx + 155) or y in (ty, ty + 91)
                return (120, 130, 170, 255) if edge else (8, 8, 16, 255)
        if 548 <= y < 592 and 40 <= x < 984:
            return (170, 180, 220, 255) if y in (548, 591) or x in (40, 983) else (16, 18, 36, 255)
        return base
    save(f"{kind}Back", 1024, 600, back)

    def frame(x, y):
        return (255, 220, 120, 255) if x < 3 or y < 3 or x >= 287 or y >= 48 else (0, 0, 0, 0)
    save(f"{kind}Sel", 290, 51, frame)

    fills = [(40, 50, 90, 255), (80, 100, 170, 255), (200, 150, 60, 255)]
    for d in range(1, 9):
        for f, fill in enumerate(fills):
            def page(x, y, d=d, fill=fill):
                if not rounded(40, 30, 6, x, y):
                    return (0, 0, 0, 0)
                return (255, 255, 255, 255) if text_at(str(d), x, y, 15, 8, 2) else fill
            save(f"{kind}P{d}_{f}", 40, 30, page)
    for which, label in (("Off", "NORMAL"), ("On", "ERASE")):
        for f, fill in enumerate(fills):
            def erase(x, y, label=label, fill=fill):
                if not rounded(100, 30, 6, x, y):
                    return (0, 0, 0, 0)
                return (255, 255, 255, 255) if text_at(label, x, y, (100 - text_width(label)) // 2, 11) else fill
            save(f"{kind}Erase{which}_{f}", 100, 30, erase)
    for f, fill in enumerate(fills[:2]):
        def big(x, y, fill=fill):
            if not rounded(60, 20, 5, x, y):
                return (0, 0, 0, 0)
            return (255, 255, 255, 255) if text_at("VIEW", x, y, (60 - text_width("VIEW")) // 2, 6) else fill
        save(f"{kind}Big_{f}", 60, 20, big)
    label = "CLICK: " + kind.upper() + "  RIGHT CLICK: BACK"
    def bar(x, y):
        if not rounded(536, 23, 6, x, y):
            return (0, 0, 0, 0)
        return (255, 255, 255, 255) if text_at(label, x, y, (536 - text_width(label)) // 2, 8) else (20, 20, 40, 220)
    save(f"{kind}Msg", 536, 23, bar)
PY
psd="$BUILD_DIR/lumeno-psd"
for kind in Save Load; do
  "$psd" create --scramble "$OUT/_ML${kind}Back.psd" "$tmp/${kind}Back.rgba:1024x600"
  "$psd" create --scramble "$OUT/_ML${kind}Sel.psd" "$tmp/${kind}Sel.rgba:290x51"
  # page buttons share (624, 25): button d at 44 (d - 1) inside a 348 x 30 picture
  for d in 1 2 3 4 5 6 7 8; do
    x=$((44 * (d - 1)))
    "$psd" create --scramble --size 348x30 "$OUT/_ML${kind}P$d.psd" \
      "$tmp/${kind}P${d}_0.rgba:40x30@$x,0" "$tmp/${kind}P${d}_1.rgba:40x30@$x,0" "$tmp/${kind}P${d}_2.rgba:40x30@$x,0"
  done
  # the erase buttons share (305, 0), 25 pixels down: normal mode on the left, erase mode on the right
  for which in Off On; do
    x=0
    [ "$which" = On ] && x=110
    "$psd" create --scramble --size 210x55 "$OUT/_ML${kind}Erase$which.psd" \
      "$tmp/${kind}Erase${which}_0.rgba:100x30@$x,25" "$tmp/${kind}Erase${which}_1.rgba:100x30@$x,25" \
      "$tmp/${kind}Erase${which}_2.rgba:100x30@$x,25"
  done
  "$psd" create --scramble "$OUT/_ML${kind}Big.psd" "$tmp/${kind}Big_0.rgba:60x20" "$tmp/${kind}Big_1.rgba:60x20"
  "$psd" create --scramble "$OUT/_ML${kind}Msg.psd" "$tmp/${kind}Msg.rgba:536x23"
done
