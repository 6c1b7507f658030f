#!/bin/sh
# The playground page's browser tests: installs playwright-core as package-lock.json pins it
# into the folder MELODI_PLAYWRIGHT (npm ci), then runs page.test.mjs in the system's chromium.
# Skipped (77), with the reason, when chromium or npm is missing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x /usr/bin/chromium ]; then
  echo "web_page skipped: /usr/bin/chromium is missing (scripts/install-deps installs it)"
  exit 77
fi
if ! command -v npm >/dev/null; then
  echo "web_page skipped: npm was not found"
  exit 77
fi
mkdir -p "$MELODI_PLAYWRIGHT" "$MELODI_SHOT_DIR"
cp "$here/package.json" "$here/package-lock.json" "$MELODI_PLAYWRIGHT/"
(cd "$MELODI_PLAYWRIGHT" && npm ci --no-audit --no-fund --loglevel=error)
exec node --test "$here/page.test.mjs" "$here/score_page.test.mjs"
