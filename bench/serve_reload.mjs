// What a reload of the playground page fetches again from `melodi serve`: the page is loaded
// in chromium and the GM voice made to render a note (it fetches the SoundFont on first use),
// then the page is reloaded and the GM voice made to render again. Printed: the bytes that came over the network, and each
// answer's status, for the first load and for the reload.
//
// Usage: node bench/serve_reload.mjs [BUILD_DIR [SOUNDFONT]]   (default: build/normal in the
// repo and the system's default SoundFont; it needs the page built, and playwright-core
// installed by the tests into BUILD_DIR/tests/web/playwright)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.argv[2] ?? join(repo, 'build/normal'));
const soundfont = process.argv[3] ?? '/usr/share/sounds/sf2/default-GM.sf2';
const { chromium } = createRequire(join(build, 'tests/web/playwright/'))('playwright-core');

const server = spawn(join(build, 'bin/melodi'), ['serve', '--port', '0', '--soundfont', soundfont],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((ok) => server.stdout.once('data', (d) => ok(String(d).trim())));
const args = ['--disable-gpu', '--disable-background-networking', '--no-first-run'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
// A profile of its own on disk, as a user's is: a passing context keeps far less.
const profile = mkdtempSync(join(tmpdir(), 'melodi-reload-'));
const browser = await chromium.launchPersistentContext(profile,
  { executablePath: '/usr/bin/chromium', args });
try {
  const page = browser.pages()[0] ?? await browser.newPage();
  const network = await page.context().newCDPSession(page);
  await network.send('Network.enable');
  let bytes = 0;
  const statuses = new Map();
  network.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; });
  network.on('Network.responseReceived', ({ response }) => {
    const name = new URL(response.url).pathname;
    const status = response.fromDiskCache || response.fromMemoryCache ? 'cache' : response.status;
    statuses.set(name, [...(statuses.get(name) ?? []), status]);
  });
  const load = async (go) => {
    bytes = 0;
    statuses.clear();
    await go();
    await page.waitForSelector('body[data-ready]');
    await page.evaluate(async () => {
      const { load: loadModule } = await import('/melodi.mjs');
      const { renderGm } = await import('/gm.js');
      const m = await loadModule(await (await fetch('/melodi.wasm')).arrayBuffer());
      m.setText('T120 c');
      await renderGm(m.midi(), 48000);
      // The page keeps the SoundFont while it goes on; the reload waits until it is kept.
      for (let i = 0; i < 100; i++) {
        const kept = await (await caches.open('melodi-served')).match('soundfont.sf2');
        if (kept) return;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    });
    const answers = [...statuses].map(([name, list]) => `${name} ${list.join(',')}`).join('  ');
    return `${(bytes / 1e6).toFixed(2)} MB  ${answers}`;
  };
  console.log(`first load: ${await load(() => page.goto(url))}`);
  console.log(`reload:     ${await load(() => page.reload())}`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(profile, { recursive: true, force: true });
}
