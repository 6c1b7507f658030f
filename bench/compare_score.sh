#!/usr/bin/env bash
# The score's goals on the command line: "melodi score" of one 500-note tune beside "melodi
# midi" of it (whole processes, interleaved in one hyperfine run; the ratio should stay within
# 1.1), and the 1,024 Nottingham tunes scored in one process (under 0.3 s) beside their MIDI
# files. Prints the medians and the ratios.
# Needs Debian's hyperfine (not needed by the tests) and the corpus beside the repository
# (../shared/corpus, or CORPUS=folder).
#
# Usage: bench/compare_score.sh [BUILD_DIR] [RUNS]   (defaults: build/ in the repo, 30)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-30}
corpus=${CORPUS:-$repo/../shared/corpus}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
tunes=$corpus/melodi/nottingham
[[ -d $tunes ]] || { echo "no corpus at $corpus" >&2; exit 2; }
melodi=$build/bin/melodi

# 500 notes: 125 measures of four quarters, every note name, a sharp and a flat in each.
python3 - "$scratch/long.mld" <<'PY'
import sys
bars = ["c d# e f", "g a b* c+", "d e f# g", "a b c+ d*+"]
open(sys.argv[1], "w").write("T120 TS4/4 C2 O3 " + " ".join(
    bars[i % 4].replace(" ", "") for i in range(125)) + "\n")
PY

# compare NAME COMMAND-A COMMAND-B: both interleaved, their medians and the ratio A / B.
compare() {
  local name=$1
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$scratch/$name.json" "$2" "$3" >/dev/null
  /usr/bin/python3 - "$scratch/$name.json" "$name" <<'PY'
import json, sys
a, b = json.load(open(sys.argv[1]))["results"]
print(sys.argv[2])
for r in (a, b):
    print(f"  median {r['median'] * 1e3:8.2f} ms   user {r['user'] * 1e3:7.2f} ms   "
          f"system {r['system'] * 1e3:7.2f} ms   {r['command'].split()[1]}")
print(f"  ratio score / midi = {a['median'] / b['median']:.3f}")
PY
}

compare "one 500-note tune, whole process" \
  "$melodi score -q $scratch/long.mld -o $scratch/long.musicxml" \
  "$melodi midi -q $scratch/long.mld -o $scratch/long.mid"
files=$(echo "$tunes"/*.mld)
compare "$(echo "$files" | wc -w) tunes in one process" \
  "$melodi score -q -d $scratch/xml $files" \
  "$melodi midi -q -d $scratch/mid $files"
