// bench/web_bench.mjs: the web module's size, its start-up time and the time of one edit of a
// tune of four tracks of 500 notes each: the text set, every track's problems and roll read
// into typed arrays, the MIDI image copied out. Prints each with the median of its runs.
//
//   node bench/web_bench.mjs [MODULE]    MODULE: melodi.wasm (default build/release/bin/web/)
import { readFileSync, statSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

import { load } from '../web/melodi.mjs';

const kStarts = 20;
const kEdits = 200;
const kGoalMs = 16;

const path = process.argv[2] ?? 'build/release/bin/web/melodi.wasm';

function median(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// 500 quarter notes in 4/4 on a rising and falling line, a bar line after every measure.
function track() {
  const notes = 'cdefgabagf';
  let text = 'T120 TS4/4 ';
  for (let n = 0; n < 500; n++) text += notes[n % 10] + (n % 4 === 3 ? ' ' : '');
  return text;
}

// Everything a page reads after an edit: each track's columns and the image.
function readAll(melodi) {
  let notes = 0;
  for (const t of melodi.tracks()) notes += t.notes.key.length + t.problems.code.length;
  return notes + melodi.midi().length;
}

const bytes = readFileSync(path);
const starts = [];
let melodi;
for (let i = 0; i < kStarts; i++) {
  const begin = performance.now();
  melodi = await load(bytes);
  starts.push(performance.now() - begin);
}

// Each edit changes the first track's tempo, so that no two texts in a row are the same.
const tune = [track(), track(), track(), track()].join('|');
const edits = [];
let read = 0;
for (let i = 0; i < kEdits; i++) {
  const text = tune.replace('T120', `T${100 + (i % 50)}`);
  const begin = performance.now();
  const error = melodi.setText(text);
  read += readAll(melodi);
  edits.push(performance.now() - begin);
  if (error !== 0) throw new Error(`the tune gave Error ${error}`);
}

const edit = median(edits);
console.log(`module size        ${statSync(path).size} bytes`);
console.log(`compile and start  ${starts[0].toFixed(2)} ms first, ${median(starts).toFixed(2)} ms median of ${kStarts}`);
console.log(`edit of 4 x 500    ${edit.toFixed(2)} ms (median of ${kEdits}; goal ${kGoalMs} ms)`);
console.log(`  tracks ${melodi.tracks().length}, image ${melodi.midi().length} bytes, read ${read}`);
