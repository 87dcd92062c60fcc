#!/usr/bin/env bash
# The demo's sounds: music with a loop point, two voices and an effect (made by lumeno-wav into
# WORK/wav), the loose files a game keeps beside its archives (WORK/loose): a short movie of a
# test pattern and a tone (when the ffmpeg program is installed) and a MIDI song written here, and
# the demo's sound tables for its game.cfg (WORK/config/sound.cfg).
#   demo/assets/sound.sh BUILD_DIR WORK
set -euo pipefail
BUILD=$1
WORK=$2
mkdir -p "$WORK/wav" "$WORK/loose" "$WORK/config"
"$BUILD/lumeno-wav" --synth music "$WORK/wav/bgm01.wav"
"$BUILD/lumeno-wav" --synth voice "$WORK/wav/ch0v01.wav"
"$BUILD/lumeno-wav" -q 0.2 --synth voice "$WORK/wav/ch0v02.wav"
"$BUILD/lumeno-wav" --synth effect "$WORK/wav/se01.wav"

if command -v ffmpeg >/dev/null 2>&1; then
  ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 \
    -t 3 -c:v mpeg1video -b:v 1500k -c:a mp2 -b:a 128k -ar 44100 -f mpeg "$WORK/loose/op.mpg"
fi

# demo.mid: one track at 120 beats per minute, a piano playing a rising arpeggio twice.
mid() { printf "$(printf '\\x%s' "$@")"; }
{
  mid 4d 54 68 64 00 00 00 06 00 00 00 01 00 60
  notes=""
  for n in 3c 40 43 48 3c 40 43 48; do notes="$notes 00 90 $n 64 30 80 $n 00"; done
  # shellcheck disable=SC2086
  body="00 c0 00 $notes 00 ff 2f 00"
  len=$(echo $body | wc -w)
  mid 4d 54 72 6b 00 00 00 "$(printf '%02x' "$len")"
  # shellcheck disable=SC2086
  mid $body
} > "$WORK/loose/demo.mid"

cat > "$WORK/config/sound.cfg" <<'CFG'
; the demo's voice groups, loop point and title call (see docs/game-config.md)
VoiceGroup0 = キャラ | CH0 | ch0v01 ch0v02
VoiceGroup1 = その他 | |
LoopPoint1 = bgm01 0x2B110
TitleCalls = wav\ch0v01.wav
CFG
