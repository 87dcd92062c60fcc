#!/usr/bin/env bash
# The demo's pictures: a background "bg01" and a character "ch01" whose two layers are two
# expressions. Written archive-ready (heads scrambled), since they go into cg.dat.
#   demo/assets/pictures.sh BUILD_DIR WORK
set -euo pipefail
"$1/lumeno-psd" demo "$2/cg"
