# Sourced by the browser tests' run.sh from their own folder: exits 77 (a
# skip) when node, the npm packages of the folder's lockfile or a Chromium
# are missing, or 1 under CI, where they must be there. $1 names the test.
browser_tools_or_skip() {
  local missing=""
  command -v node >/dev/null 2>&1 || missing="node"
  [ -d node_modules/puppeteer-core ] || missing="$missing npm packages (npm ci in $(pwd))"
  if [ -z "${CHROMA_BROWSER:-}" ] && ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1; then
    missing="$missing chromium"
  fi
  if [ -n "$missing" ]; then
    echo "$1: missing $missing" >&2
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
  fi
}
