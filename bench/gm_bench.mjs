// The page's GM voice in chromium: how long Play takes to sound a four-track tune of 500 notes a
// track (the first time, when the SoundFont is fetched and loaded, and after an edit), and how
// much memory the page's renderer process holds before GM is used and after it has played three
// times. Medians of the later plays printed.
//
// Usage: node bench/gm_bench.mjs [BUILD_DIR] [SOUNDFONT]   (default: build/normal in the repo
// and the SoundFont `melodi serve` chooses; it needs the page built, and playwright-core installed
// by the tests into BUILD_DIR/tests/web/playwright). MELODI_WEB_ROOT serves another page.
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.argv[2] ?? join(repo, 'build/normal'));
const font = process.argv[3];
const { chromium } = createRequire(join(build, 'tests/web/playwright/'))('playwright-core');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = spawn(join(build, 'bin/melodi'),
  ['serve', '--port', '0', ...(font ? ['--soundfont', font] : [])],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((ok) => server.stdout.once('data', (d) => ok(String(d).trim())));
const args = ['--disable-gpu', '--disable-background-networking', '--no-first-run',
  '--autoplay-policy=no-user-gesture-required'];
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });

// The resident memory of the browser's renderer processes, in MiB.
function rendererMiB() {
  const rows = execFileSync('ps', ['-eo', 'rss=,args=']).toString().split('\n');
  const kib = rows.filter((row) => row.includes('--type=renderer') && row.includes('chromium'))
    .reduce((sum, row) => sum + Number(row.trim().split(/\s+/)[0]), 0);
  return kib / 1024;
}

async function playTime(page) {
  await page.focus('#text');
  const started = Date.now();
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction(() => /Playing the GM voice/.test(document.getElementById('status').textContent),
    null, { timeout: 120000 });
  const ms = Date.now() - started;
  await page.keyboard.press('Escape');
  return ms;
}

try {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
  const track = 'TS4/4 O3 L8 ' + 'cdefgabO4cO3 '.repeat(62) + 'c4d4e4f4';
  await page.fill('#text', [track, track, track, track].join('|'));
  await page.selectOption('#voice', 'gm');
  await page.waitForTimeout(500);
  const before = rendererMiB();
  const first = await playTime(page);
  const later = [];
  for (let i = 0; i < 3; i++) {
    await page.fill('#text', [track, track, track, track].join('|') + ' '.repeat(i + 1));
    later.push(await playTime(page));
  }
  const after = rendererMiB();
  console.log(`GM start: first ${first} ms, after an edit ${median(later)} ms (${later.join(', ')})`);
  console.log(`renderer memory: ${before.toFixed(0)} MiB before GM, ${after.toFixed(0)} MiB after four plays`);
  await page.selectOption('#voice', 'speaker');
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
