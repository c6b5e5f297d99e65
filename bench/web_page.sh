#!/usr/bin/env bash
# The game in a browser (bench/web_page.mjs): page weight, navigation to the
# lobby and the frame time in headless Chromium, each beside the stand-in
# page; chroma-server and Chromium pinned to the given cores. Needs
# ./dev deps and ./dev web first. Usage:
#   bench/web_page.sh [cores] [runs] [frames]      # e.g. bench/web_page.sh 4-7 5 600
set -euo pipefail
cd "$(dirname "$0")/.."
CORES="${1:-4-7}"; RUNS="${2:-5}"; FRAMES="${3:-600}"
exec taskset -c "$CORES" node bench/web_page.mjs "$RUNS" "$FRAMES"
