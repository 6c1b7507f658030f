#!/usr/bin/env python3
"""Reads every MIDI file in a folder with mido, an independent parser, and compares its notes,
onset times, durations and tempos with what the tune says.

Usage: midicheck.py OUT_DIR EXPECT_DIR

For OUT_DIR/NAME.mid or OUT_DIR/NAME.anything.mid the expectation is EXPECT_DIR/NAME.json:
  {"tracks": [[[note, onset, duration], ...], ...], "tempos": [[tick, microseconds], ...]}
with times in ticks of 96 per quarter note. Every note must sound on channels 1 and 13 alike.
Exits 1 when a file differs, cannot be read, has no expectation, or when no file is found.
"""
import json
import pathlib
import sys

import mido

DIVISION = 96
CHANNELS = (0, 12)


def notes_of(track):
    """The notes of a track per channel, as [note, onset, duration] sorted by onset."""
    tick = 0
    sounding = {}
    notes = {}
    for msg in track:
        tick += msg.time
        if msg.type not in ("note_on", "note_off"):
            continue
        key = (msg.channel, msg.note)
        if msg.type == "note_on" and msg.velocity > 0:
            if key in sounding:
                raise ValueError(f"note {msg.note} on twice at tick {tick}")
            sounding[key] = tick
        else:
            start = sounding.pop(key)
            notes.setdefault(msg.channel, []).append([msg.note, start, tick - start])
    if sounding:
        raise ValueError(f"notes left sounding: {sorted(sounding)}")
    return {ch: sorted(n, key=lambda x: (x[1], x[0])) for ch, n in notes.items()}


def tempos_of(track):
    tick = 0
    tempos = []
    for msg in track:
        tick += msg.time
        if msg.type == "set_tempo":
            tempos.append([tick, msg.tempo])
    return tempos


def check(path, expect):
    midi = mido.MidiFile(str(path))
    problems = []
    if midi.ticks_per_beat != DIVISION:
        problems.append(f"division {midi.ticks_per_beat}")
    if midi.type != (0 if len(midi.tracks) == 1 else 1):
        problems.append(f"format {midi.type} with {len(midi.tracks)} tracks")
    if len(midi.tracks) != len(expect["tracks"]):
        problems.append(f"{len(midi.tracks)} tracks, expected {len(expect['tracks'])}")
    for number, (track, expected) in enumerate(zip(midi.tracks, expect["tracks"]), 1):
        per_channel = notes_of(track)
        for channel in set(per_channel) | set(CHANNELS):
            got = per_channel.get(channel, [])
            if channel not in CHANNELS and got:
                problems.append(f"track {number}: notes on channel {channel + 1}")
            elif channel in CHANNELS and got != expected:
                problems.append(f"track {number}, channel {channel + 1}: {got} != {expected}")
    for number, track in enumerate(midi.tracks[1:], 2):
        if tempos_of(track):
            problems.append(f"track {number} has tempo events")
    got_tempos = tempos_of(midi.tracks[0]) if midi.tracks else []
    if got_tempos != expect["tempos"]:
        problems.append(f"tempos {got_tempos} != {expect['tempos']}")
    return problems


def main(out_dir, expect_dir):
    files = sorted(pathlib.Path(out_dir).glob("*.mid"))
    if not files:
        print(f"midicheck: no MIDI files in {out_dir}")
        return 1
    failed = False
    for path in files:
        expect_path = pathlib.Path(expect_dir) / (path.name.split(".")[0] + ".json")
        try:
            expect = json.loads(expect_path.read_text())
            problems = check(path, expect)
        except (OSError, ValueError, KeyError, EOFError) as error:
            problems = [f"{type(error).__name__}: {error}"]
        for problem in problems:
            print(f"midicheck: {path.name}: {problem}")
        failed |= bool(problems)
        if not problems:
            print(f"midicheck: {path.name}: ok")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
