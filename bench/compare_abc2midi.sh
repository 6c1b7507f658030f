#!/usr/bin/env bash
# Times the whole "melodi midi" process on a 500-note tune against Debian's abc2midi converting
# the same music written in ABC, side by side in one hyperfine run, twice: writing over an
# existing file and writing a new one. Prints the median wall time of each and their ratio.
# A job this short is mostly process start-up: loading the program and the control library.
# Needs Debian's hyperfine and abcmidi packages (not needed by the tests).
#
# Usage: bench/compare_abc2midi.sh [BUILD_DIR] [RUNS]   (defaults: build/ in the repo, 1000)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-1000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for tool in hyperfine abc2midi; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

# The same 500 notes in both notations: 62 rising octaves of eighth notes from middle C, then
# four quarter notes, at 120 quarter notes a minute in 4/4.
/usr/bin/python3 - "$scratch" <<'PY'
import sys
scratch = sys.argv[1]
with open(f"{scratch}/tune.txt", "w") as f:
    f.write("TS4/4 T120 O3 L8 " + "cdefgabO4cO3" * 62 + "c4d4e4f4")
with open(f"{scratch}/tune.abc", "w") as f:
    f.write("X:1\nT:bench\nM:4/4\nL:1/8\nQ:1/4=120\nK:C\n" + " ".join(["CDEF GABc"] * 62)
            + " C2D2E2F2|\n")
PY

ours=("$build/bin/melodi" midi -f "$scratch/tune.txt" -o "$scratch/melodi.mid")
theirs=(abc2midi "$scratch/tune.abc" -o "$scratch/abc2midi.mid")
"${ours[@]}" >/dev/null
"${theirs[@]}" >/dev/null

# run NAME [HYPERFINE-OPTIONS...]: both commands, interleaved by hyperfine, medians printed.
run() {
  local name=$1
  shift
  hyperfine -N --warmup 50 --runs "$runs" "$@" --export-json "$scratch/$name.json" \
    "${ours[*]}" "${theirs[*]}" >/dev/null
  /usr/bin/python3 - "$scratch/$name.json" "$name" <<'PY'
import json, sys
melodi, abc2midi = json.load(open(sys.argv[1]))["results"]
def line(label, r):
    print(f"  {label:<10}median {r['median'] * 1e3:6.3f} ms   user {r['user'] * 1e3:6.3f} ms"
          f"   system {r['system'] * 1e3:6.3f} ms")
print(sys.argv[2])
line("melodi", melodi)
line("abc2midi", abc2midi)
print(f"  melodi / abc2midi: {melodi['median'] / abc2midi['median']:.2f}")
PY
}

run "over an existing file"
run "to a new file" --prepare "rm -f $scratch/melodi.mid $scratch/abc2midi.mid"
