// The page's GM voice in chromium: how long Play takes to sound a four-track tune of 500 notes a
// track (the first time, 0.5 s after GM is chosen, while its SoundFont is fetched and loaded;
// after an edit; and after a reload of the page with GM as the voice kept), and how much memory
// the page's renderer processes hold before GM is used, after it has played five times, and
// once the garbage is collected. Medians of the later plays printed.
//
// Usage: node bench/gm_bench.mjs [BUILD_DIR] [SOUNDFONT]   (default: build/normal in the repo
// and the SoundFont `melodi serve` chooses; it needs the page built, and playwright-core installed
// by the tests into BUILD_DIR/tests/web/playwright). MELODI_WEB_ROOT serves another page.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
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
  '--autoplay-policy=no-user-gesture-required', '--js-flags=--expose-gc'];
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });

// The private memory (the pages only they hold, as a task manager's footprint counts) of this
// browser's renderer processes (descendants of this process), in MiB.
function rendererMiB() {
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid=,args=']).toString().trim().split('\n')
    .map((row) => row.trim().split(/\s+/)).map(([pid, ppid, ...args]) =>
      ({ pid: Number(pid), ppid: Number(ppid), renderer: args.includes('--type=renderer') }));
  const mine = new Set([process.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const row of rows) if (mine.has(row.ppid) && !mine.has(row.pid)) grew = mine.add(row.pid);
  }
  const own = (pid) => [...readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
    .matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)].reduce((sum, m) => sum + Number(m[1]), 0);
  const kib = rows.filter((row) => row.renderer && mine.has(row.pid)).reduce((sum, row) => sum + own(row.pid), 0);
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
  await page.waitForTimeout(500);
  const before = rendererMiB();
  await page.selectOption('#voice', 'gm'); // the SoundFont starts loading
  await page.waitForTimeout(500);
  const first = await playTime(page);
  const later = [];
  for (let i = 0; i < 3; i++) {
    await page.fill('#text', [track, track, track, track].join('|') + ' '.repeat(i + 1));
    later.push(await playTime(page));
  }
  await page.reload();
  await page.waitForSelector('body[data-ready]');
  await page.waitForTimeout(3000); // a musician's first look at the page; GM is the voice kept
  const reloaded = await playTime(page);
  const after = rendererMiB();
  await page.evaluate(() => globalThis.gc());
  await page.waitForTimeout(500);
  const kept = rendererMiB();
  console.log(`GM start: first ${first} ms, after an edit ${median(later)} ms (${later.join(', ')}), ` +
    `3 s after a reload ${reloaded} ms`);
  console.log(`renderer memory: ${before.toFixed(0)} MiB before GM, ${after.toFixed(0)} MiB after ` +
    `five plays, ${kept.toFixed(0)} MiB once garbage is collected`);
  await page.selectOption('#voice', 'speaker');
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
