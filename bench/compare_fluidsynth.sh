#!/usr/bin/env bash
# Renders one 500-note tune on the sequencer (bench/sequencer_bench) and with `fluidsynth -F`,
# the same MIDI file and SoundFont at 44100 Hz, and prints both speeds side by side as
# real-time factors: seconds of audio made per second of wall time, the mean of 5 runs, the
# SoundFont load included in both. fluidsynth's figure also carries its process start-up and
# its WAV file writing. Needs Debian's fluidsynth package (not needed by the tests).
#
# Usage: bench/compare_fluidsynth.sh [BUILD_DIR]   (default: build/ in the repo)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2 # the sequencer's default SoundFont
runs=5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

command -v fluidsynth >/dev/null || { echo "fluidsynth is not installed" >&2; exit 2; }

MELODI_BENCH_MIDI=$scratch/tune.mid "$build/bench/sequencer_bench" --benchmark_format=json \
  >"$scratch/sequencer.json"

/usr/bin/python3 - "$scratch" "$soundfont" "$runs" <<'PY'
import json, subprocess, sys, time, wave

scratch, soundfont, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
ours = json.load(open(f"{scratch}/sequencer.json"))["benchmarks"][0]

elapsed = 0.0
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-r", "44100", "-T", "wav",
                    "-F", f"{scratch}/out.wav", soundfont, f"{scratch}/tune.mid"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed += time.perf_counter() - start
with wave.open(f"{scratch}/out.wav") as w:
    audio = w.getnframes() / w.getframerate()
theirs = audio * runs / elapsed

print(f"{'renderer':<16}{'audio s':>10}{'wall ms':>10}{'realtime_x':>12}")
print(f"{'sequencer':<16}{ours['audio_s']:>10.1f}{ours['real_time']:>10.0f}{ours['realtime_x']:>12.1f}")
print(f"{'fluidsynth -F':<16}{audio:>10.1f}{elapsed / runs * 1000:>10.0f}{theirs:>12.1f}")
print(f"sequencer / fluidsynth: {ours['realtime_x'] / theirs:.2f}")
PY
