// The score in Verovio under node: every seed of the fuzz corpora and every tune of the shared
// corpus (when it stands beside the repository, or at MELODI_CORPUS) written by `melodi score`
// loads with no error, holds as many notes and rests as the tune's records, and each note's
// pitch and onset, in quarter notes, are those of the file `melodi midi` writes; a tune that
// midi refuses is refused by score as well.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { melodi, readMidi } from './native.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const verovio = process.env.MELODI_VEROVIO;
const corpus = process.env.MELODI_CORPUS ?? join(root, '../shared/corpus/melodi');
const scratch = mkdtempSync(join(tmpdir(), 'melodi-score-test-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function mldFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return mldFiles(path);
    return entry.name.endsWith('.mld') ? [path] : [];
  });
}

// The seeds, copied as NAME.mld under names of their own; a seed that holds a NUL byte is no
// text, and no tune.
function seeds() {
  const dir = join(scratch, 'seeds');
  mkdirSync(dir);
  return ['decode', 'midi'].flatMap((folder) =>
    readdirSync(join(root, 'fuzz/corpus', folder)).flatMap((name) => {
      const bytes = readFileSync(join(root, 'fuzz/corpus', folder, name));
      if (bytes.includes(0)) return [];
      const file = join(dir, `${folder}-${name}.mld`);
      writeFileSync(file, bytes);
      return [file];
    }),
  );
}

const tunes = [...seeds(), ...(existsSync(corpus) ? mldFiles(corpus) : [])];

// The note events of each track as a fresh record decodes it: the count does not depend on what
// an earlier decode left in the record.
function recordEvents(text) {
  return text.split('|').reduce((sum, track) => {
    const run = melodi(['decode', '--json', '--text', track]);
    assert.equal(run.status, 0, run.stderr);
    return sum + JSON.parse(run.stdout.toString()).note_num;
  }, 0);
}

// The notes of a MIDI file on channel 1 (channel 13 doubles them): onset and end in quarter
// notes, and the key.
function midiNotes(bytes) {
  const notes = [];
  for (const track of readMidi(bytes)) {
    const open = new Map();
    for (const { tick, bytes: e } of track) {
      if (e[0] !== 0x90) continue;
      if (e[2] > 0) open.set(e[1], tick);
      else notes.push({ on: open.get(e[1]) / 96, off: tick / 96, key: e[1] });
    }
  }
  return notes;
}

let toolkit;
before(async () => {
  if (!verovio) return;
  const { default: createVerovioModule } = await import(
    pathToFileURL(join(verovio, 'dist/verovio-module.mjs'))
  );
  const { VerovioToolkit } = await import(pathToFileURL(join(verovio, 'dist/verovio.mjs')));
  toolkit = new VerovioToolkit(await createVerovioModule());
});

// What Verovio makes of a score: its log, its notes and rests, and each note's onset and key,
// up to the first fermata (the MIDI file plays a held note longer than it is written, so what
// follows it begins later there).
function engrave(xml) {
  const loaded = toolkit.loadData(xml);
  const log = toolkit.getLog();
  const mei = toolkit.getMEI();
  const events = (mei.match(/<(note|rest|mRest)\b/g) ?? []).length;
  const held = new Set([...mei.matchAll(/<fermata\b[^>]*startid="#([^"]+)"/g)].map((m) => m[1]));
  const notes = [];
  let until = Infinity;
  for (const entry of toolkit.renderToTimemap()) {
    for (const id of entry.on ?? []) {
      const { pitch } = toolkit.getMIDIValuesForElement(id);
      if (entry.qstamp <= until) notes.push({ on: entry.qstamp, key: pitch });
      if (held.has(id)) until = Math.min(until, entry.qstamp);
    }
  }
  return { loaded, log, events, notes: notes.filter((n) => n.on <= until), until };
}

const near = (a, b) => Math.abs(a - b) < 1e-6;

// Where the parts' measures first differ in length, in quarter notes: the parts of a score share
// their bar lines, and a track whose measures are not those of the others cannot keep its onsets
// past the start of the first that differs.
function agreedUntil(xml) {
  const parts = xml.split('<part id=').slice(1).map((part) =>
    part.split('<measure ').slice(1).map((measure) =>
      [...measure.matchAll(/<duration>(\d+)<\/duration>/g)].reduce((sum, m) => sum + Number(m[1]), 0)));
  let at = 0;
  for (let i = 0; ; ++i) {
    const lengths = new Set(parts.map((p) => p[i]).filter((l) => l));
    if (lengths.size === 0) return Infinity;
    if (lengths.size > 1) return at;
    at += [...lengths][0] / 192;
  }
}

test('every tune loads in Verovio with the notes of its MIDI file', { skip: !verovio && 'Verovio was not installed (npm)' }, () => {
  assert.ok(tunes.length > 20);
  const xmlDir = join(scratch, 'xml');
  const midDir = join(scratch, 'mid');
  melodi(['score', '-d', xmlDir, ...tunes]);
  melodi(['midi', '-d', midDir, ...tunes]);
  const failures = [];
  for (const tune of tunes) {
    const stem = basename(tune, '.mld');
    const xmlFile = join(xmlDir, `${stem}.musicxml`);
    const midFile = join(midDir, `${stem}.mid`);
    if (!existsSync(midFile)) {
      if (existsSync(xmlFile)) failures.push(`${tune}: midi refused it, score did not`);
      continue;
    }
    if (!existsSync(xmlFile)) {
      failures.push(`${tune}: no score`);
      continue;
    }
    const xml = readFileSync(xmlFile, 'utf8');
    const score = engrave(xml);
    score.until = Math.min(score.until, agreedUntil(xml));
    score.notes = score.notes.filter((n) => n.on <= score.until);
    if (!score.loaded || /error/i.test(score.log)) {
      failures.push(`${tune}: Verovio: ${score.log}`);
      continue;
    }
    const events = recordEvents(readFileSync(tune, 'latin1'));
    if (score.events !== events) failures.push(`${tune}: ${score.events} notes and rests, the record ${events}`);
    const midi = midiNotes(readFileSync(midFile)).filter((n) => n.on <= score.until);
    for (const n of midi)
      if (!score.notes.some((s) => near(s.on, n.on) && s.key === n.key))
        failures.push(`${tune}: the MIDI file's ${n.key} at ${n.on} is not in the score`);
    // A note the MIDI file joins to the one before it sounds on, without a Note On of its own.
    for (const s of score.notes)
      if (!midi.some((n) => n.key === s.key && n.on <= s.on + 1e-6 && s.on < n.off - 1e-6))
        failures.push(`${tune}: the score's ${s.key} at ${s.on} does not sound in the MIDI file`);
  }
  if (process.env.MELODI_SCORE_REPORT) writeFileSync(process.env.MELODI_SCORE_REPORT, failures.join("\n"));
  assert.deepEqual(failures.slice(0, 20), []);
});
