#!/usr/bin/env bash
# Times a tunebook converted in one run, over the files of the run before (unchanged, and all
# changed) and into emptied folders: Debian's abc2midi converting the 14 Nottingham ABC files
# (every tune of each, one process a file) against "melodi midi -d OUT" converting the same 1,024
# tunes in our notation in one process (and in four worker processes, -j 4), interleaved in one
# hyperfine run. Prints the medians, the
# ratio, and melodi's peak resident memory.
# Needs Debian's hyperfine and abcmidi packages (not needed by the tests) and the corpus beside
# the repository (../shared/corpus, or CORPUS=folder).
#
# Usage: bench/compare_tunebook.sh [BUILD_DIR] [RUNS]   (defaults: build/ in the repo, 30)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-30}
corpus=${CORPUS:-$repo/../shared/corpus}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for tool in hyperfine abc2midi; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
abc=$corpus/nottingham-dataset/ABC_cleaned
tunes=$corpus/melodi/nottingham
[[ -d $abc && -d $tunes ]] || { echo "no corpus at $corpus" >&2; exit 2; }

# abc2midi writes NAME1.mid, NAME2.mid, ... for the tunes of NAME.abc beside NAME.abc, so it
# converts copies in the scratch folder.
mkdir -p "$scratch/abc" "$scratch/melodi"
cp "$abc"/*.abc "$scratch/abc/"
cat >"$scratch/abc2midi.sh" <<SH
for f in "$scratch"/abc/*.abc; do abc2midi "\$f" -silent >/dev/null; done
SH
ours="$build/bin/melodi midi -q -d $scratch/melodi $tunes/*.mld"
ours_jobs="$build/bin/melodi midi -q -j 4 -d $scratch/melodi-j $tunes/*.mld"
theirs="sh $scratch/abc2midi.sh"
# run NAME [HYPERFINE-OPTIONS...]: the three commands, interleaved, and their medians.
run() {
  local name=$1
  shift
  hyperfine --warmup 3 --runs "$runs" "$@" --export-json "$scratch/$name.json" "$ours" \
    "$ours_jobs" "$theirs" >/dev/null
  /usr/bin/python3 - "$scratch/$name.json" "$name" <<'PY'
import json, sys
melodi, jobs, abc2midi = json.load(open(sys.argv[1]))["results"]
print(sys.argv[2])
for label, r in (("melodi", melodi), ("melodi -j4", jobs), ("abc2midi", abc2midi)):
    print(f"  {label:<11}median {r['median'] * 1e3:8.1f} ms   user {r['user'] * 1e3:7.1f} ms"
          f"   system {r['system'] * 1e3:7.1f} ms")
print(f"  ratio      melodi / abc2midi = {melodi['median'] / abc2midi['median']:.2f}, "
      f"with -j 4 {jobs['median'] / abc2midi['median']:.2f}")
PY
}
# Over the files of the run before, melodi keeps each file that already holds its bytes; with a
# byte added to every file beforehand each one is written again, as after editing every tune.
run "over the files of the run before"
run "over files that all change" --prepare \
  "sh -c 'for f in $scratch/melodi/*.mid $scratch/melodi-j/*.mid $scratch/abc/*.mid; do printf x >>\"\$f\"; done'"
run "into emptied folders" --prepare \
  "rm -rf $scratch/melodi $scratch/melodi-j; rm -f $scratch/abc/*.mid; mkdir $scratch/melodi"
/usr/bin/time -f "  memory    melodi peak resident %M KB" $ours 2>&1 >/dev/null | tail -n 1
echo "  files     melodi $(ls "$scratch/melodi" | wc -l), abc2midi $(ls "$scratch/abc" | grep -c '\.mid$')"
