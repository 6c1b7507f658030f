// The web module beside the native melodi: on a table of tunes and on every seed of the decode
// and MIDI fuzz corpora, the module gives the record `melodi decode --json` shows, the file
// `melodi midi` writes, the samples `melodi render --device speaker` writes and the problems
// `melodi check` shows for each track; its roll holds the notes and tempos of that file, and
// its picture of the roll is the one `melodi roll` draws, a rect per note.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { load } from '../../web/melodi.mjs';
import { pcm16 } from '../../web/page/audio.js';
import {
  melodi as runMelodi, nativeCheck, nativeDecode, nativeMidi, nativeSpeaker, readMidi, tuneFile,
  utf16,
} from './native.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));

const bar = (n, names = 'cdefgab') =>
  Array.from({ length: n }, (_, i) => names[i % 7] + (i % 4 === 3 ? ' ' : '')).join('');
const full = 'T240 TS4/4 ' + bar(500);
// The first attempt fails at the third track, which leaves the key F for the second attempt's
// first track; the check before had left the last track's E.
const keyed = ['NS ' + bar(500, 'drmfslt'), 'KD ' + bar(500), 'KF ' + bar(500), 'KE ' + bar(500)];

const tunes = [
  ['default text', 'T120 O3 L4'],
  ['empty', ''],
  ['three tracks', 'T120 TS3/4 c e g | O2 c2. | V80 e g P'],
  ['every suffix', 'TS4/4 O3 L8 c#d*e+f-4 g.a..b\' P8 _16 *32 c4h d4t d4 e12f12g12'],
  ['triplets and lengths', 'TS2/4 L12 cde L24 cdefga L6 cdefga L3 c d e L64 cdefgabcdefgabcd'],
  ['holds', 'TS4/4 H2 c4h d4.h e2 H4 f4h g4 H1 a8h b8 c2'],
  ['joins and ties', 'ML c c c d MN e4t e4 e f MS g g a a'],
  ['tempo changes with tails', 'T120 c T60 d T7 e T151 f T0 g T65535 a T300 b'],
  ['volumes', 'V50 c V d V0 e V120 f V100 g'],
  ['a high note, whose samples round across a step', 'TS4/4 T120 O6 a4'],
  ['a later track\'s tempo and volume', 'TS4/4 T120 L4 cdef | V20 T60 O2 cd V50 ef'],
  ['shape notes in keys', 'NS KD d r m f s l t dn KBb d r mn | KF# NS d r m'],
  ['a key the last track sets', 'NS d r m s | KE NN c d e'],
  ['debug toggled', 'D c d D e f | D g'],
  ['measure checks', 'TS3/4 C2 c d e f g | C4 TS3/4 c2 d e2. | TS6/8 c8 d8 e8 f4'],
  ['pickup', 'TS4/4 c8 d8 e4 f g a b c2 d8 e8 f4'],
  ['problems everywhere', 'Mx Nq O9 c O-20 d L5 e TS4/4 c1 d2 | NS c d | r m | &'],
  ['comment with accents', '<é ü ñ> TS4/4 c d e <𝄞 𝄢> f g a L5 b'],
  ['bar in a comment', 'c d <a | b> e | f g'],
  ['empty last track', 'c d e |'],
  ['empty middle track', 'c d e || f'],
  ['only a comment', '<nothing here>'],
  ['too many notes', 'TS4/4 ' + bar(520)],
  ['full track', full],
  ['two images worth', [full, full, full].join('|')],
  ['no image fits', [full, full, full, full, full].join('|')],
  ['an image of the second attempt', keyed.join('|')],
  ['past 32767 bytes', 'TS4/4 ' + '<' + 'x'.repeat(33000) + '> ' + 'c d e f g a b L5 c'],
].map(([name, text]) => ({ name, bytes: Buffer.from(text) }));

const corpus = ['decode', 'midi'].flatMap((folder) => {
  const dir = join(root, 'fuzz/corpus', folder);
  return readdirSync(dir).map((name) => ({
    name: `${folder}/${name}`,
    bytes: readFileSync(join(dir, name)),
  }));
});

// The control reads its Text to the first NUL, and melodi refuses a file that holds one: the
// tune both are given is what comes before it.
function tuneOf(bytes) {
  const nul = bytes.indexOf(0);
  return nul < 0 ? bytes : bytes.subarray(0, nul);
}

function flagsOf(note) {
  return (note.tie ? 1 : 0) | (note.dot ? 2 : 0) | (note.dotdot ? 4 : 0) |
    (note.staccato ? 8 : 0) | (note.legato ? 16 : 0) | (note.hold ? 32 : 0);
}

// The module's speaker track in the form of `melodi decode --json`.
function asDecodeJson(track, bytes) {
  const n = track.problems.code.length;
  const notes = Array.from(track.notes.key, (key, i) => ({
    pitch: key === -1 ? 96 : key - 24,
    length: track.notes.length[i],
    tempo: track.notes.tempo[i],
    volume: track.notes.volume[i],
    flags: track.notes.flags[i],
    measure: track.notes.measure[i],
  }));
  return {
    info_code: n > 0 ? track.problems.code[n - 1] : 0,
    info_offset: n > 0 ? track.problems.offset[n - 1] : 0,
    note_num: track.notes.key.length, measure_num: track.measureCount, key: track.key,
    time_sig_top: track.timeSigTop, time_sig_bot: track.timeSigBot, hold: track.hold,
    debug: track.debug === 1, notes,
  };
}

function decodeJsonOf(record, bytes) {
  const { notes, info_offset: offset, ...rest } = record;
  return {
    ...rest,
    info_offset: utf16(bytes, offset),
    notes: notes.map((note) => ({
      pitch: note.pitch, length: note.length, tempo: note.tempo, volume: note.volume,
      flags: flagsOf(note), measure: note.measure,
    })),
  };
}

// The Note On and Note Off events on channel 1 that a track's roll calls for: equal keys whose
// events have no silent part between them sound as one note.
function notesFromRoll(track) {
  const { key, start, ticks, sound } = track.notes;
  const events = [];
  for (let i = 0; i < key.length; i++) {
    if (key[i] === -1) continue;
    const joinedBefore = i > 0 && key[i - 1] === key[i] && sound[i - 1] === ticks[i - 1];
    const joinsAfter = i + 1 < key.length && key[i + 1] === key[i] && sound[i] === ticks[i];
    if (!joinedBefore) events.push({ tick: start[i], on: true, key: key[i] });
    if (!joinsAfter) events.push({ tick: start[i] + sound[i], on: false, key: key[i] });
  }
  return events;
}

function notesFromMidi(events) {
  return events
    .filter((e) => e.bytes[0] === 0x90)
    .map((e) => ({ tick: e.tick, on: e.bytes[2] === 0x7f, key: e.bytes[1] }));
}

function temposFromMidi(events) {
  return events
    .filter((e) => e.bytes[0] === 0xff && e.bytes[1] === 0x51)
    .map((e) => ({ tick: e.tick, us: (e.bytes[3] << 16) | (e.bytes[4] << 8) | e.bytes[5] }));
}

// The notes of a roll's SVG picture: each rect's track and note index, tick (its x from the
// margin of 8) and row (its y).
function rectsOf(svg) {
  return [...svg.matchAll(/<rect class="note t\d[^"]*" x="(\d+)" y="(\d+)".* data-note="(\d+):(\d+)"/g)]
    .map((m) => ({ track: Number(m[3]), index: Number(m[4]), tick: Number(m[1]) - 8, y: Number(m[2]) }));
}

// The picture holds a rect for every sounding note of every track, at the note's tick, each key
// a row of 8 pixels, higher keys higher.
function assertPictureOfRoll(svg, tracks) {
  const rects = rectsOf(svg);
  const sounding = tracks.flatMap((track, t) => Array.from(track.notes.key, (key, index) =>
    ({ track: t, index, key, tick: track.notes.start[index] })).filter((n) => n.key >= 0));
  assert.equal(rects.length, sounding.length, 'a rect per sounding note');
  rects.forEach((rect, i) => {
    const note = sounding[i];
    assert.deepEqual([rect.track, rect.index, rect.tick], [note.track, note.index, note.tick]);
    assert.equal(rect.y - rects[0].y, 8 * (sounding[0].key - note.key), 'its row');
  });
}

// The first sample that the WAV file does not hold as the page writes it (pcm16), or -1.
function firstDifference(samples, pcm) {
  for (let i = 0; i < samples.length; i++) if (pcm16(samples[i]) !== pcm[i]) return i;
  return -1;
}

// Offsets of the track starts in bytes: the text's start and after every '|'.
function trackStarts(bytes) {
  const starts = [0];
  bytes.forEach((b, i) => b === 0x7c && starts.push(i + 1));
  return starts;
}

// The record stops its offsets at 32,767 bytes into the track; the module's go on.
function assertOffset(actual, bytes, start, recorded, message) {
  if (recorded < 32767) assert.equal(actual, utf16(bytes, start + recorded), message);
  else assert.ok(actual >= utf16(bytes, start + recorded), message);
}

// Every note event's offset is that of a note name or a rest.
function assertNotesBeginAtNames(tracks, bytes) {
  const text = new TextDecoder().decode(bytes);
  for (const track of tracks) {
    assert.equal(track.notes.offset.length, track.notes.key.length);
    for (const offset of track.notes.offset)
      assert.match(text[offset], /[a-gl-mrstP_*]/, `a note event at ${offset}`);
  }
}

let melodi;
before(async () => {
  melodi = await load(readFileSync(process.env.MELODI_WASM));
});

for (const [group, cases] of [['tunes', tunes], ['corpus', corpus]]) {
  describe(`the module beside melodi: ${group}`, () => {
    for (const { name, bytes: given } of cases) {
      test(name, () => {
        const bytes = tuneOf(given);
        const file = tuneFile(bytes);
        const error = melodi.setBytes(given);

        const midi = nativeMidi(file);
        assert.equal(error, midi.error, 'the Error of melodi midi');
        assert.deepEqual(Buffer.from(melodi.midi()), midi.bytes ?? Buffer.alloc(0), 'the file');

        const record = nativeDecode(file);
        const decoded = asDecodeJson(melodi.speakerTrack(), bytes);
        if (record.info_code !== 0)
          assertOffset(decoded.info_offset, bytes, 0, record.info_offset, 'the information offset');
        decoded.info_offset = utf16(bytes, record.info_offset);
        assert.deepEqual(decoded, decodeJsonOf(record, bytes), 'the record of melodi decode');
        assertNotesBeginAtNames(melodi.tracks(), bytes);

        const tracks = melodi.tracks();
        const starts = trackStarts(bytes);
        assert.equal(tracks.length, starts.length, 'a track at the start and after each |');
        const checked = nativeCheck(file);
        checked.forEach((expected, i) => {
          const { code, offset } = tracks[i].problems;
          const last = code.length - 1;
          assert.equal(last >= 0 ? code[last] : 0, expected.code, `track ${i + 1}'s code`);
          if (expected.code !== 0)
            assertOffset(offset[last], bytes, starts[i], expected.offset, `track ${i + 1}'s offset`);
        });
        const inOrder = (remarks) =>
          remarks.sort((a, b) => a.offset - b.offset || a.text.localeCompare(b.text));
        const noted = checked.flatMap((t) =>
          t.notes.map((n) => ({ offset: utf16(bytes, t.start + n.offset), text: n.text })));
        assert.deepEqual(inOrder(melodi.remarks()), inOrder(noted), 'the notes of melodi check');

        if (midi.bytes !== null) {
          const file = readMidi(midi.bytes);
          tracks.forEach((track, i) =>
            assert.deepEqual(notesFromRoll(track), notesFromMidi(file[i]), `track ${i + 1}'s notes`));
          const tempo = Array.from(tracks[0].tempo.tick, (tick, i) => ({ tick, us: tracks[0].tempo.us[i] }));
          assert.deepEqual(tempo, temposFromMidi(file[0]), 'the tempo map');
        }

        const svg = melodi.rollParts().join('');
        assertPictureOfRoll(svg, melodi.tracks());
        assert.equal(svg, runMelodi(['roll', file, '-o', '-']).stdout.toString(), 'melodi roll');

        const native = nativeSpeaker(file);
        const samples = melodi.speaker(48000);
        if (native === null) {
          assert.equal(samples, 20003, 'Play refused');
          return;
        }
        assert.equal(samples.length, native.length, 'the speaker plays as long');
        assert.equal(firstDifference(samples, native), -1, "the speaker's samples");
      });
    }
  });
}

// An adjustment gives what the text written with it gives: a transposition by an octave is the
// next octave, a tempo change the tempos raised. One that a track refuses is left out.
describe('playback adjustments', () => {
  const rows = [
    ['an octave up', 'T120 O2 c d e | O1 g a b', [12, 0], 'T120 O3 c d e | O2 g a b', 0],
    ['an octave down', 'O4 c# d* e', [-12, 0], 'O3 c# d* e', 0],
    ['faster', 'T100 c d T120 e | T90 f', [0, 20], 'T120 c d T140 e | T110 f', 0],
    ['both', 'T60 O3 c d e', [12, -20], 'T40 O4 c d e', 0],
    ['a note leaves the range', 'O2 c | O6 b', [13, 10], 'T250 O2 c | T250 O6 b', 1],
    ['a tempo leaves the range', 'T250 c d', [-12, 10], 'T250 O2 c d', 2],
  ];
  for (const [name, text, [semitones, tempo], same, refused] of rows) {
    test(name, () => {
      melodi.adjust(0, 0);
      assert.equal(melodi.setText(same), 0);
      const expected = { midi: melodi.midi(), samples: melodi.speaker(48000) };
      const keys = Array.from(melodi.tracks()[0].notes.key);
      assert.equal(melodi.setText(text), 0);
      assert.equal(melodi.adjust(semitones, tempo), refused, 'the refusals');
      assert.equal(melodi.refused(), refused);
      assert.deepEqual(melodi.midi(), expected.midi, 'the image');
      assert.deepEqual(Array.from(melodi.tracks()[0].notes.key), keys, 'the roll');
      assert.deepEqual(melodi.speaker(48000), expected.samples, "the speaker's samples");
      melodi.adjust(0, 0);
    });
  }

  test('stays for the next text, and out of range changes nothing', () => {
    assert.equal(melodi.adjust(12, 0), 0);
    melodi.setText('O2 c');
    assert.equal(melodi.tracks()[0].notes.key[0], 60);
    assert.equal(melodi.adjust(97, 0), -1);
    assert.equal(melodi.adjust(0, -256), -1);
    assert.equal(melodi.tracks()[0].notes.key[0], 60);
    melodi.adjust(0, 0);
    assert.equal(melodi.tracks()[0].notes.key[0], 48);
  });

  test('applies to the text taken last, not to one refused after it', () => {
    assert.equal(melodi.setText('O4 c d e'), 0);
    const expected = melodi.midi();
    assert.equal(melodi.setText('O3 c d e'), 0);
    assert.equal(melodi.setText('c'.repeat(65536)), -1);
    assert.equal(melodi.adjust(12, 0), 0);
    assert.deepEqual(melodi.midi(), expected);
    melodi.adjust(0, 0);
  });
});

describe('the text', () => {
  test('is none before the first: no track, no image, and the speaker refuses', async () => {
    const fresh = await load(readFileSync(process.env.MELODI_WASM));
    assert.deepEqual(fresh.tracks(), []);
    assert.equal(fresh.midi().length, 0);
    assert.equal(fresh.speaker(48000), 20003);
  });

  test('of more than 65,535 bytes is refused and the results stay', () => {
    melodi.setText('c d e');
    const image = melodi.midi();
    assert.equal(melodi.setText('c'.repeat(65536)), -1);
    assert.equal(melodi.setText('é'.repeat(32768)), -1);
    assert.deepEqual(melodi.midi(), image);
    assert.equal(melodi.setText('c '.repeat(32767) + 'c'), 0);
  });

  test('ends at a NUL, as the control reads it', () => {
    melodi.setText('c d e');
    const image = melodi.midi();
    melodi.setBytes(Buffer.from('c d e\0| f g'));
    assert.deepEqual(melodi.midi(), image);
    assert.equal(melodi.tracks().length, 1);
  });

  test('gives every problem of a track, in the order found', () => {
    const text = 'TS4/4 Mx Nq O9 c O-20 d L5 e f | c d';
    melodi.setText(text);
    const { code, offset } = melodi.tracks()[0].problems;
    assert.deepEqual(Array.from(code), [505, 506, 508, 507, 504]);
    const after = (item) => text.indexOf(item) + item.length;
    assert.deepEqual(Array.from(offset), [after('M'), after('N'), after('O9'), after('O-20'),
      after('L')]);
    assert.deepEqual(Array.from(melodi.tracks()[0].notes.offset),
      ['c', 'd', 'e', 'f'].map((name) => text.indexOf(` ${name}`) + 1));
  });

  test('has its offsets in UTF-16 units', () => {
    melodi.setText('<é𝄞> TS4/4 c d e L5 f');
    const { code, offset } = melodi.tracks()[0].problems;
    assert.deepEqual(Array.from(code), [504]);
    assert.equal(offset[0], '<é𝄞> TS4/4 c d e L5 f'.indexOf('5'));
  });
});

test('the speaker takes rates from 3,000 to 768,000 Hz and plays as long at each', () => {
  melodi.setText('T120 c d e');
  assert.equal(melodi.speaker(2999), -1);
  assert.equal(melodi.speaker(768001), -1);
  const seconds = (rate) => melodi.speaker(rate).length / rate;
  assert.equal(seconds(48000), 2.5, 'three quarter notes and two quarter rests at 120');
  assert.equal(seconds(44100), 2.5);
  assert.equal(seconds(3000), 2.5);
});
