// The page's Score view in chromium, served by `melodi serve --port 0`: how soon the score is on
// screen after typing stops (the page's own data-score-ms: from the last edit, through the pause,
// the module's MusicXML and Verovio's engraving in its worker, to the SVG in the page) for a tune
// of 300 notes and one of four tracks of 500; the part Verovio takes; the edit's own time with
// the score there (data-edit-ms); and how soon the page is ready. Medians printed.
//
// Usage: node bench/score_page_bench.mjs [BUILD_DIR]   (default: build/normal in the repo; it
// needs the page built, and playwright-core installed by the tests into
// BUILD_DIR/tests/web/playwright)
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
const args = ['--disable-gpu', '--disable-background-networking', '--no-first-run', '--no-sandbox'];
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
// Bars of four quarters, eighths and a triplet, sharps and flats: count notes a track.
const track = (notes) => {
  const bars = ['c4 d#8e8 f4 g4', 'a4 b*8c+8 d+4 c+4', 'g12a12b12 c+4 e8d8 c4', 'f#4 g4 a2'];
  const counts = [5, 5, 7, 3];
  let text = 'T120 TS4/4 C2 O3 ';
  for (let n = 0, i = 0; n + counts[i % 4] <= notes; n += counts[i % 4], i++)
    text += bars[i % 4].replaceAll(' ', '') + ' ';
  return text;
};
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const started = Date.now();
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
  const ready = Date.now() - started;
  await page.waitForSelector('body[data-score-ms]', { timeout: 30000 });
  const timed = async (texts) => {
    const shown = [];
    const engraved = [];
    const edits = [];
    for (let i = 0; i < 11; i++) {
      await page.evaluate(() => delete document.body.dataset.scoreMs);
      await page.fill('#text', texts[i % 2]);
      edits.push(Number(await page.evaluate(() => document.body.dataset.editMs)));
      await page.waitForSelector('body[data-score-ms]', { timeout: 30000 });
      shown.push(Number(await page.evaluate(() => document.body.dataset.scoreMs)));
      engraved.push(Number(await page.evaluate(() => document.body.dataset.scoreEngraveMs)));
    }
    return `score on screen ${median(shown).toFixed(0)} ms after typing stops (Verovio ` +
      `${median(engraved).toFixed(0)} ms), edit ${median(edits).toFixed(1)} ms (11 edits)`;
  };
  const three = track(300);
  const four = [track(500), track(500), track(500), track(500)].join('|');
  console.log(`page ready ${ready} ms`);
  console.log(`300 notes: ${await timed([three, three + ' '])}`);
  console.log(`4 x 500 notes: ${await timed([four, four + ' '])}`);
} finally {
  await browser.close();
  server.kill();
}
