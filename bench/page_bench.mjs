// The playground page in chromium, served by `melodi serve --port 0`: how soon the page is ready
// after it is asked for, and how long an edit of a four-track tune of 500 notes a track takes to
// be reflected (problems, roll, marks), as the page itself times its redraw: a space added at
// the end, a note of the second track changed (its piece of the roll drawn again), and one made
// the highest of all (the view moves, the other tracks' notes stay). Medians printed.
//
// Usage: node bench/page_bench.mjs [BUILD_DIR]   (default: build/normal in the repo; it needs
// the page built, and playwright-core installed by the tests into BUILD_DIR/tests/web/playwright)
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.argv[2] ?? join(repo, 'build/normal'));
const { chromium } = createRequire(join(build, 'tests/web/playwright/'))('playwright-core');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = spawn(join(build, 'bin/melodi'), ['serve', '--port', '0'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((ok) => server.stdout.once('data', (d) => ok(String(d).trim())));
const args = ['--disable-gpu', '--disable-background-networking', '--no-first-run'];
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
try {
  const ready = [];
  for (let i = 0; i < 10; i++) {
    const page = await browser.newPage();
    const started = Date.now();
    await page.goto(url);
    await page.waitForSelector('#roll svg');
    ready.push(Date.now() - started);
    await page.close();
  }
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('#text');
  const track = 'TS4/4 O3 L8 ' + 'cdefgabO4cO3 '.repeat(62) + 'c4d4e4f4';
  const tune = [track, track, track, track].join('|');
  const noted = [track, track.replace('cdefgab', 'cdefgaa'), track, track].join('|');
  const higher = [track, track.replace('cdefgabO4c', 'cdefgaO5bO4c'), track, track].join('|');
  const timed = async (texts) => {
    const edits = [];
    for (let i = 0; i < 21; i++) {
      await page.fill('#text', texts[i % 2]); // its input event redraws at once
      edits.push(Number(await page.evaluate(() => document.body.dataset.editMs)));
    }
    return median(edits).toFixed(1);
  };
  const edit = await timed([tune, tune + ' ']);
  const noteEdit = await timed([tune, noted]);
  const higherEdit = await timed([tune, higher]);
  console.log(`page ready  median ${median(ready)} ms (10 loads)`);
  console.log(`edit 4x500  median ${edit} ms (21 edits)`);
  console.log(`a note of one track  median ${noteEdit} ms (21 edits)`);
  console.log(`a new highest note  median ${higherEdit} ms (21 edits)`);
} finally {
  await browser.close();
  server.kill();
}
