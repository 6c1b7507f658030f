// The page's Score view in chromium, served by `melodi serve --port 0`: the score shows every
// note event of the tune with the id of its track and index, a problem's measure is marked, a
// click on a note selects its text, the text cursor lights its note, and the playing note is
// lit as it sounds. Screenshots, wide and phone-sized, go to MELODI_SHOT_DIR.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

const { chromium } = createRequire(join(process.env.MELODI_PLAYWRIGHT, '/'))('playwright-core');
const shots = process.env.MELODI_SHOT_DIR;

let server;
let browser;
let page;
const errors = [];

before(async () => {
  server = spawn(process.env.MELODI_BIN, ['serve', '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const origin = await new Promise((resolve, reject) => {
    server.stdout.once('data', (data) => resolve(data.toString().trim()));
    server.once('exit', (code) => reject(new Error(`melodi serve exited with ${code}`)));
  });
  const args = ['--disable-gpu', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(origin);
  await page.waitForSelector('body[data-ready]');
});

after(async () => {
  await browser?.close();
  server?.kill('SIGTERM');
});

// Gives the editor a tune and waits for its score.
async function engrave(text) {
  await page.evaluate(() => delete document.body.dataset.scoreMs);
  await page.fill('#text', text);
  await page.waitForSelector('body[data-score-ms]', { timeout: 30000 });
}

// A pickup, a sharp and a flat, a rest and a triplet; a second track on its own staff.
const tune = 'T200 TS3/4 C2 O3 L8 e c#4d*4ef g4a4b4 O4c2. P4c12d12e12f4|' +
  'TS3/4 C2 O2 e8 c2. f2. g2. c2.';

test('the score holds every note event by its track and index, and marks a problem', async () => {
  await engrave(tune);
  const ids = await page.$$eval('#score-view g.note, #score-view g.rest', (els) =>
    els.map((el) => el.id).filter((id) => /^t\d+n\d+$/.test(id)).sort());
  const expected = [
    ...Array.from({ length: 14 }, (_, i) => `t0n${i}`),
    ...Array.from({ length: 5 }, (_, i) => `t1n${i}`),
  ].sort();
  assert.deepEqual(ids, expected);
  assert.equal(await page.$$eval('#score-view .problem-band', (b) => b.length), 0);
  await engrave(tune.replace('g4a4b4', 'g4a4b4b4'));
  // The measure "g4a4b4b4" is too long: the band stands in the first track's measure 2 (the
  // pickup is measure 0), and only there.
  assert.deepEqual(await page.$$eval('#score-view .problem-band',
    (bands) => bands.map((b) => b.parentNode.id)), ['m2']);
  if (shots) await page.screenshot({ path: join(shots, 'score-wide.png') });
});

test('a click on a note selects its text, and the cursor lights its note', async () => {
  await engrave(tune);
  await page.click('#score-view [id="t0n2"]');
  const selected = await page.evaluate(() => {
    const t = document.getElementById('text');
    return t.value.slice(t.selectionStart, t.selectionEnd);
  });
  assert.equal(selected, 'd*4');
  await page.evaluate(() => {
    const t = document.getElementById('text');
    const at = t.value.indexOf('g4');
    t.focus();
    t.setSelectionRange(at, at);
    t.dispatchEvent(new Event('select'));
  });
  await page.waitForSelector('#score-view [id="t0n5"].lit');
  assert.equal(await page.$$eval('#score-view .lit', (els) => els.length), 1);
});

test('the playing note is lit in the score as it sounds', async () => {
  await engrave(tune);
  await page.click('#play');
  await page.waitForSelector('#score-view g.note.playing', { timeout: 10000 });
  const playing = await page.$$eval('#score-view g.note.playing', (els) => els.map((e) => e.id));
  assert.ok(playing.every((id) => /^t\d+n\d+$/.test(id)), playing.join());
  await page.click('#stop');
});

test('on a phone the score fits the width, with no console error', async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  await engrave(tune + ' ');
  const [view, svg] = await page.evaluate(() => [
    document.getElementById('score-view').clientWidth,
    document.querySelector('#score-view svg').getBoundingClientRect().width,
  ]);
  assert.ok(svg <= view + 1, `${svg} > ${view}`);
  if (shots) {
    await page.$eval('#score-view', (el) => el.scrollIntoView());
    await page.screenshot({ path: join(shots, 'score-phone.png') });
  }
  assert.deepEqual(errors, []);
});
