# The start that the picture recipes drawn in python share (sourced, not run: make-assets runs only
# the *.sh recipes).   . demo/assets/recipe.bash NAME WHAT BUILD_DIR WORK
# Sets BUILD_DIR, OUT (the pictures' folder, made) and tmp (a temporary folder removed on exit), and
# lets python find pixelart.py; without python3 the recipe ends here, leaving WHAT out.
if ! command -v python3 > /dev/null; then
  echo "$1: python3 not found; $2 are left out" >&2
  exit 0
fi
BUILD_DIR=$3
OUT=$4/cg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$OUT"
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
