#!/usr/bin/env bash
# Where people wait for sound, side by side with `fluidsynth -F` in one run, each SoundFont in
# turn (TimGM6mb, and FluidR3 where Debian's fluid-soundfont-gm is installed or FLUIDR3 names
# it):
#   1. a render of one note, whole process, new file: "melodi render" against fluidsynth
#      rendering the same MIDI file, interleaved by hyperfine; medians and their ratio;
#   2. the time from the start of the process to the first sample in a pipe ("melodi render -o
#      -" against "fluidsynth -T raw -F -", as fluidsynth writes no WAV into a pipe) and to the
#      end of the stream, the best of 5 runs each, alternating;
#   3. "melodi render -d" on the sequencer in one run: of 40 real tunes (the time, and the audio
#      made a second), in one process and with -j (a worker process a core, the best of 3
#      runs), and of 40 tunes of one note (what each tune costs beyond its music: its set-up,
#      as the SoundFont is loaded once a run).
# Needs Debian's hyperfine and fluidsynth packages (not needed by the tests) and the corpus
# beside the repository (../shared/corpus, or CORPUS=folder).
#
# Usage: bench/compare_render.sh [BUILD_DIR] [RUNS]   (defaults: build/ in the repo, 30)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-30}
corpus=${CORPUS:-$repo/../shared/corpus}
melodi=$build/bin/melodi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for tool in hyperfine fluidsynth; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
soundfonts=(/usr/share/sounds/sf2/TimGM6mb.sf2)
fluidr3=${FLUIDR3:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
[[ -f $fluidr3 ]] && soundfonts+=("$fluidr3")

printf 'TS4/4 T120 O3 c4' >"$scratch/note.mld"
"$melodi" midi -q "$scratch/note.mld" -o "$scratch/note.mid"
tune=$corpus/melodi/nottingham/ashover-1.mld
"$melodi" midi -q "$tune" -o "$scratch/tune.mid"

echo "1. one note, whole process, new file (median of $runs)"
for sf in "${soundfonts[@]}"; do
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$scratch/note.json" \
    --prepare "rm -f $scratch/m.wav $scratch/f.wav" \
    "$melodi render -q --soundfont $sf -f $scratch/note.mld -o $scratch/m.wav" \
    "fluidsynth -n -i -q -r 48000 -T wav -F $scratch/f.wav $sf $scratch/note.mid" \
    >/dev/null
  /usr/bin/python3 - "$scratch/note.json" "$(basename "$sf")" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
ours, theirs = results
print(f"  {sys.argv[2]:<16} melodi {ours['median'] * 1e3:7.1f} ms   fluidsynth "
      f"{theirs['median'] * 1e3:7.1f} ms   melodi / fluidsynth {ours['median'] / theirs['median']:.2f}")
PY
done

echo "2. into a pipe: first sample and whole stream (best of 5), $(basename "$tune")"
for sf in "${soundfonts[@]}"; do
  /usr/bin/python3 - "$(basename "$sf")" <<PY
import os, subprocess, sys, time

def once(command, header):
    start = time.perf_counter()
    p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    got = b""
    while len(got) <= header:
        chunk = os.read(p.stdout.fileno(), 65536)
        if not chunk:
            break
        got += chunk
    first = time.perf_counter() - start
    while os.read(p.stdout.fileno(), 65536):
        pass
    p.wait()
    return first, time.perf_counter() - start

ours = ["$melodi", "render", "-q", "--soundfont", "$sf", "$tune", "-o", "-"]
theirs = ["fluidsynth", "-n", "-i", "-q", "-r", "48000", "-T", "raw", "-F", "-", "$sf",
          "$scratch/tune.mid"]
times = {"melodi": [], "fluidsynth": []}
for _ in range(5):
    times["melodi"].append(once(ours, 44))  # after the WAV header
    times["fluidsynth"].append(once(theirs, 0))
first = {k: min(t[0] for t in v) for k, v in times.items()}
whole = {k: min(t[1] for t in v) for k, v in times.items()}
print(f"  {sys.argv[1]:<16} first sample: melodi {first['melodi'] * 1e3:6.1f} ms, fluidsynth "
      f"{first['fluidsynth'] * 1e3:6.1f} ms ({first['melodi'] / first['fluidsynth']:.2f});"
      f" whole: melodi {whole['melodi'] * 1e3:6.1f} ms, fluidsynth "
      f"{whole['fluidsynth'] * 1e3:6.1f} ms ({whole['melodi'] / whole['fluidsynth']:.2f})")
PY
done

echo "3. render -d of 40 tunes on the sequencer in one run"
mapfile -t forty < <(ls "$corpus/melodi/nottingham"/*.mld | head -n 40)
for n in $(seq 1 40); do cp "$scratch/note.mld" "$scratch/note$n.mld"; done
for sf in "${soundfonts[@]}"; do
  start=$(date +%s.%N)
  "$melodi" render -q --soundfont "$sf" -d "$scratch/tunes" "${forty[@]}"
  middle=$(date +%s.%N)
  "$melodi" render -q --soundfont "$sf" -d "$scratch/notes" "$scratch"/note*[0-9].mld
  end=$(date +%s.%N)
  workers=9999
  for run in 1 2 3; do # the best of 3, as other work on the machine takes cores away
    before=$(date +%s.%N)
    "$melodi" render -q --soundfont "$sf" -j -d "$scratch/workers$run" "${forty[@]}"
    workers=$(/usr/bin/python3 -c "print(min($workers, $(date +%s.%N) - $before))")
  done
  audio=$(/usr/bin/python3 -c "
import glob, wave
print(sum(w.getnframes() / w.getframerate() for w in map(wave.open, glob.glob('$scratch/tunes/*.wav'))))")
  /usr/bin/python3 -c "
tunes, notes, workers = $middle - $start, $end - $middle, $workers
print(f'  {\"$(basename "$sf")\":<16} 40 real tunes {tunes:6.2f} s ({$audio:.0f} s of audio,'
      f' {$audio / tunes:.0f}x real time), with -j {workers:5.2f} s; 40 tunes of one note'
      f' {notes * 1e3:6.0f} ms, {notes / 40 * 1e3:5.1f} ms a tune')"
  rm -rf "$scratch/tunes" "$scratch/notes" "$scratch"/workers*
done
