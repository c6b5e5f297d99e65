#!/usr/bin/env bash
# Runs the console's browser test (ctest: ConsoleBrowser). Needs node, the
# npm packages of package-lock.json (`npm ci` here; ./dev test installs them)
# and a Chromium (Debian's chromium on PATH, or CHROMA_BROWSER). Without them
# it is skipped (exit 77), except under CI, where it fails.
set -euo pipefail
cd "$(dirname "$0")"
. ../../support/browser/tools.sh
browser_tools_or_skip "console browser test"
exec node --test console.test.mjs
