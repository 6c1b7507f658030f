// The playground page in chromium, served by `melodi serve --port 0`: problems marked where
// they are and listed as `melodi check` shows them, the roll's notes those of `melodi midi`'s
// file, the downloads equal to the native files, the speaker's pitch, the keyboard, and no
// request leaving 127.0.0.1. Screenshots go to MELODI_SHOT_DIR.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, statSync, utimesSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { melodi, nativeMidi, nativeSpeaker, readMidi, tuneFile, wavSamples } from './native.mjs';

const { chromium } = createRequire(join(process.env.MELODI_PLAYWRIGHT, '/'))('playwright-core');
const shots = process.env.MELODI_SHOT_DIR;

let server;
let browser;
let page;
let origin;
const requests = [];
const consoleErrors = [];

function startServer() {
  server = spawn(process.env.MELODI_BIN, ['serve', '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.stdout.once('data', (data) => resolve(data.toString().trim()));
    server.once('exit', (code) => reject(new Error(`melodi serve exited with ${code}`)));
  });
}

before(async () => {
  origin = await startServer();
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-default-apps'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  context.on('request', (request) => requests.push(request.url()));
  page = await context.newPage();
  page.on('console', (message) => message.type() === 'error' && consoleErrors.push(message.text()));
  page.on('pageerror', (error) => consoleErrors.push(error.message));
  await page.goto(origin);
  await page.waitForSelector('body[data-ready]');
  console.log(`# page ready ${await page.evaluate(() => document.body.dataset.ready)} ms`);
});

after(async () => {
  await browser?.close();
  server?.kill('SIGTERM');
});

// Puts text in the editor as pasting would (an input event), and waits for the page to take it.
async function setText(text) {
  await page.fill('#text', text);
  await page.waitForFunction((t) => document.getElementById('backdrop').textContent.startsWith(t),
    text);
}

const listed = () => page.$$eval('#problems button', (items) => items.map((i) => i.textContent));

// The problem marks of the backdrop: where each stands in the text, and what it covers.
const marked = () => page.$$eval('#backdrop .problem', (spans) => spans.map((span) => {
  let at = 0;
  for (let n = span.previousSibling; n; n = n.previousSibling) at += n.textContent.length;
  return { at, text: span.textContent };
}));

// The warnings of `melodi check` as the page lists them: "LINE:COL [CODE]".
function nativeProblems(text) {
  const run = spawnSync(process.env.MELODI_BIN, ['check', '--text', text]);
  return [...run.stderr.toString().matchAll(/^<text>:(\d+):(\d+): warning: .*\[(\d+)\]$/gm)]
    .map((m) => `${m[1]}:${m[2]} [${m[3]}]`);
}

async function download(button) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return readFileSync(await file.path());
}

// The frequency of a square wave from its rising zero crossings, placed between samples.
function frequency(samples, rate) {
  const rises = [];
  for (let i = 1; i < samples.length; i++) {
    if (samples[i - 1] < 0 && samples[i] >= 0)
      rises.push(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]));
  }
  return ((rises.length - 1) * rate) / (rises[rises.length - 1] - rises[0]);
}

const cents = (f, expected) => 1200 * Math.log2(f / expected);

test('a typed mistake is marked at its place, listed, and cleared by its fix', async () => {
  await setText('TS4/4 O3 L4 cdef gabO4c c1');
  assert.deepEqual(await listed(), []);
  await page.click('#text');
  await page.evaluate(() => document.getElementById('text').setSelectionRange(14, 14));
  await page.keyboard.type('x');
  await page.waitForSelector('#problems button');
  assert.deepEqual(await marked(), [{ at: 14, text: 'x' }]);
  assert.deepEqual(await listed(), ['1:15 Invalid character [509]']);
  const edit = await page.evaluate(() => document.body.dataset.editMs);
  console.log(`# an edit redraws in ${edit} ms`);
  await page.keyboard.press('Backspace');
  await page.waitForFunction(() => document.querySelectorAll('#problems li').length === 0);
  assert.deepEqual(await marked(), []);
});

test('the problems listed are those melodi check shows, each marked in the text', async () => {
  const tunes = [
    'TS4/4 O3 L4 cdef gab <short> c1',
    'TS3/4 c d e |\nTS3/4 O2 c2. d2 e8 | Mx g',
    'L5 c TS2/4 O9 cd cde\nc',
  ];
  for (const tune of tunes) {
    await setText(tune);
    const expected = nativeProblems(tune);
    assert.ok(expected.length > 0, tune);
    const got = (await listed()).map((item) => item.replace(/ .* \[/, ' ['));
    assert.deepEqual(got, expected, tune);
    assert.equal((await marked()).length, expected.length, tune);
  }
});

test('a tune too long for the control is said to be, with no roll and no file', async () => {
  await page.fill('#text', 'TS4/4 c d <' + 'x'.repeat(70000) + '>');
  await page.waitForSelector('#problems li:has-text("longer than 65,535 bytes")');
  assert.equal(await page.$$eval('#roll rect', (all) => all.length), 0);
  await page.click('#midi');
  assert.match(await page.textContent('#status'), /No MIDI file/);
});

test('a listed problem, clicked, puts the cursor at its place', async () => {
  await setText('TS4/4 cdef\ng&ab');
  await page.click('#problems button');
  const selection = await page.evaluate(() => {
    const t = document.getElementById('text');
    return [document.activeElement === t, t.selectionStart, t.selectionEnd];
  });
  assert.deepEqual(selection, [true, 12, 13]);
});

test("the roll has one rect per note, where melodi midi's file sounds it", async () => {
  const tune = 'TS4/4 T100 O3 L8 cdefgabO4c O3 L4 c.e8gP |\nTS4/4 O2 L2 cg MS c4e4g4P4';
  await setText(tune);
  const rects = await page.$$eval('#roll rect.note', (all) => all.map((r) => ({
    track: Number(r.dataset.note.split(':')[0]), x: Number(r.getAttribute('x')),
    y: Number(r.getAttribute('y')),
  })));
  const { bytes } = nativeMidi(tuneFile(Buffer.from(tune)));
  // Each note sounds on a channel below 10, and again on one above it for other players.
  const noteOns = readMidi(bytes).map((events) => events.filter((e) =>
    (e.bytes[0] & 0xf0) === 0x90 && (e.bytes[0] & 0x0f) < 10 && e.bytes[2] > 0));
  const tracks = noteOns.filter((events) => events.length > 0);
  assert.equal(tracks.length, 2);
  for (const [index, events] of tracks.entries()) {
    const mine = rects.filter((r) => r.track === index);
    assert.equal(mine.length, events.length);
    const origin = Math.min(...rects.map((r) => r.x)); // the first note starts at tick 0
    assert.deepEqual(mine.map((r) => r.x - origin), events.map((e) => e.tick));
    const rows = mine.map((r) => r.y);
    const keys = events.map((e) => e.bytes[1]);
    for (let i = 1; i < keys.length; i++) // a higher key is drawn higher
      assert.equal(Math.sign(rows[0] - rows[i]), Math.sign(keys[i] - keys[0]));
  }
});

test('a note clicked selects its text; the cursor in a note lights it', async () => {
  await setText('TS4/4 O3 L4 c#d.e f1');
  await page.click('#roll [data-note="0:1"]');
  const selected = await page.evaluate(() => {
    const t = document.getElementById('text');
    return t.value.slice(t.selectionStart, t.selectionEnd);
  });
  assert.equal(selected, 'd.');
  await page.evaluate(() => document.getElementById('text').setSelectionRange(12, 12));
  await page.waitForSelector('#roll [data-note="0:0"].lit');
  assert.equal(await page.$$eval('#roll .lit', (all) => all.length), 1);
  assert.equal(await page.textContent('#backdrop .cursor'), 'c#');
});

// The roll the page shows and the one `melodi roll` writes for its text, each as a list of its
// elements, "name attribute=value ...": the groups the page keeps the pieces in, the tooltips
// and the lit and playing classes left out.
async function rollAndFile() {
  const file = melodi(['roll', '--text', await page.inputValue('#text'), '-o', '-']);
  return page.evaluate((svg) => {
    const listed = (root) => [root, ...root.querySelectorAll('*')]
      .filter((e) => e.localName !== 'g' && e.localName !== 'title')
      .map((e) => [e.localName, ...Array.from(e.attributes, (a) =>
        `${a.name}=${a.name === 'class' ? a.value.replace(/ (lit|playing)\b/g, '') : a.value}`)]
        .join(' '));
    const parsed = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
    return [listed(document.querySelector('#roll svg')), listed(parsed)];
  }, file.stdout.toString());
}

test('after each edit the roll is the one melodi roll draws; tracks left as they were keep their notes', async () => {
  const tracks = ['TS4/4 O3 L8 cdefgabO4c', 'TS4/4 O2 L4 cegO3c', 'TS4/4 O3 L2 eg'];
  const edits = [ // the tracks, and those whose notes stay the same elements
    [[tracks[0], 'TS4/4 O2 L4 cefO3c', tracks[2]], [0, 2]], // a note of one track
    [[tracks[0], 'TS4/4 O2 L4 cefO3cd', tracks[2]], [0, 2]], // a note more: the roll wider
    [[tracks[0] + ' x', 'TS4/4 O2 L4 cefO3cd', tracks[2]], [1, 2]], // a problem marked
    [[tracks[0] + ' x', 'TS4/4 O2 L4 cefO3cd', 'TS4/4 O5 L2 eg'], [0, 1]], // a higher row
    [[tracks[0], tracks[1]], []], // a track fewer
    [tracks, []],
  ];
  await setText(tracks.join(' |\n'));
  for (const [text, kept] of edits) {
    await page.$$eval('#roll rect.note', (all) => { window.shownBefore = new Set(all); });
    await setText(text.join(' |\n'));
    const [shown, file] = await rollAndFile();
    assert.deepEqual(shown, file, text.join(' | '));
    const stayed = await page.$$eval('#roll rect.note', (all) =>
      all.map((r) => [Number(r.dataset.note.split(':')[0]), window.shownBefore.has(r)]));
    for (const track of kept)
      assert.ok(stayed.every(([t, same]) => t !== track || same), `track ${track + 1} kept`);
  }
});

test("a note's tooltip is its text, also after an edit that leaves its rect as it was", async () => {
  const tooltip = async (note) => {
    await page.hover('#roll [data-note="0:2"]');
    await page.hover(`#roll [data-note="${note}"]`);
    return page.textContent(`#roll [data-note="${note}"] title`);
  };
  await setText('TS4/4 O3 L4 c d e');
  assert.equal(await tooltip('0:0'), 'track 1: c');
  await setText('TS4/4 O3 L4 c4 d e');
  assert.equal(await tooltip('0:0'), 'track 1: c4');
});

test('the .mid downloaded is the file melodi midi writes', async () => {
  const tune = 'TS3/4 T144 O3 L4 egg faa egg d2. |\nTS3/4 O2 L4 c2. f2. c2. g2.';
  await setText(tune);
  const expected = spawnSync(process.env.MELODI_BIN, ['midi', '-q', '--text', tune, '-o', '-']);
  assert.equal(expected.status, 0);
  assert.deepEqual(await download('#midi'), expected.stdout);
});

test('the .wav downloaded holds the samples melodi render writes for the speaker', async () => {
  const tune = 'TS4/4 T150 O3 L8 cdefgab MS c+4 P4 ML e2';
  await setText(tune);
  const wav = await download('#wav');
  const mine = new Int16Array(wav.buffer.slice(wav.byteOffset + 44, wav.byteOffset + wav.length));
  assert.equal(wav.toString('latin1', 36, 40), 'data');
  assert.deepEqual(mine, nativeSpeaker(tuneFile(Buffer.from(tune))));
});

test('the speaker sounds the note within a cent, in the page and transposed', async () => {
  const measured = await page.evaluate(async () => {
    const { load } = await import('/melodi.mjs');
    const { audioBuffer, kRate } = await import('/audio.js');
    const m = await load(await (await fetch('/melodi.wasm')).arrayBuffer());
    m.setText('T120 O3 L1 a');
    const samples = m.speaker(kRate);
    const context = new OfflineAudioContext(1, samples.length, kRate);
    const source = context.createBufferSource();
    source.buffer = audioBuffer(context, samples);
    source.connect(context.destination);
    source.start();
    return Array.from((await context.startRendering()).getChannelData(0));
  });
  assert.ok(Math.abs(cents(frequency(measured, 48000), 440)) < 1);
  await setText('T120 O3 L1 a');
  await page.fill('#transpose', '-5');
  await page.dispatchEvent('#transpose', 'change');
  const wav = await download('#wav');
  const samples = new Int16Array(wav.buffer.slice(wav.byteOffset + 44, wav.byteOffset + wav.length));
  assert.ok(Math.abs(cents(frequency(samples, 48000), 440 * 2 ** (-5 / 12))) < 1);
  await page.fill('#transpose', '0');
  await page.dispatchEvent('#transpose', 'change');
});

test('Ctrl+Enter plays on the speaker, lighting the note that sounds; Escape stops', async () => {
  await setText('TS4/4 T200 O3 L4 cdef gabO4c');
  await page.focus('#text');
  await page.keyboard.press('Control+Enter');
  await page.waitForSelector('#roll rect.playing');
  await page.waitForSelector('#backdrop .playing');
  assert.equal(await page.isDisabled('#stop'), false);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#play:not([disabled])');
  assert.equal(await page.$$eval('#roll .playing', (all) => all.length), 0);
});

// The level in dB of each 20 ms of a channel.
function envelope(channel) {
  const window = 960;
  const levels = [];
  for (let at = 0; at + window <= channel.length; at += window) {
    let sum = 0;
    for (let i = at; i < at + window; i++) sum += channel[i] * channel[i];
    levels.push(Math.sqrt(sum / window));
  }
  return levels;
}

function correlation(a, b) {
  const n = Math.min(a.length, b.length);
  const mean = (x) => x.slice(0, n).reduce((s, v) => s + v, 0) / n;
  const [ma, mb] = [mean(a), mean(b)];
  let [ab, aa, bb] = [0, 0, 0];
  for (let i = 0; i < n; i++) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) ** 2;
    bb += (b[i] - mb) ** 2;
  }
  return ab / Math.sqrt(aa * bb);
}

const decibels = (levels) => 10 * Math.log10(levels.reduce((s, v) => s + v * v, 0) / levels.length);

test('the GM voice sounds as melodi render --device sequencer does with the SoundFont served', async () => {
  const tune = 'TS4/4 T120 O3 L4 cdef gab MS O4 c8d8 | TS4/4 O2 L2 cg L1 c';
  const [left] = await page.evaluate(async (text) => {
    const { load } = await import('/melodi.mjs');
    const { renderGm } = await import('/gm.js');
    const m = await load(await (await fetch('/melodi.wasm')).arrayBuffer());
    m.setText(text);
    return (await renderGm(m.midi(), 48000)).map((channel) => Array.from(channel));
  }, tune);
  const file = join(process.env.MELODI_SHOT_DIR, 'sequencer.wav');
  // The page plays the SoundFont the server gives it: TimGM6mb where it is installed.
  const small = '/usr/share/sounds/sf2/TimGM6mb.sf2';
  const soundfont = existsSync(small) ? ['--soundfont', small] : [];
  const run = melodi(['render', '--device', 'sequencer', ...soundfont, '--text', tune, '-o', file]);
  assert.equal(run.status, 0, run.stderr);
  const interleaved = wavSamples(readFileSync(file));
  const native = Array.from({ length: interleaved.length / 2 }, (_, i) => interleaved[2 * i] / 32768);
  const [mine, theirs] = [envelope(left), envelope(native)];
  assert.ok(Math.abs(mine.length - theirs.length) <= 25, `${mine.length} and ${theirs.length}`);
  assert.ok(correlation(mine, theirs) > 0.99, `envelope correlation ${correlation(mine, theirs)}`);
  const n = Math.min(mine.length, theirs.length);
  const level = decibels(mine.slice(0, n)) - decibels(theirs.slice(0, n));
  assert.ok(Math.abs(level) < 0.5, `level ${level} dB`);
  console.log(`# GM voice: ${mine.length} and ${theirs.length} windows, envelope correlation ` +
    `${correlation(mine, theirs).toFixed(5)}, level ${level.toFixed(3)} dB`);
});

test('the GM voice plays from the transport, lighting the notes', async () => {
  await setText('TS4/4 T200 O3 L4 cdef gabO4c');
  await page.selectOption('#voice', 'gm');
  await page.focus('#text');
  await page.keyboard.press('Control+Enter');
  await page.waitForSelector('#roll rect.playing');
  assert.match(await page.textContent('#status'), /GM voice/);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#play:not([disabled])');
  await page.selectOption('#voice', 'speaker');
});

test('a loop of the selection starts at its first note', async () => {
  await setText('TS4/4 T200 O3 L4 cdef gabO4c');
  await page.selectOption('#loop', 'selection');
  await page.evaluate(() => document.getElementById('text').setSelectionRange(22, 25)); // gab
  await page.focus('#text');
  await page.keyboard.press('Control+Enter');
  const first = await page.waitForSelector('#roll rect.playing');
  assert.equal(await first.getAttribute('data-note'), '0:4');
  await page.keyboard.press('Escape');
  await page.selectOption('#loop', 'off');
});

test('the tempo change of the transport is the tune written with it', async () => {
  await setText('T120 TS4/4 O3 L4 cdef gab P');
  await page.fill('#tempo', '60');
  await page.dispatchEvent('#tempo', 'change');
  const expected = spawnSync(process.env.MELODI_BIN, ['midi', '-q', '--text', 'T180 TS4/4 O3 L4 cdef gab P', '-o', '-']);
  assert.deepEqual(await download('#midi'), expected.stdout);
  await page.fill('#tempo', '0');
  await page.dispatchEvent('#tempo', 'change');
});

test('the tune is kept across a reload', async () => {
  await setText('TS2/4 O3 L8 ccgg aag4');
  await page.waitForFunction(() => localStorage.getItem('melodi.tune') === 'TS2/4 O3 L8 ccgg aag4');
  await page.reload();
  await page.waitForSelector('body[data-ready]');
  assert.equal(await page.inputValue('#text'), 'TS2/4 O3 L8 ccgg aag4');
});

// What the page's last load took of the module: its address, the bytes that came over the
// network for it (0 when it came from the browser's cache) and its size.
function moduleLoads() {
  return page.evaluate(() => performance.getEntriesByType('resource')
    .filter((entry) => new URL(entry.name).pathname === '/melodi.wasm')
    .map((entry) => ({ address: entry.name, sent: entry.transferSize, size: entry.decodedBodySize })));
}

async function reload() {
  await page.reload();
  await page.waitForSelector('body[data-ready]');
}

test('a reload asks nothing for the module; a module written anew is fetched at a new address', async () => {
  await reload();
  const [kept] = await moduleLoads();
  assert.match(kept.address, /\/melodi\.wasm\?v=[0-9a-f-]+$/);
  assert.equal(kept.sent, 0, 'the module came from the cache');
  assert.ok(kept.size > 0);
  const module = join(dirname(process.env.MELODI_BIN), 'web', 'melodi.wasm');
  const { atime, mtime } = statSync(module);
  utimesSync(module, atime, new Date(mtime.getTime() + 1000));
  try {
    await reload();
    const [fetched] = await moduleLoads();
    assert.notEqual(fetched.address, kept.address);
    assert.ok(fetched.sent > fetched.size, 'the module came over the network');
  } finally {
    utimesSync(module, atime, mtime);
  }
});

// Nothing lost: what the user wrote survives examples, files, links and reloads.

const editorText = () => page.inputValue('#text');

async function undo() {
  await page.focus('#text');
  await page.keyboard.press('Control+z');
}

test('an example opens without losing the tune: the menu alone changes nothing, Ctrl+Z brings it back', async () => {
  await setText('TS2/4 O3 L8 mine ccgg');
  await page.focus('#example');
  await page.keyboard.press('ArrowDown');
  assert.equal(await editorText(), 'TS2/4 O3 L8 mine ccgg');
  await page.selectOption('#example', '0');
  await page.click('#open-example');
  assert.equal(await editorText(), 'TS4/4 T112 O3 L8 cdefgabO4c O4 L8 cO3bagfedc');
  assert.match(await page.textContent('#status'), /Ctrl\+Z brings back/);
  await undo();
  assert.equal(await editorText(), 'TS2/4 O3 L8 mine ccgg');
});

test('a .mld file opens from the picker and by drop, undoably, and the text saves as .mld', async () => {
  await setText('TS4/4 O3 L4 mine');
  await page.setInputFiles('#file', { name: 'picked.mld', mimeType: 'text/plain',
    buffer: Buffer.from('TS4/4 O3 L4 é cdef') });
  await page.waitForFunction(() => document.getElementById('text').value === 'TS4/4 O3 L4 é cdef');
  const saved = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  assert.equal(saved[0].suggestedFilename(), 'picked.mld');
  assert.equal(readFileSync(await saved[0].path(), 'utf8'), 'TS4/4 O3 L4 é cdef');
  const dropped = await page.evaluateHandle(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['TS3/4 O2 L4 ceg'], 'dropped.mld', { type: 'text/plain' }));
    return transfer;
  });
  await page.dispatchEvent('#field', 'drop', { dataTransfer: dropped });
  await page.waitForFunction(() => document.getElementById('text').value === 'TS3/4 O2 L4 ceg');
  await undo();
  assert.equal(await editorText(), 'TS4/4 O3 L4 é cdef');
  await undo();
  assert.equal(await editorText(), 'TS4/4 O3 L4 mine');
});

test('a link carries the tune in its fragment; opening it keeps the tune that was there undoable', async () => {
  const tune = 'TS4/4 T90 O3 L4 c#d*e <é note> f+ |\nTS4/4 O2 L1 c';
  await setText(tune);
  await page.click('#link');
  const link = await page.evaluate(() => location.href);
  const fragment = new URL(link).hash;
  assert.match(fragment, /^#tune=[A-Za-z0-9_-]+$/);
  await setText('TS2/4 O3 L8 kept');
  await page.waitForFunction(() => localStorage.getItem('melodi.tune') === 'TS2/4 O3 L8 kept');
  const before = requests.length;
  const other = await page.context().newPage();
  await other.goto(link);
  await other.waitForSelector('body[data-ready]');
  assert.equal(await other.inputValue('#text'), tune);
  assert.equal(await other.evaluate(() => location.hash), '', 'the link, taken in, leaves the address');
  await other.focus('#text');
  await other.keyboard.press('Control+z');
  assert.equal(await other.inputValue('#text'), 'TS2/4 O3 L8 kept');
  await other.close();
  const coded = fragment.slice('#tune='.length);
  assert.ok(requests.slice(before).every((url) => !url.includes(coded)), 'the tune stays in the page');
  await page.goto(origin);
  await page.waitForSelector('body[data-ready]');
});

const noteRows = () =>
  page.$$eval('#roll rect.note', (all) => all.map((r) => Number(r.getAttribute('y'))));

test('the settings are kept across a reload with the tune, and what plays follows them', async () => {
  await setText('TS4/4 T100 O3 L4 cdef');
  const rows = await noteRows();
  await page.selectOption('#voice', 'gm');
  await page.selectOption('#loop', 'tune');
  await page.fill('#tempo', '20');
  await page.press('#tempo', 'Enter');
  await page.fill('#transpose', '-3');
  await page.press('#transpose', 'Enter');
  await page.click('#zoom-in');
  const zoom = await page.textContent('#zoom-level');
  await page.reload();
  await page.waitForSelector('body[data-ready]');
  const values = await page.$$eval('#voice, #loop, #tempo, #transpose', (all) => all.map((f) => f.value));
  assert.deepEqual(values, ['gm', 'tune', '20', '-3']);
  assert.equal(await page.textContent('#zoom-level'), zoom);
  assert.deepEqual(await noteRows(), rows.map((y) => y + 3 * 8));
  await page.fill('#transpose', '0');
  await page.press('#transpose', 'Enter');
  const expected = melodi(['midi', '--text', 'TS4/4 T120 O3 L4 cdef', '-o', '-']);
  assert.deepEqual(await download('#midi'), expected.stdout);
  await resetTransport();
});

async function resetTransport() {
  await page.selectOption('#voice', 'speaker');
  await page.selectOption('#loop', 'off');
  for (const id of ['#tempo', '#transpose']) {
    await page.fill(id, '0');
    await page.press(id, 'Enter');
  }
}

// Honest controls.

test('a refused tempo or transposition is put back, marked with the reason, and focus stays', async () => {
  await setText('T120 TS4/4 O3 L4 cdef');
  const cases = [ // field, value, the reason said
    ['#tempo', '300', /Out of range/],
    ['#tempo', '200', /tempo of the tune out of 32 to 255/],
    ['#transpose', '60', /out of the speaker’s range/],
    ['#transpose', '1.5', /whole number/],
  ];
  for (const [field, value, why] of cases) {
    await page.fill(field, value);
    await page.press(field, 'Enter');
    assert.equal(await page.inputValue(field), '0', `${field} ${value}`);
    assert.equal(await page.getAttribute(field, 'aria-invalid'), 'true');
    assert.match(await page.textContent(`${field}-why`), why);
    assert.equal(await page.evaluate(() => `#${document.activeElement.id}`), field);
  }
  const { bytes } = nativeMidi(tuneFile(Buffer.from('T120 TS4/4 O3 L4 cdef')));
  assert.deepEqual(await download('#midi'), Buffer.from(bytes));
  await page.fill('#tempo', '10');
  await page.press('#tempo', 'Enter');
  assert.equal(await page.getAttribute('#tempo', 'aria-invalid'), 'false');
  assert.equal(await page.textContent('#tempo-why'), '');
  // A transposition taken, then a tune it cannot take: kept, and said to be left out.
  await page.fill('#transpose', '24');
  await page.press('#transpose', 'Enter');
  assert.equal(await page.getAttribute('#transpose', 'aria-invalid'), 'false');
  await setText('T120 TS4/4 O6 L4 b');
  assert.equal(await page.inputValue('#transpose'), '24');
  assert.match(await page.textContent('#transpose-why'), /Left out for this tune/);
  await setText('T120 TS4/4 O3 L4 c');
  assert.equal(await page.textContent('#transpose-why'), '');
  await resetTransport();
});

test('Play, Pause and Stop work from the keyboard and keep the focus; shortcuts are shown', async () => {
  await setText('TS4/4 T60 O3 L4 cdef gabO4c');
  await page.focus('#play');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#roll rect.playing');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'play');
  assert.match(await page.textContent('#play'), /Pause/);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Paused.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'play');
  await page.focus('#stop');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'stop');
  const shortcuts = await page.$$eval('[aria-keyshortcuts]', (all) =>
    all.map((e) => [e.id, e.getAttribute('aria-keyshortcuts')]));
  for (const id of ['play', 'stop', 'play-here', 'open', 'save', 'zoom-in', 'zoom-out'])
    assert.ok(shortcuts.some(([has]) => has === id), id);
  assert.match(await page.textContent('#play'), /Ctrl/);
});

// Playback.

// The longest run of silent samples (below -80 dB) of a channel, in seconds.
function longestSilence(samples, rate) {
  let [longest, run] = [0, 0];
  for (const v of samples) {
    run = Math.abs(v) < 1e-4 ? run + 1 : 0;
    longest = Math.max(longest, run);
  }
  return longest / rate;
}

// The loop the page plays for a tune in a loop mode, the selection [from, to] given.
async function loopOf(tune, mode, selection = [0, 0]) {
  await setText(tune);
  await page.selectOption('#loop', mode);
  await page.evaluate(([from, to]) => document.getElementById('text').setSelectionRange(from, to),
    selection);
  await page.focus('#text');
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction(() => document.body.dataset.loop);
  const loop = (await page.evaluate(() => document.body.dataset.loop)).split(' ').map(Number);
  await page.keyboard.press('Escape');
  await page.selectOption('#loop', 'off');
  return loop;
}

test("a loop of the whole tune turns with no silence beyond the tune's own (rendered and measured)", async () => {
  const tune = 'TS4/4 T200 O3 L4 cdef gabO4c';
  const loop = await loopOf(tune, 'tune');
  assert.deepEqual(loop.map((s) => s.toFixed(6)), ['0.000000', '2.400000']);
  const [once, looped] = await page.evaluate(async ({ text, loop }) => {
    const { load } = await import('/melodi.mjs');
    const { audioBuffer, kRate, playFrom } = await import('/audio.js');
    const m = await load(await (await fetch('/melodi.wasm')).arrayBuffer());
    m.setText(text);
    const samples = m.speaker(kRate);
    const context = new OfflineAudioContext(1, Math.round(3 * loop[1] * kRate), kRate);
    playFrom(context, audioBuffer(context, samples), 0, loop);
    const rendered = await context.startRendering();
    return [Array.from(samples.subarray(0, loop[1] * kRate)), Array.from(rendered.getChannelData(0))];
  }, { text: tune, loop });
  const own = longestSilence(once, 48000);
  const turned = longestSilence(looped, 48000);
  console.log(`# whole-tune loop: longest silence ${(turned * 1000).toFixed(1)} ms looped, ` +
    `${(own * 1000).toFixed(1)} ms in the tune itself`);
  assert.ok(turned <= own + 0.001, `${turned} s silent at the turn, the tune's own ${own} s`);
});

test('a sound played as it is made joins its parts and turns its loop to the whole with no gap', async () => {
  const worst = await page.evaluate(async () => {
    const { Growing, Player } = await import('/player.js');
    const rate = 48000;
    const context = new OfflineAudioContext(1, 3 * rate, rate);
    const wave = Float32Array.from({ length: 2 * rate }, (_, i) => Math.sin((i * 2 * Math.PI * 441) / rate));
    const part = (from, to) => {
      const buffer = context.createBuffer(1, to - from, rate);
      buffer.copyToChannel(wave.subarray(from, to), 0);
      return buffer;
    };
    const sound = new Growing();
    sound.add(part(0, 12000));
    new Player(context).play(sound, 0, [0, 1.4]);
    for (let at = 12000; at < wave.length; at += 12000) sound.add(part(at, at + 12000));
    sound.finish(context);
    const out = (await context.startRendering()).getChannelData(0);
    const turn = 1.4 * rate;
    let most = 0;
    for (let i = 0; i < out.length; i++) most = Math.max(most, Math.abs(out[i] - wave[i % turn]));
    return most;
  });
  assert.ok(worst < 1e-3, `off by ${worst}`);
});

test('a loop of a selection in any track plays the time of the notes selected', async () => {
  const tune = 'TS4/4 T200 O3 L4 cdef gabO4c |\nTS4/4 O2 L2 cg ec';
  const second = tune.indexOf('ec');
  assert.deepEqual(await loopOf(tune, 'selection', [second, second + 2]), [1.2, 2.4]);
  assert.deepEqual(await loopOf(tune, 'selection', [17, 19]), [0, 0.6]); // "cd" of track 1
  await page.selectOption('#voice', 'gm');
  assert.deepEqual(await loopOf(tune, 'selection', [second, second + 2]), [1.2, 2.4]);
  assert.deepEqual((await loopOf(tune, 'tune')).map((s) => s.toFixed(6)), ['0.000000', '2.400000']);
  await page.selectOption('#voice', 'speaker');
});

const clock = () => page.textContent('#clock');

test('pause keeps the place and resume goes on from it', async () => {
  await setText('TS4/4 T60 O3 L4 cdef gabO4c');
  await page.focus('#text');
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction(() => document.getElementById('clock').textContent >= '0:00.5');
  await page.keyboard.press('Control+Enter');
  const paused = await clock();
  await page.waitForTimeout(400);
  assert.equal(await clock(), paused);
  assert.equal(await page.$$eval('#roll .playing', (all) => all.length), 1);
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction((at) => document.getElementById('clock').textContent > at, paused);
  assert.ok((await clock()) < '0:02.0', 'resumed from the place, not the start');
  await page.keyboard.press('Escape');
});

test("a click on the roll's time axis moves the playhead there; Play starts from it", async () => {
  await setText('TS4/4 T120 O3 L4 cdef gabO4c');
  const numbers = await page.$$eval('#ruler .measure-number', (all) => all.map((t) => t.textContent));
  assert.deepEqual(numbers, ['1', '2']);
  await page.focus('#roll-scroll');
  await page.keyboard.press('Alt+ArrowRight');
  assert.equal(await clock(), '0:02.0');
  await page.keyboard.press('Alt+ArrowLeft');
  assert.equal(await clock(), '0:00.0');
  await page.click('#ruler .measure-number >> nth=1', { position: { x: 0, y: 6 } });
  assert.equal(await clock(), '0:02.0');
  assert.equal(await page.isVisible('#playhead'), true);
  await page.focus('#text');
  await page.keyboard.press('Control+Enter');
  const first = await page.waitForSelector('#roll rect.playing');
  assert.equal(await first.getAttribute('data-note'), '0:4');
  await page.keyboard.press('Escape');
});

test('play from the note under the cursor, in any track', async () => {
  const tune = 'TS4/4 T120 O3 L4 cdef gabO4c |\nTS4/4 O2 L2 cg ec';
  await setText(tune);
  await page.evaluate((at) => document.getElementById('text').setSelectionRange(at, at),
    tune.indexOf('ec'));
  await page.keyboard.press('Control+Shift+Enter');
  const first = await page.waitForSelector('#roll rect.playing');
  assert.equal(await first.getAttribute('data-note'), '0:4'); // the speaker plays track 1
  await page.keyboard.press('Escape');
});

// The tracks of the rects lit as playing, once two have lit.
async function litTracks() {
  await page.waitForFunction(() => document.querySelectorAll('#roll rect.playing').length >= 1);
  await page.waitForTimeout(150);
  return page.$$eval('#roll rect.playing', (all) => all.map((r) => r.dataset.note.split(':')[0]));
}

test('the GM voice lights the playing note of every track in the roll and the text; solo and mute choose', async () => {
  await setText('TS4/4 T100 O3 L1 cdef |\nTS4/4 O2 L1 cdef');
  await page.selectOption('#voice', 'gm');
  await page.focus('#text');
  await page.keyboard.press('Control+Enter');
  assert.deepEqual(await litTracks(), ['0', '1']);
  assert.equal(await page.$$eval('#backdrop .playing', (all) => all.length), 2);
  await page.keyboard.press('Escape');
  await page.click('#tracks button:text-is("Solo 2")');
  assert.equal(await page.getAttribute('#tracks button:text-is("Solo 2")', 'aria-pressed'), 'true');
  await page.keyboard.press('Control+Enter');
  assert.deepEqual(await litTracks(), ['1']);
  await page.keyboard.press('Escape');
  await page.click('#tracks button:text-is("Solo 2")');
  await page.click('#tracks button:text-is("Mute 2")');
  await page.keyboard.press('Control+Enter');
  assert.deepEqual(await litTracks(), ['0']);
  await page.keyboard.press('Escape');
  await page.click('#tracks button:text-is("Mute 2")');
  const peaks = await page.evaluate(async () => {
    const { load } = await import('/melodi.mjs');
    const { renderGm } = await import('/gm.js');
    const m = await load(await (await fetch('/melodi.wasm')).arrayBuffer());
    m.setText('TS4/4 T100 O3 L4 cdef |\nTS4/4 O2 L4 cdef');
    const peak = ([left]) => left.reduce((p, v) => Math.max(p, Math.abs(v)), 0);
    return [peak(await renderGm(m.midi(), 48000)), peak(await renderGm(m.midi(), 48000, []))];
  });
  assert.ok(peaks[0] > 0.01 && peaks[1] < 1e-4, `peaks ${peaks}`);
  await page.selectOption('#voice', 'speaker');
});

// A roll that reads like music.

test('the roll has pitch names, measure numbers, beat lines, zoom, and moves with a transposition', async () => {
  await setText('TS3/4 T120 O3 L4 cde fga O4c2.');
  const names = await page.$$eval('#keys .key-name', (all) => all.map((t) => t.textContent));
  assert.ok(names.includes('C4') && names.includes('C5'), names.join(' '));
  const numbers = await page.$$eval('#ruler .measure-number', (all) => all.map((t) => t.textContent));
  assert.deepEqual(numbers, ['1', '2', '3']);
  const beats = await page.getAttribute('#overlay .beat-line', 'd');
  assert.equal(beats.match(/M/g).length, 8); // 9 beats, the first at the roll's start
  const width = () => page.$eval('#roll svg', (svg) => svg.getBoundingClientRect().width);
  const wide = await width();
  await page.focus('#roll-scroll');
  await page.keyboard.press('Alt+=');
  assert.ok(Math.abs((await width()) / wide - 1.25) < 0.01);
  await page.keyboard.press('Alt+-');
  assert.ok(Math.abs((await width()) / wide - 1) < 0.01);
  const before = await noteRows();
  await page.fill('#transpose', '12');
  await page.press('#transpose', 'Enter');
  assert.deepEqual(await noteRows(), before.map((y) => y - 12 * 8));
  await resetTransport();
});

test('the roll is reached and scrolled from the keyboard, and the page has no axe-core violation', async () => {
  await setText('TS4/4 T120 O3 L16 ' + 'cdefgab'.repeat(40));
  await page.focus('#text');
  let reached = false;
  for (let i = 0; i < 40 && !reached; i++) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate(() => document.activeElement.id === 'roll-scroll');
  }
  assert.ok(reached, 'Tab reaches the roll');
  const left = () => page.$eval('#roll-scroll', (e) => e.scrollLeft);
  const was = await left();
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((x) => document.getElementById('roll-scroll').scrollLeft > x, was);
  const axe = readFileSync(createRequire(join(process.env.MELODI_PLAYWRIGHT, '/'))
    .resolve('axe-core/axe.min.js'), 'utf8');
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.evaluate(axe);
    const violations = await page.evaluate(async () =>
      (await globalThis.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.length}`));
    assert.deepEqual(violations, [], scheme);
  }
  await page.emulateMedia({ colorScheme: 'light' });
});

// Whether anything of the page reaches past the window's width (a phone would scroll sideways).
const overflows = () => page.evaluate(() => document.scrollingElement.scrollWidth > innerWidth);

test('screenshots, wide and narrow, light and dark, with nothing past the window\'s width, ' +
  'no console error and no request off 127.0.0.1', async () => {
  await setText('TS3/4 T144 O3 L4 egg faa egg d2. egg faa gfe c2. |\n' +
    'TS3/4 O2 L4 c2. f2. c2. g2. c2. f2 x g2. c2.');
  await page.evaluate(() => document.getElementById('text').setSelectionRange(22, 22));
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    const suffix = scheme === 'light' ? '' : '-dark';
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.equal(await overflows(), false);
    await page.screenshot({ path: join(shots, `playground${suffix}.png`) });
    await page.setViewportSize({ width: 390, height: 844 });
    assert.equal(await overflows(), false);
    await page.screenshot({ path: join(shots, `playground-phone${suffix}.png`), fullPage: true });
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await page.setViewportSize({ width: 1280, height: 800 });
  assert.deepEqual(consoleErrors, []);
  assert.ok(requests.length > 0);
  const away = requests.filter((url) => !url.startsWith(origin) && !/^(data|blob):/.test(url));
  assert.deepEqual(away, []);
});
