# Shared by the shipping tests (sourced).
# A test that cannot run is skipped on a developer's machine and fails on CI (the CI variable set),
# where scripts/setup-packages has installed everything and the tests run as root.
cannot_run() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $1 (on CI this test must run)"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}
need_tools() {
  for t in "$@"; do command -v "$t" >/dev/null || cannot_run "$t is missing (scripts/setup-packages)"; done
}
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# Whether the BMP frame $1 shows a drawn screen: fewer than 40 of 160 sampled pixels pure black.
frame_is_drawn() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
off, = struct.unpack_from('<I', d, 10); w, h = struct.unpack_from('<ii', d, 18); bpp, = struct.unpack_from('<H', d, 28)
pitch = (w * (bpp // 8) + 3) & ~3
dark = 0
for x in range(0, 1024, 64):
    for y in range(0, 600, 60):
        row = h - 1 - y if h > 0 else y
        i = off + row * pitch + x * (bpp // 8)
        dark += d[i:i + 3] == b'\0\0\0'
sys.exit(0 if dark < 40 else 1)
PY
}
