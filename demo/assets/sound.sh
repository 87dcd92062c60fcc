#!/usr/bin/env bash
# The demo's sounds: music with a loop point, two voices of sentence length and an effect (made by lumeno-wav into
# WORK/wav), the loose files a game keeps beside its archives (WORK/loose): a short movie of a
# test pattern and a tone (when the ffmpeg program is installed) and a MIDI song written here, and
# the demo's sound tables for its game.cfg (WORK/config/sound.cfg).
#   demo/assets/sound.sh BUILD_DIR WORK
set -euo pipefail
BUILD=$1
WORK=$2
mkdir -p "$WORK/wav" "$WORK/loose" "$WORK/config"
"$BUILD/lumeno-wav" --synth music "$WORK/wav/bgm01.wav"
# The voices speak about as long as their lines take to read (auto mode goes on when a voice ends):
# syllables of a pulse voice through vowel formants, with the pauses of a sentence. Without python3
# the short synthesised vowel stands in.
voice() {  # NAME SECONDS PITCH [QUALITY]
  if command -v python3 > /dev/null; then
    python3 - "$WORK/wav/$1.pcm.wav" "$2" "$3" <<'PY'
import math, random, struct, sys, wave
out, seconds, pitch = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
rate = 22050
vowels = [(800, 1200), (300, 2300), (350, 1400), (500, 1900), (500, 900)]  # a i u e o
rng = random.Random(int(seconds * 100 + pitch))
samples = [0.0] * int(seconds * rate)
t = 0.1
while t < seconds - 0.4:
    words = rng.randint(2, 5)  # a phrase, then a breath
    for _ in range(words):
        for _ in range(rng.randint(2, 4)):
            length = rng.uniform(0.11, 0.17)
            f1, f2 = rng.choice(vowels)
            start = int(t * rate)
            phase, y = 0.0, [[0.0, 0.0], [0.0, 0.0]]
            for i in range(int(length * rate)):
                if start + i >= len(samples):
                    break
                u = i / (length * rate)
                f0 = pitch * (1.0 + 0.08 * math.sin(math.pi * u)) * (1.0 - 0.05 * t / seconds)
                phase += f0 / rate
                src = 1.0 if phase >= 1.0 else 0.0
                phase -= int(phase)
                v = 0.0
                for k, (f, bw) in enumerate(((f1, 90), (f2, 120))):
                    r = math.exp(-math.pi * bw / rate)
                    a1, a2 = 2 * r * math.cos(2 * math.pi * f / rate), -r * r
                    o = (1 - r) * src + a1 * y[k][0] + a2 * y[k][1]
                    y[k][1], y[k][0] = y[k][0], o
                    v += o / (k + 1)
                env = min(1.0, u / 0.15) * min(1.0, (1.0 - u) / 0.25)
                samples[start + i] += v * env * 6.0
            t += length
        t += rng.uniform(0.03, 0.08)
    t += rng.uniform(0.25, 0.45)
with wave.open(out, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 12000)))) for s in samples))
PY
    "$BUILD/lumeno-wav" -q "${4:-0.4}" "$WORK/wav/$1.pcm.wav" "$WORK/wav/$1.wav"
    rm "$WORK/wav/$1.pcm.wav"
  else
    "$BUILD/lumeno-wav" -q "${4:-0.4}" --synth voice "$WORK/wav/$1.wav"
  fi
}
voice ch0v01 5.5 240
voice ch0v02 3.5 150 0.2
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
