// web/page/app.js: the playground: the tune's text with its problems marked in place, the list
// of problems, the piano roll, and the speaker's voice, all from melodi.wasm.
import { load } from './melodi.mjs';
import { audioBuffer, kRate, tickSeconds, wavFile } from './audio.js';
import { examples } from './examples.js';
import { renderGm } from './gm.js';

const kStoreKey = 'melodi.tune';
const kDefaultTune = examples[1][1];
const $ = (id) => document.getElementById(id);
const text = $('text');
const backdrop = $('backdrop');

const melodi = await load(await (await fetch('melodi.wasm')).arrayBuffer());

// The results of the text given last, copied out of the module's memory.
let state = { tracks: [], problems: [], notes: [], speaker: null, error: 0 };
let cursorNote = null; // the note the text cursor stands in
let playingNote = null;
let playback = null; // { context, source, startedAt, offset, loop: [from, to] | null }

// Where a note's characters end: its letter and suffixes, up to the next note of its track.
function noteEnd(source, at, limit) {
  let end = at + 1;
  while (end < limit && /[#*n+\-0-9.'htc]/.test(source[end])) end++;
  return end;
}

function copyTrack(track, index, source) {
  const n = track.notes;
  const notes = [];
  for (let i = 0; i < n.offset.length; i++) {
    const limit = i + 1 < n.offset.length ? n.offset[i + 1] : track.end;
    notes.push({
      track: index, index: i, from: n.offset[i], to: noteEnd(source, n.offset[i], limit),
      key: n.key[i], start: n.start[i], ticks: n.ticks[i],
    });
  }
  return {
    notes,
    tempo: { tick: track.tempo.tick.slice(), us: track.tempo.us.slice() },
    problems: Array.from(track.problems.code, (code, i) => ({
      track: index, code, offset: track.problems.offset[i],
    })),
  };
}

function analyse(source) {
  const error = melodi.setText(source);
  if (error === -1) {
    state = { tracks: [], problems: [], notes: [], speaker: null, error };
    return;
  }
  const tracks = melodi.tracks().map((t, i) => copyTrack(t, i, source));
  const speaker = copyTrack(melodi.speakerTrack(), 0, source);
  const problems = tracks.flatMap((t) => t.problems).map((p) => ({
    ...p, message: melodi.infoText(p.code),
  }));
  problems.sort((a, b) => a.offset - b.offset);
  state = { tracks, problems, notes: tracks.flatMap((t) => t.notes), speaker, error };
}


// The marks of the backdrop: problems, the cursor's note and the playing note, as ranges.
function marks() {
  const list = state.problems.map((p) => ({ from: p.offset, to: p.offset + 1, kind: 'problem' }));
  if (cursorNote) list.push({ from: cursorNote.from, to: cursorNote.to, kind: 'cursor' });
  if (playingNote) list.push({ from: playingNote.from, to: playingNote.to, kind: 'playing' });
  return list;
}

// The backdrop holds the same text as the editor, transparent, with the marks as spans; a
// problem at a line's end or the text's end marks a space put there.
function drawBackdrop() {
  const source = text.value;
  const bounds = new Set([0, source.length]);
  const list = marks();
  for (const m of list) {
    bounds.add(Math.min(m.from, source.length));
    bounds.add(Math.min(m.to, source.length));
  }
  const cuts = [...bounds].sort((a, b) => a - b);
  const parts = document.createDocumentFragment();
  for (let i = 0; i + 1 < cuts.length; i++) {
    const [from, to] = [cuts[i], cuts[i + 1]];
    const kinds = list.filter((m) => m.from < to && m.to > from).map((m) => m.kind);
    append(parts, source.slice(from, to), kinds);
  }
  for (const m of list.filter((m) => m.from >= source.length)) append(parts, ' ', [m.kind]);
  parts.append('\n');
  backdrop.replaceChildren(parts);
  backdrop.scrollTop = text.scrollTop;
}

function append(parts, piece, kinds) {
  if (kinds.length === 0) return parts.append(piece);
  const span = document.createElement('span');
  span.className = [...new Set(kinds)].join(' ');
  const newline = piece === '\n';
  span.textContent = newline ? ' \n' : piece;
  parts.append(span);
}

// Each problem listed at its line and column, found in one walk of the text, as the problems
// come in the order of their offsets.
function listProblems() {
  const source = text.value;
  let line = 1;
  let lineStart = 0;
  const items = state.problems.map((p) => {
    for (let at = source.indexOf('\n', lineStart); at !== -1 && at < p.offset;
      at = source.indexOf('\n', lineStart)) {
      line++;
      lineStart = at + 1;
    }
    const column = p.offset - lineStart + 1;
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `${line}:${column} ${p.message} [${p.code}]`;
    button.addEventListener('click', () => select(p.offset, p.offset + 1));
    item.append(button);
    return item;
  });
  if (state.error !== 0) {
    const item = document.createElement('li');
    item.textContent = state.error === -1 ? 'The tune is longer than 65,535 bytes.'
      : melodi.errorText(state.error) ?? `Error ${state.error}`;
    items.push(item);
  }
  $('problems').replaceChildren(...items);
  $('problem-count').textContent = state.problems.length ? `(${state.problems.length})` : '';
}

function select(from, to) {
  text.focus();
  text.setSelectionRange(from, Math.min(to, text.value.length));
  findCursorNote();
}

function noteAt(offset) {
  return state.notes.find((n) => offset >= n.from && offset < n.to) ?? null;
}

// The note of a rect of the roll (data-note="TRACK:INDEX"); undefined for none.
function noteOfRect(rect) {
  if (!rect) return undefined;
  const [track, index] = rect.dataset.note.split(':').map(Number);
  return state.tracks[track]?.notes[index];
}

function findCursorNote() {
  const note = noteAt(text.selectionStart);
  if (note === cursorNote) return;
  cursorNote = note;
  drawBackdrop();
  lightRoll();
}

function lightRoll() {
  for (const el of document.querySelectorAll('#roll .lit, #roll .playing'))
    el.classList.remove('lit', 'playing');
  const light = (note, name) => {
    const rect = note && document.querySelector(`#roll [data-note="${note.track}:${note.index}"]`);
    rect?.classList.add(name);
    rect?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  };
  light(cursorNote, 'lit');
  light(playingNote, 'playing');
}

// The roll as the module draws it in pieces: its svg start tag, then a group for each piece up
// to its end tag. An edit puts in only the pieces whose markup changed, parsed by the page's own
// HTML parser, so that the notes of the tracks left as they were stay the same elements; a
// changed start tag gives its attributes to the svg kept. A note's text is its tooltip, made
// when the pointer meets it rather than for every note at every edit.
let drawnParts = [];

function drawRoll() {
  const roll = $('roll');
  const parts = state.error === -1 ? [] : melodi.rollParts();
  const groups = parts.slice(1, -1);
  if (parts.length === 0) roll.replaceChildren();
  else if (parts.length !== drawnParts.length)
    roll.innerHTML = parts[0] + groups.map((part) => `<g>${part}</g>`).join('') + parts.at(-1);
  else {
    const svg = roll.firstElementChild;
    if (parts[0] !== drawnParts[0]) copyAttributes(parts[0], svg);
    groups.forEach((part, i) => {
      if (part !== drawnParts[i + 1]) svg.children[i].innerHTML = part;
    });
  }
  drawnParts = parts;
}

function copyAttributes(startTag, svg) {
  const template = document.createElement('template');
  template.innerHTML = `${startTag}</svg>`;
  for (const a of template.content.firstElementChild.attributes)
    svg.setAttributeNS(a.namespaceURI, a.name, a.value);
}

function titleNote(event) {
  const rect = event.target.closest('[data-note]');
  const note = noteOfRect(rect);
  if (!note) return;
  const title = rect.querySelector('title') ??
    rect.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'title'));
  title.textContent = `track ${note.track + 1}: ${text.value.slice(note.from, note.to)}`;
}

function pickNote(event) {
  const note = noteOfRect(event.target.closest('[data-note]'));
  if (note) select(note.from, note.to);
}

function redraw() {
  const started = performance.now();
  analyse(text.value);
  cursorNote = noteAt(text.selectionStart);
  drawRoll();
  listProblems();
  drawBackdrop();
  lightRoll();
  document.body.dataset.editMs = (performance.now() - started).toFixed(2);
}

function status(message) {
  $('status').textContent = message;
}

let saveTimer = 0;
function edited() {
  stop();
  redraw();
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    try {
      localStorage.setItem(kStoreKey, text.value);
    } catch {
      status('The tune cannot be kept in this browser.');
    }
  }, 300);
}

// Playback adjustments: the tune's own transposition and tempo change.
function adjust() {
  const semitones = Number($('transpose').value) | 0;
  const tempo = Number($('tempo').value) | 0;
  if (melodi.adjust(semitones, tempo) === -1) return status('That adjustment is out of range.');
  stop();
  redraw();
  const refused = melodi.refused();
  const said = [];
  if (refused & 1) said.push('the transposition takes a note out of the speaker’s range');
  if (refused & 2) said.push('the tempo change takes a tempo out of 32 to 255');
  status(said.length ? `Left out: ${said.join('; ')}.` : '');
}

function speakerSamples() {
  if (state.error === -1) return null;
  const samples = melodi.speaker(kRate);
  if (typeof samples === 'number') {
    status(melodi.errorText(samples) ?? `The speaker refused (${samples}).`);
    return null;
  }
  return samples;
}

// What the voice chosen plays: the speaker, which plays the first track as Play decodes it, or
// the GM voice, which plays the MIDI image (timed by its first track).
async function voiceSound() {
  if ($('voice').value === 'speaker') {
    const samples = speakerSamples();
    return samples && { samples, track: state.speaker };
  }
  if (state.error !== 0) {
    status(melodi.errorText(state.error) ?? 'No MIDI file to play.');
    return null;
  }
  status('Preparing the GM voice…');
  try {
    return { samples: await renderGm(melodi.midi(), kRate), track: state.tracks[0] };
  } catch (error) {
    status(`The GM voice cannot play: ${error.message}.`);
    return null;
  }
}

// The loop's bounds in seconds: the whole tune, or the notes of the first track in the selection.
function loopBounds(track, seconds, duration) {
  const mode = $('loop').value;
  if (mode === 'off') return null;
  if (mode === 'tune') return [0, duration];
  const [from, to] = [text.selectionStart, text.selectionEnd];
  const notes = track.notes.filter((n) => n.to > from && n.from < Math.max(to, from + 1));
  if (notes.length === 0) return [0, duration];
  const last = notes[notes.length - 1];
  return [seconds(notes[0].start), seconds(last.start + last.ticks)];
}

let playRequest = 0; // the last play asked for: a GM render outrun by an edit or another play is dropped

async function play() {
  stop();
  const request = ++playRequest;
  $('play').disabled = true;
  const sound = await voiceSound();
  $('play').disabled = false;
  if (!sound || request !== playRequest) return;
  const { samples, track } = sound;
  const context = new AudioContext();
  const source = context.createBufferSource();
  source.buffer = audioBuffer(context, samples);
  source.connect(context.destination);
  const seconds = tickSeconds(track);
  const loop = loopBounds(track, seconds, source.buffer.duration);
  if (loop) {
    source.loop = true;
    [source.loopStart, source.loopEnd] = loop;
  }
  const offset = loop ? loop[0] : 0;
  source.start(0, offset);
  source.addEventListener('ended', () => playback?.source === source && stop());
  playback = { context, source, startedAt: context.currentTime, offset, loop, seconds, track };
  $('play').disabled = true;
  $('stop').disabled = false;
  status($('voice').value === 'speaker' ? 'Playing on the speaker.' : 'Playing the GM voice.');
  requestAnimationFrame(follow);
}

// The note that sounds now, lit in the text and the roll.
function follow() {
  if (!playback) return;
  const { context, startedAt, offset, loop, seconds, track } = playback;
  let at = context.currentTime - startedAt + offset;
  if (loop && at >= loop[1]) at = loop[0] + ((at - loop[0]) % (loop[1] - loop[0]));
  const note = track.notes.find(
    (n) => n.key >= 0 && at >= seconds(n.start) && at < seconds(n.start + n.ticks)) ?? null;
  const shown = note && state.notes.find((n) => n.track === 0 && n.index === note.index);
  if ((shown ?? null) !== playingNote) {
    playingNote = shown ?? null;
    drawBackdrop();
    lightRoll();
  }
  requestAnimationFrame(follow);
}

function stop() {
  playRequest++;
  if (!playback) return;
  const { context, source } = playback;
  playback = null;
  source.stop();
  context.close();
  playingNote = null;
  drawBackdrop();
  lightRoll();
  $('play').disabled = false;
  $('stop').disabled = true;
  status('');
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function downloadMidi() {
  const image = state.error === 0 ? melodi.midi() : new Uint8Array();
  if (image.length === 0) return status(melodi.errorText(state.error) ?? 'No MIDI file.');
  download(image, 'tune.mid', 'audio/midi');
}

function downloadWav() {
  const samples = speakerSamples();
  if (samples) download(wavFile(samples), 'tune.wav', 'audio/wav');
}

function fillExamples() {
  const menu = $('example');
  examples.forEach(([name], i) => menu.append(new Option(name, String(i))));
  menu.addEventListener('change', () => {
    if (menu.value === '') return;
    text.value = examples[Number(menu.value)][1];
    menu.value = '';
    edited();
    text.focus();
  });
}

function keys(event) {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    play();
  } else if (event.key === 'Escape') {
    event.preventDefault();
    stop();
  }
}

function keptTune() {
  try {
    return localStorage.getItem(kStoreKey);
  } catch {
    return null;
  }
}

text.value = keptTune() ?? kDefaultTune;
fillExamples();
text.addEventListener('input', edited);
text.addEventListener('scroll', () => { backdrop.scrollTop = text.scrollTop; });
for (const event of ['selectionchange', 'select', 'keyup', 'click'])
  text.addEventListener(event, findCursorNote);
document.addEventListener('keydown', keys);
$('roll').addEventListener('click', pickNote);
$('roll').addEventListener('pointerover', titleNote);
$('play').addEventListener('click', play);
$('stop').addEventListener('click', stop);
$('midi').addEventListener('click', downloadMidi);
$('wav').addEventListener('click', downloadWav);
$('tempo').addEventListener('change', adjust);
$('transpose').addEventListener('change', adjust);
redraw();
document.body.dataset.ready = String(performance.now().toFixed(1));
