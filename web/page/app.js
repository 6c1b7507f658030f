// web/page/app.js: the playground: the tune's text with its problems marked in place, the list
// of problems, the piano roll, the transport and the voices, all from melodi.wasm; the tune
// and the settings kept (web/page/store.js), tunes opened and saved without loss
// (web/page/files.js), playback by web/page/transport.js.
import { load } from './melodi.mjs';
import { kRate, tickSeconds, wavFile } from './audio.js';
import { examples } from './examples.js';
import { prepareGm } from './gm.js';
import { RollView } from './rollview.js';
import { scoreView } from './score.js';
import { Transport } from './transport.js';
import { Files, tuneOfFragment } from './files.js';
import { keepSettings, keepTune, keptSettings, keptTune } from './store.js';
import { moduleAddress } from './versions.mjs';

const kDefaultTune = examples[1][1];
const $ = (id) => document.getElementById(id);
const text = $('text');
const backdrop = $('backdrop');

// The module's address names its version (made by `melodi serve`): the browser keeps it until
// the module is built anew.
const melodi = await load(await (await fetch(moduleAddress)).arrayBuffer());

// The results of the text given last, copied out of the module's memory.
let state = { tracks: [], problems: [], notes: [], remarks: [], speaker: null, error: 0 };
let cursorNote = null; // the note the text cursor stands in
let playingNotes = []; // the note that sounds now in each track that sounds
const rollView = new RollView({
  scroll: $('roll-scroll'), keys: $('keys'), ruler: $('ruler'), overlay: $('overlay'),
  playhead: $('playhead'),
});
const score = scoreView($('score-view'), {
  xml: () => melodi.score(),
  pick: (track, index) => {
    const note = state.tracks[track]?.notes[index];
    if (!note) return;
    select(note.from, note.to);
    transport.seekTick(note.start); // the playhead to the note, playing on from it if it plays
  },
});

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
      key: n.key[i], start: n.start[i], ticks: n.ticks[i], measure: n.measure[i],
    });
  }
  return {
    notes,
    timeSigBot: track.timeSigBot,
    measureStart: track.measureStart.slice(),
    tempo: { tick: track.tempo.tick.slice(), us: track.tempo.us.slice() },
    problems: Array.from(track.problems.code, (code, i) => ({
      track: index, code, offset: track.problems.offset[i],
    })),
  };
}

function analyse(source) {
  const error = melodi.setText(source);
  if (error === -1) {
    state = { tracks: [], problems: [], notes: [], remarks: [], speaker: null, error };
    return;
  }
  const tracks = melodi.tracks().map((t, i) => copyTrack(t, i, source));
  const speaker = copyTrack(melodi.speakerTrack(), 0, source);
  const problems = tracks.flatMap((t) => t.problems).map((p) => ({
    ...p, message: melodi.infoText(p.code),
  }));
  problems.sort((a, b) => a.offset - b.offset);
  state = {
    tracks, problems, notes: tracks.flatMap((t) => t.notes), remarks: melodi.remarks(), speaker,
    error,
  };
}

// The marks of the backdrop: problems, the cursor's note and the playing notes, as ranges.
function marks() {
  const list = state.problems.map((p) => ({ from: p.offset, to: p.offset + 1, kind: 'problem' }));
  if (cursorNote) list.push({ from: cursorNote.from, to: cursorNote.to, kind: 'cursor' });
  for (const note of playingNotes) list.push({ from: note.from, to: note.to, kind: 'playing' });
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

// Each problem listed at its line and column, and each remark (what the MIDI file makes of the
// tracks, as `melodi check` notes it) among them, found in one walk of the text in the order of
// their offsets.
function listProblems() {
  const source = text.value;
  let line = 1;
  let lineStart = 0;
  const remarks = state.remarks.map((r) => ({ offset: r.offset, message: `note: ${r.text}` }));
  const entries = [...state.problems, ...remarks].sort((a, b) => a.offset - b.offset);
  const items = entries.map((p) => {
    for (let at = source.indexOf('\n', lineStart); at !== -1 && at < p.offset;
      at = source.indexOf('\n', lineStart)) {
      line++;
      lineStart = at + 1;
    }
    const column = p.offset - lineStart + 1;
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `${line}:${column} ${p.message}` + (p.code ? ` [${p.code}]` : '');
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
  const light = (note, name, scroll) => {
    const rect = note && document.querySelector(`#roll [data-note="${note.track}:${note.index}"]`);
    rect?.classList.add(name);
    if (scroll) rect?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  };
  light(cursorNote, 'lit', true);
  for (const note of playingNotes) light(note, 'playing', false);
  score.light(cursorNote, playingNotes);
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
  const first = state.tracks[0];
  rollView.update(roll.firstElementChild, first, first && tickSeconds(first));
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
  markRefused(melodi.refused(), false);
  drawTracks();
  score.changed(state.tracks, state.problems);
  document.body.dataset.editMs = (performance.now() - started).toFixed(2);
}

function status(message) {
  $('status').textContent = message;
}

const files = new Files(text, status);

// The tune is kept once typing pauses, and at once when the page goes away.
let saveTimer = 0;
function saveTune() {
  clearTimeout(saveTimer);
  saveTimer = 0;
  if (!keepTune(text.value)) status('The tune cannot be kept in this browser.');
}

function edited() {
  transport.stop();
  files.forgetLink();
  redraw();
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveTune, 300);
}

// The settings of the transport, kept across reloads with the tune.
const kSettings = ['voice', 'loop', 'tempo', 'transpose'];
let zoom = 1;
let muted = new Set(); // tracks left out of the GM voice
let solo = null; // the one track the GM voice plays, or null

function saveSettings() {
  const settings = Object.fromEntries(kSettings.map((id) => [id, $(id).value]));
  keepSettings({ ...settings, zoom });
}

function restoreSettings() {
  const settings = keptSettings();
  for (const id of kSettings) {
    const field = $(id);
    const value = settings[id];
    if (typeof value !== 'string') continue;
    if (field.tagName === 'SELECT' && ![...field.options].some((o) => o.value === value)) continue;
    field.value = value;
  }
  return typeof settings.zoom === 'number' ? settings.zoom : null;
}

// Playback adjustments: the tune's own transposition and tempo change. What plays is what
// the fields show: a value the module refuses for this tune is put back to the one that
// plays, and the field says why.
let adjusted = { transpose: 0, tempo: 0 };

const kWhy = {
  transpose: ['Refused: it takes a note out of the speaker’s range.',
    'Out of range: −96 to 96.'],
  tempo: ['Refused: it takes a tempo of the tune out of 32 to 255.', 'Out of range: −255 to 255.'],
};

function markField(id, why) {
  const field = $(id);
  field.setAttribute('aria-invalid', String(Boolean(why)));
  $(`${id}-why`).textContent = why ?? '';
}

function markRefused(refused, putBack) {
  for (const [id, bit] of [['transpose', 1], ['tempo', 2]]) {
    if (!(refused & bit)) continue;
    if (putBack) $(id).value = String(adjusted[id]);
    markField(id, putBack ? kWhy[id][0] : kWhy[id][0].replace('Refused', 'Left out for this tune'));
  }
  if (!(refused & 1) && !putBack) markField('transpose', null);
  if (!(refused & 2) && !putBack) markField('tempo', null);
}

function adjust(event) {
  const id = event.target.id;
  const value = Number($(id).value);
  const wanted = { ...adjusted, [id]: value };
  const whole = Number.isInteger(value);
  if (!whole || melodi.adjust(wanted.transpose, wanted.tempo) === -1) {
    $(id).value = String(adjusted[id]);
    markField(id, whole ? kWhy[id][1] : 'Refused: a whole number is needed.');
    return;
  }
  transport.stop();
  const refused = melodi.refused();
  const bit = id === 'transpose' ? 1 : 2;
  if (refused & bit) {
    melodi.adjust(adjusted.transpose, adjusted.tempo);
    $(id).value = String(adjusted[id]);
    markField(id, kWhy[id][0]);
  } else {
    adjusted = wanted;
    markField(id, null);
  }
  redraw();
  if (refused & bit) markField(id, kWhy[id][0]);
  saveSettings();
}

// The tracks the GM voice sounds, after mute and solo.
function soundingTracks() {
  return state.tracks.map((_, i) => i).filter((i) => (solo === null ? !muted.has(i) : i === solo));
}

const transport = new Transport(melodi, {
  state: () => state,
  choices: () => ({
    voice: $('voice').value, loop: $('loop').value, tracks: soundingTracks(),
    selection: [text.selectionStart, text.selectionEnd], key: [text.value, adjusted],
  }),
  status,
  light(notes) {
    playingNotes = notes;
    drawBackdrop();
    lightRoll();
  },
  playhead: (tick) => rollView.showPlayhead(tick),
  clock(seconds) {
    const minutes = Math.floor(seconds / 60);
    $('clock').textContent = `${minutes}:${(seconds - minutes * 60).toFixed(1).padStart(4, '0')}`;
  },
  label: (name) => { $('play').firstChild.textContent = `${name} `; },
});

function playFromCursor() {
  const note = cursorNote ?? noteAt(text.selectionStart);
  if (!note) return status('Put the cursor in a note to play from it.');
  transport.playTick(note.start);
}

// A click on the ruler moves the place of playback to its time; Alt+arrows by a measure.
function seek(event) {
  transport.seekTick(rollView.tickAt(event.clientX));
}

function seekMeasure(direction) {
  const starts = state.tracks[0]?.measureStart ?? [];
  const now = transport.tick;
  const next = direction > 0 ? starts.find((t) => t > now + 0.5)
    : starts.findLast((t) => t < now - 0.5);
  transport.seekTick(next ?? (direction > 0 ? now : 0));
}

function downloadMidi() {
  const image = state.error === 0 ? melodi.midi() : new Uint8Array();
  if (image.length === 0) return status(melodi.errorText(state.error) ?? 'No MIDI file.');
  files.download(image, 'mid', 'audio/midi');
}

function downloadWav() {
  const samples = transport.speakerSamples();
  if (samples) files.download(wavFile(samples), 'wav', 'audio/wav');
}

function openExample() {
  const menu = $('example');
  if (menu.value === '') return status('Choose an example first.');
  files.openExample(...examples[Number(menu.value)]);
}

// Mute and solo for each track of the GM voice.
function drawTracks() {
  const box = $('tracks');
  if (box.children.length === state.tracks.length * 2) return;
  const buttons = state.tracks.flatMap((_, i) => [
    toggle(`Mute ${i + 1}`, `Mute track ${i + 1}`, muted.has(i), () => {
      muted.has(i) ? muted.delete(i) : muted.add(i);
    }),
    toggle(`Solo ${i + 1}`, `Solo track ${i + 1}`, solo === i, () => {
      solo = solo === i ? null : i;
    }),
  ]);
  box.replaceChildren(...buttons);
  muted = new Set([...muted].filter((i) => i < state.tracks.length));
  if (solo !== null && solo >= state.tracks.length) solo = null;
}

function toggle(label, name, pressed, change) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  button.setAttribute('aria-pressed', String(pressed));
  button.title = `${name} (the GM voice)`;
  button.addEventListener('click', () => {
    change();
    for (const [i, b] of [...$('tracks').children].entries()) {
      const track = Math.floor(i / 2);
      b.setAttribute('aria-pressed', String(i % 2 ? solo === track : muted.has(track)));
    }
    if (transport.playing) transport.stop();
  });
  return button;
}

let fitting = false; // the zoom follows the roll's view (the user has chosen none)

function setZoom(factor) {
  fitting = false;
  zoom = rollView.zoom(factor);
  $('zoom-level').textContent = `${Math.round(zoom * 100)}%`;
  saveSettings();
}

function keys(event) {
  const control = event.ctrlKey || event.metaKey;
  const done = () => event.preventDefault();
  if (event.key === 'Enter' && control && event.shiftKey) done(), playFromCursor();
  else if (event.key === 'Enter' && control) done(), transport.play();
  else if (event.key === 'Escape') done(), transport.stop();
  else if (event.altKey && event.key === 'ArrowLeft') done(), seekMeasure(-1);
  else if (event.altKey && event.key === 'ArrowRight') done(), seekMeasure(1);
  else if (control && event.key.toLowerCase() === 's') done(), files.saveText();
  else if (control && event.key.toLowerCase() === 'o') done(), $('file').click();
  else if (event.altKey && (event.key === '=' || event.key === '+')) done(), setZoom(zoom * 1.25);
  else if (event.altKey && event.key === '-') done(), setZoom(zoom / 1.25);
}

function dropFile(event) {
  event.preventDefault();
  files.openFile(event.dataTransfer.files[0]);
}

function fillExamples() {
  const menu = $('example');
  examples.forEach(([name], i) => menu.append(new Option(name, String(i))));
  menu.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') event.preventDefault(), openExample();
  });
}

// The tune kept, and on it, undoable, the tune a link carries.
function startingTune() {
  text.value = keptTune() ?? kDefaultTune;
  const linked = tuneOfFragment(location.hash);
  if (linked !== null && linked !== text.value) {
    redraw();
    files.open(linked, 'Opened the tune of the link.');
    text.blur();
  }
}

const keptZoom = restoreSettings();
fillExamples();
text.addEventListener('input', edited);
text.addEventListener('scroll', () => { backdrop.scrollTop = text.scrollTop; });
for (const event of ['selectionchange', 'select', 'keyup', 'click'])
  text.addEventListener(event, findCursorNote);
document.addEventListener('keydown', keys);
$('roll').addEventListener('click', pickNote);
$('roll').addEventListener('pointerover', titleNote);
$('ruler').addEventListener('click', seek);
$('play').addEventListener('click', () => transport.play());
$('stop').addEventListener('click', () => transport.stop());
$('play-here').addEventListener('click', playFromCursor);
$('midi').addEventListener('click', downloadMidi);
$('wav').addEventListener('click', downloadWav);
$('save').addEventListener('click', () => files.saveText());
$('open').addEventListener('click', () => $('file').click());
$('file').addEventListener('change', () => files.openFile($('file').files[0]));
$('open-example').addEventListener('click', openExample);
$('link').addEventListener('click', () => files.copyLink());
$('zoom-in').addEventListener('click', () => setZoom(zoom * 1.25));
$('zoom-out').addEventListener('click', () => setZoom(zoom / 1.25));
$('field').addEventListener('dragover', (event) => event.preventDefault());
$('field').addEventListener('drop', dropFile);
for (const id of ['tempo', 'transpose']) $(id).addEventListener('change', adjust);
for (const id of ['voice', 'loop']) $(id).addEventListener('change', () => {
  if (transport.playing) transport.stop();
  saveSettings();
});
// The GM voice chosen (now or in the settings kept) gets its SoundFont loaded before Play.
const prepareVoice = () => $('voice').value === 'gm' && prepareGm(kRate);
$('voice').addEventListener('change', prepareVoice);
addEventListener('pagehide', () => saveTimer && saveTune());
adjusted = { transpose: Number($('transpose').value) | 0, tempo: Number($('tempo').value) | 0 };
if (melodi.adjust(adjusted.transpose, adjusted.tempo) === -1) {
  adjusted = { transpose: 0, tempo: 0 };
  $('transpose').value = $('tempo').value = '0';
}
startingTune();
redraw();
zoom = keptZoom === null ? rollView.fit() : rollView.zoom(keptZoom);
$('zoom-level').textContent = `${Math.round(zoom * 100)}%`;
// Until a zoom is chosen, the roll fits its view again when the view changes size (the score
// taking its place above it, a window resized).
fitting = keptZoom === null;
new ResizeObserver(() => {
  if (!fitting) return;
  zoom = rollView.fit();
  $('zoom-level').textContent = `${Math.round(zoom * 100)}%`;
}).observe($('roll-scroll'));
document.body.dataset.ready = String(performance.now().toFixed(1));
setTimeout(() => score.start(), 0);
setTimeout(prepareVoice, 500); // after the page's first paint and its first edits
