#!/usr/bin/env bash
# Every program prints the version set in CMake, the engine's --verbose run names it first, and the
# change log starts with it.
# usage: versions.sh BUILD_DIR SOURCE_DIR VERSION
set -u
bin=$1 src=$2 version=$3
fail=0
for p in lumeno lumeno-build lumeno-lint lumeno-pack lumeno-psd lumeno-wav lumeno-update lumeno-update-build lumeno-bundle; do
  # --version wins over whatever else is on the line (a wrong option included)
  for args in "--version" "--no-such-option --version"; do
    out=$("$bin/$p" $args 2>&1)
    rc=$?
    if [ "$rc" -ne 0 ] || [ "$out" != "$p $version" ]; then
      echo "FAIL: $p $args: exit $rc, printed '$out' (want '$p $version')"
      fail=1
    fi
  done
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/empty"
err=$(XDG_RUNTIME_DIR=$tmp "$bin/lumeno" --headless --verbose --frames 1 "$tmp/empty" 2>&1 >/dev/null)
first=$(printf '%s\n' "$err" | head -n 1)
if [ "$first" != "lumeno $version" ]; then
  echo "FAIL: lumeno --verbose starts with '$first' (want 'lumeno $version')"
  fail=1
fi

heading=$(grep -m1 '^## ' "$src/CHANGELOG.md")
if [ "$heading" != "## $version" ]; then
  echo "FAIL: CHANGELOG.md starts with '$heading' (want '## $version')"
  fail=1
fi
[ $fail -eq 0 ] && echo "all programs print $version"
exit $fail
