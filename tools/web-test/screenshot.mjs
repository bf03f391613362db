// The README's picture of the web edition: the page in Chromium with the
// selection screen, written to docs/web.png.
//   node screenshot.mjs <site folder> <picture>
import { spawn } from 'node:child_process';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [site, out] = process.argv.slice(2).map((a) => path.resolve(a));
const port = 18000 + Math.floor(Math.random() * 2000);
const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', String(port)],
  { cwd: site, stdio: 'ignore' });
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  for (let i = 0; i < 50 && !(await fetch(`http://127.0.0.1:${port}/`).then((r) => r.ok, () => false)); i++) {
    await wait(100);
  }
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const page = await browser.newPage({ viewport: { width: 900, height: 560 } });
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => window.Module && Module.calledRun);
  await wait(500);
  await page.keyboard.press('Enter');
  await wait(1500);
  await page.screenshot({ path: out });
  await browser.close();
} finally {
  server.kill();
}
