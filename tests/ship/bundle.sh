#!/usr/bin/env bash
# The game bundle as a player gets it: lumeno-bundle makes it from the demo, the folder is moved,
# the build folder is hidden (a private mount over it, where root may mount), and the bundle's play
# script runs the demo headless with an empty LD_LIBRARY_PATH; ldd then shows every library it loads
# inside the bundle or on a short list of the system's own, and every carried library has its licence.
# usage: bundle.sh BUILD_DIR DEMO_DIR SOURCE_DIR
set -u
bin=$(realpath "$1") demo=$(realpath "$2") src=$(realpath "$3")
. "$(dirname "$0")/ship_lib.sh"
need_tools patchelf ldd dpkg-query python3
[ -f "$demo/scr.dat" ] || { echo "FAIL: no demo in $demo"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The command line: each bad call ends with code 2, says why, and writes nothing.
mkdir "$work/taken" "$work/nogame"
while IFS='|' read -r want args; do
  out=$("$bin/lumeno-bundle" $args 2>&1)
  rc=$?
  [ $rc -eq "$want" ] || fail "lumeno-bundle $args: exit $rc (want $want): $out"
  [ $rc -eq 0 ] || [ -n "$out" ] || fail "lumeno-bundle $args: no word of why"
done <<CASES
2|
2|$demo
2|--no-such-option $demo $work/x
2|$work/missing $work/x
2|$work/nogame $work/x
2|$demo $work/taken
CASES
[ -z "$(ls -A "$work/taken")" ] || fail "lumeno-bundle wrote into a folder that existed"
[ ! -e "$work/x" ] || fail "a refused bundle left $work/x"

"$bin/lumeno-bundle" "$demo" "$work/made" >"$work/bundle.log" 2>&1 || { cat "$work/bundle.log"; echo "FAIL: lumeno-bundle"; exit 1; }
mkdir "$work/elsewhere"
mv "$work/made" "$work/elsewhere/game bundle"
b="$work/elsewhere/game bundle"
ls "$work" | grep -q part && fail "a partial folder is left beside the bundle"

# The run and ldd with the build folder out of sight where a private mount is possible (root).
cat >"$work/inner.sh" <<INNER
cd "$work/run" || exit 1
export PATH=/usr/bin:/bin LD_LIBRARY_PATH= HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
[ -x "$bin/lumeno" ] && [ "\$1" = hidden ] && { echo "the build folder is still visible"; exit 1; }
ldd "$b/engine/lumeno" >"$work/ldd.txt" || exit 1
"$b/play" --headless --log "$work/run.log" --seconds 8 --dump-frames "$work/frames" --dump-every 100
INNER
mkdir -p "$work/run" "$work/home"
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  unshare --mount bash -c "mount -t tmpfs none '$bin' && bash '$work/inner.sh' hidden"
  rc=$?
else
  [ -n "${CI:-}" ] && fail "cannot hide the build folder (needs root and unshare)"
  echo "note: the build folder stays visible (not root); the ldd check below still sees where each library comes from"
  bash "$work/inner.sh" visible
  rc=$?
fi
[ $rc -eq 0 ] || fail "the bundle's engine ended the demo with exit code $rc"
[ -s "$work/run.log" ] && { cat "$work/run.log"; fail "the bundle's engine reported something"; }
if [ -f "$work/frames/frame000400.bmp" ]; then
  frame_is_drawn "$work/frames/frame000400.bmp" || fail "the title screen is not drawn"
else
  fail "no frame 400 dumped"
fi

# Each library ldd shows outside the bundle must be the system's own (the C and C++ runtime,
# X11/Wayland, GL and GPU, the sound system), or be there only because one of those needs it.
[ -s "$work/ldd.txt" ] || fail "no ldd output"
python3 - "$work/ldd.txt" "$b" >"$work/ldd-check.txt" <<'PY'
import os, re, subprocess, sys
allowed = re.compile(r'^(linux-vdso|ld-linux-x86-64|libc|libm|libdl|libpthread|librt|libresolv|libstdc\+\+|'
                     r'libgcc_s|libX[A-Za-z0-9-]*|libxcb[a-z0-9-]*|libxkbcommon|libwayland-[a-z]+|libdecor-0|'
                     r'libGL[A-Za-z]*|libEGL|libdrm|libgbm|libva(-[a-z0-9]+)?|libvdpau|libOpenCL|libmfx|'
                     r'libasound|libpulse(-simple)?|libjack)\.so')
bundle = os.path.realpath(sys.argv[2]) + '/'
where = {}
for line in open(sys.argv[1]):
    line = line.strip()
    m = re.match(r'(\S+) => (.*) \(0x[0-9a-f]+\)$', line)
    if m:
        where[m[1]] = m[2]
    elif 'not found' in line:
        print(f"{line.split()[0]} is not found")
    elif line:
        where[line.split()[0].split('/')[-1]] = line.split()[0]
inside = lambda n: os.path.realpath(where[n]).startswith(bundle)
needs = lambda p: subprocess.run(['patchelf', '--print-needed', p], capture_output=True, text=True).stdout.split()
reach = [n for n in where if not inside(n) and allowed.match(n)]
seen = set(reach)
while reach:
    n = reach.pop()
    if not os.path.exists(where[n]):
        continue
    for d in needs(where[n]):
        if d in where and not inside(d) and d not in seen:
            seen.add(d)
            reach.append(d)
for n in where:
    if not inside(n) and n not in seen:
        print(f"{n} loads from {where[n]}, not from the bundle")
PY
[ -s "$work/ldd-check.txt" ] && fail "$(cat "$work/ldd-check.txt")"
grep -qF "$b/engine/../lib/libSDL2" "$work/ldd.txt" || fail "SDL is not taken from the bundle"
grep -qF "$bin/" "$work/ldd.txt" && fail "a library comes from the build folder"

# Every carried library has its package's licence, and the engine its own.
for f in "$b"/lib/*; do
  n=$(basename "$f")
  pkg=$(awk -v n="$n" '$1 == n {print $2}' "$b/licences/libraries.txt")
  [ -n "$pkg" ] && [ -s "$b/licences/$pkg/copyright" ] || fail "$n has no licence in the bundle"
done
cmp -s "$b/licences/lumeno/copyright" "$src/dist/copyright" || fail "the engine's licence is not in the bundle"
grep -qx "Name=Lumeno デモ" "$b/play.desktop" || fail "the desktop entry does not name the game"
grep -q '^Exec=.*play' "$b/play.desktop" || fail "the desktop entry does not start play"
[ -x "$b/play" ] && [ -x "$b/engine/lumeno-update" ] || fail "play or the updater is missing"

[ $fails -eq 0 ] && echo "the bundle plays the demo with $(ls "$b/lib" | wc -l) carried libraries"
[ $fails -eq 0 ]
