#!/usr/bin/env bash
# The Debian package as a player installs it: cpack makes it from the build folder, lintian finds no
# error in it, apt-get installs it with its dependencies, the installed engine prints its version and
# plays the demo headless from /usr alone, and the package is removed again whatever happened.
# usage: package.sh BUILD_DIR VERSION DEMO_DIR
set -u
bin=$(realpath "$1") version=$2 demo=$(realpath "$3")
. "$(dirname "$0")/ship_lib.sh"

[ "$(id -u)" -eq 0 ] || cannot_run "installing a package needs root"
need_tools cpack apt-get dpkg-shlibdeps lintian python3
if dpkg-query -W -f='${Status}' lumeno 2>/dev/null | grep -q "install ok installed"; then
  cannot_run "a lumeno package is installed already; this test would remove it"
fi
[ -f "$demo/scr.dat" ] || { echo "FAIL: no demo in $demo"; exit 1; }

work=$(mktemp -d)
installed=0
cleanup() {
  if [ $installed -eq 1 ]; then
    apt-get purge -y -q -o DPkg::Lock::Timeout=300 lumeno >/dev/null || echo "FAIL: the package could not be removed"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# the package of this build folder (what it packs is what `cmake --install` of it puts under /usr)
(cd "$bin" && cpack -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb="$work/pkg/lumeno_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/pkg"; echo "FAIL: no $deb"; exit 1; }
echo "packed $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
# dependencies come from the programs' libraries, not from a list
dpkg-deb -f "$deb" Depends | grep -q "libsdl2-2.0-0" || fail "the package does not depend on SDL's runtime"

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || fail "lintian reports errors"
grep -v "root privileges" "$work/lintian.log"

installed=1
(cd "$work/pkg" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 \
   "./$(basename "$deb")" >"$work/apt.log" 2>&1) || { cat "$work/apt.log"; echo "FAIL: apt-get install"; exit 1; }

for f in /usr/bin/lumeno /usr/bin/lumeno-build /usr/bin/lumeno-lint /usr/bin/lumeno-pack /usr/bin/lumeno-psd \
         /usr/bin/lumeno-wav /usr/bin/lumeno-update /usr/bin/lumeno-update-build \
         /usr/share/applications/lumeno.desktop /usr/share/icons/hicolor/scalable/apps/lumeno.svg \
         /usr/share/man/man6/lumeno.6.gz /usr/share/man/man1/lumeno-build.1.gz /usr/share/doc/lumeno/copyright \
         /usr/share/doc/lumeno/changelog.gz /usr/share/doc/lumeno/CHANGELOG.md /usr/share/doc/lumeno/docs/scripting.md; do
  [ -e "$f" ] || fail "the package lacks $f"
done

# Only the installed files: no build folder on the path, no library path, run from elsewhere.
mkdir -p "$work/run" "$work/home"
installed_env=(env PATH=/usr/bin:/bin LD_LIBRARY_PATH= HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config")
out=$("${installed_env[@]}" lumeno --version)
[ "$out" = "lumeno $version" ] || fail "/usr/bin/lumeno --version printed '$out'"
# a copy: the run writes its settings and saves into the game folder
cp -r "$demo" "$work/game"
(cd "$work/run" && "${installed_env[@]}" lumeno --headless --log "$work/run.log" --seconds 8 \
   --dump-frames "$work/frames" --dump-every 100 "$work/game")
rc=$?
[ $rc -eq 0 ] || fail "the installed engine ended the demo with exit code $rc"
[ -s "$work/run.log" ] && { cat "$work/run.log"; fail "the installed engine reported something"; }
if [ -f "$work/frames/frame000400.bmp" ]; then
  frame_is_drawn "$work/frames/frame000400.bmp" || fail "the title screen is not drawn"
else
  fail "no frame 400 dumped"
fi

cleanup_check() {
  apt-get purge -y -q -o DPkg::Lock::Timeout=300 lumeno >/dev/null && installed=0
  [ ! -e /usr/bin/lumeno ] || fail "/usr/bin/lumeno is left after removing the package"
}
cleanup_check
[ $fails -eq 0 ] && echo "the package installs, plays the demo and goes again"
[ $fails -eq 0 ]
