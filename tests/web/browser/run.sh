#!/usr/bin/env bash
# Runs a browser test of the game (ctest: WebBrowser; the test files given,
# play.test.mjs and runs.test.mjs when none). Needs node, the npm
# packages of package-lock.json (`npm ci` here; ./dev test installs them), a
# Chromium (Debian's chromium on PATH, or CHROMA_BROWSER) and the game's
# browser build (./dev web makes build/web/play; CHROMA_PLAY_FOLDER names
# another, e.g. tests/web/browser/standin). Without them it is skipped
# (exit 77), except under CI for the tools and with CHROMA_REQUIRE_WEB=1 for
# the build, where it fails.
set -euo pipefail
cd "$(dirname "$0")"
source_dir="${CHROMA_SOURCE_DIR:-$(cd ../../.. && pwd)}"
play="${CHROMA_PLAY_FOLDER:-$source_dir/build/web/play}"
. ../../support/browser/tools.sh
browser_tools_or_skip "web browser test"
if [ ! -f "$play/index.html" ]; then
  echo "web browser test: no browser build of the game in $play: run ./dev web" >&2
  [ "${CHROMA_REQUIRE_WEB:-}" = "1" ] && exit 1
  exit 77
fi
export CHROMA_PLAY_FOLDER="$play"
[ $# -gt 0 ] || set -- play.test.mjs runs.test.mjs
exec node --test "$@"
