#!/usr/bin/env bash
# Runs the console's browser test (ctest: ConsoleBrowser). Needs node, the
# npm packages of package-lock.json (`npm ci` here; ./dev test installs them)
# and a Chromium (Debian's chromium on PATH, or CHROMA_BROWSER). Without them
# it is skipped (exit 77), except under CI, where it fails.
set -euo pipefail
cd "$(dirname "$0")"
missing=""
command -v node >/dev/null 2>&1 || missing="node"
[ -d node_modules/puppeteer-core ] || missing="$missing npm packages (npm ci in tests/console/browser)"
if [ -z "${CHROMA_BROWSER:-}" ] && ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1; then
  missing="$missing chromium"
fi
if [ -n "$missing" ]; then
  echo "console browser test: missing $missing" >&2
  [ "${CI:-}" = "true" ] && exit 1
  exit 77
fi
exec node --test console.test.mjs
