#!/usr/bin/env bash
# Times a tunebook rendered by worker processes: "melodi render -j N -d OUT" over the tunes of
# the corpus for N of one, the processors this process may use (-j alone), twice and four times
# that, each into an emptied folder, interleaved in one hyperfine run. More workers than
# processors must never be slower than as many as there are: the run takes no more than that.
# Prints the medians. Needs Debian's hyperfine (not needed by the tests) and the corpus beside
# the repository (../shared/corpus, or CORPUS=folder).
#
# Usage: bench/workers.sh [BUILD_DIR] [RUNS] [TUNES]   (defaults: build/ in the repo, 10, 256)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-10}
count=${3:-256}
corpus=${CORPUS:-$repo/../shared/corpus}
melodi=$(cd "$build" && pwd)/bin/melodi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
[[ -x $melodi ]] || { echo "no melodi in $build/bin" >&2; exit 2; }
[[ -d $corpus/melodi ]] || { echo "no corpus at $corpus" >&2; exit 2; }

find "$corpus/melodi" -name "*.mld" | sort | sed -n "1,${count}p" >"$scratch/tunes"
cores=$(nproc)
commands=()
for jobs in 1 "" $((2 * cores)) $((4 * cores)); do
  commands+=(-n "jobs ${jobs:-alone ($cores)}"
    "rm -rf $scratch/out; $melodi render -q --device speaker -j $jobs -d $scratch/out \$(cat $scratch/tunes)")
done
hyperfine --runs "$runs" --warmup 1 --export-json "$scratch/times.json" "${commands[@]}" >/dev/null
python3 - "$scratch/times.json" <<'PY'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print(f"{result['command']:>16}: median {result['median'] * 1000:8.1f} ms")
PY
