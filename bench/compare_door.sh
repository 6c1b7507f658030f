#!/usr/bin/env bash
# The README's door: "scripts/melodi --version" when nothing has changed, against the program
# itself, interleaved in one hyperfine run; the medians and what the script adds.
# Needs Debian's hyperfine package (not needed by the tests). The script builds in
# MELODI_BUILD_ROOT (default: build/ in the repo), whose normal/ build the program is taken from.
#
# Usage: bench/compare_door.sh [RUNS]   (default: 200)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-200}
program=${MELODI_BUILD_ROOT:-$repo/build}/normal/bin/melodi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
"$repo/scripts/melodi" --version >/dev/null # builds when something changed
hyperfine -N --warmup 10 --runs "$runs" --export-json "$scratch/door.json" \
  "$repo/scripts/melodi --version" "$program --version" >/dev/null
/usr/bin/python3 - "$scratch/door.json" <<'PY'
import json, sys
script, program = json.load(open(sys.argv[1]))["results"]
print(f"scripts/melodi --version  median {script['median'] * 1e3:6.2f} ms")
print(f"bin/melodi --version      median {program['median'] * 1e3:6.2f} ms")
print(f"the script adds {(script['median'] - program['median']) * 1e3:.2f} ms")
PY
