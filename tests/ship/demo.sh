#!/usr/bin/env bash
# The demo game the shipping tests install and bundle, built once with this build folder's tools.
# usage: demo.sh BUILD_DIR OUT_DIR
set -eu
rm -rf "$2"
"$(dirname "$0")/../../scripts/build-demo" "$1" "$2" >/dev/null
[ -f "$2/scr.dat" ]
