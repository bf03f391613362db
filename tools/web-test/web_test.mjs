// The web edition in a real browser: playwright-core driving Debian's
// Chromium headless against build-web/ served over HTTP on this machine.
//   node web_test.mjs <site folder> <desktop program> <libfaketime>
// The frames the page saves through the test hooks are compared byte for
// byte with the desktop program's frames for the same hooks and the same
// still wall clock; the games are started by clicks and by touch; a score
// entered by name stays over a reload and over a second tab's save. Prints
// what it measured; exits non-zero on the first fault.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [site, program, faketime] = process.argv.slice(2).map((a) => path.resolve(a));
if (!site || !program || !faketime) {
  console.error('usage: node web_test.mjs <site> <program> <libfaketime>');
  process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvex-web-'));
const say = (text) => console.log('web test: ' + text);
let failures = 0;
function check(ok, what) {
  if (ok) return;
  failures++;
  console.error('web test: FAILED: ' + what);
}

// ---- the still clock, the same on both sides ---------------------------------------
// Second 1 of the minute: frame set 1, the board and the boxes unmoved.
const CLOCK = '2026-12-18 10:00:01';
const CLOCK_MS = Date.UTC(2026, 11, 18, 10, 0, 1);
const holdClock = (ms) => {
  Date.now = () => ms;
};

// ---- the frame's places, in 640 x 480 frame coordinates ------------------------------
const BOARD = { x: 61, y: 67 };
const PANELS = [[44, 98], [191, 98], [338, 98], [44, 195], [191, 195], [338, 195]].map(
  ([x, y]) => ({ x: BOARD.x + x + 62, y: BOARD.y + y + 29 }));
const START_OK = { x: 194 + 156 + 36, y: 153 + 86 + 17 };
const FIELD = { x: 62, y: 68, w: 512, h: 326 };
// Steps and action period of each game's unattended frame.
// Where each game's figure moves, in field coordinates.
const PLAYER_BANDS = [
  { x: 0, y: 0, w: 70, h: 326 }, { x: 0, y: 260, w: 512, h: 66 }, { x: 0, y: 280, w: 512, h: 46 },
  { x: 0, y: 0, w: 512, h: 326 }, { x: 0, y: 0, w: 512, h: 40 }, { x: 0, y: 270, w: 512, h: 56 },
];
// The selection screen's prompt line, which never moves.
const PROMPT = { x: 210, y: 125, w: 220, h: 20 };
const GAME_TO_END = '?PORT_ROUND=1&PORT_TICKS=100000&PORT_FIRE=9';
const GAME_HOOKS = [[70, 10], [820, 10], [550, 10], [730, 6], [400, 15], [260, 5]];
const RACE_ROUNDS = 10;
// Screens other than the desktop window, and the frame's size on each in CSS
// pixels: whole steps of device pixels where the largest fills most of the
// space, otherwise the largest fit.
const SCREENS = [
  // 1480 x 720 device pixels: one whole step would be 320 x 240.
  { name: 'phone on its side', viewport: { width: 740, height: 360 }, ratio: 2, mobile: true, want: { w: 480, h: 360 } },
  // 720 wide: one whole step fills 640 of 720 device pixels.
  { name: 'phone upright', viewport: { width: 360, height: 740 }, ratio: 2, mobile: true, want: { w: 320, h: 240 } },
  { name: 'tablet', viewport: { width: 1024, height: 768 }, ratio: 2, mobile: false, want: { w: 960, h: 720 } },
];

// ---- the desktop program's frames --------------------------------------------------------
function desktopShot(hooks, name) {
  const file = path.join(work, name + '.desktop.ppm');
  execFileSync(program, [], {
    cwd: path.dirname(program),
    env: {
      ...process.env, LANG: 'C.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', TZ: 'UTC', SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy',
      XDG_DATA_HOME: path.join(work, 'desktop-data'), LD_PRELOAD: faketime, FAKETIME: CLOCK,
      FAKETIME_DONT_FAKE_MONOTONIC: '1', PORT_SHOT: file, ...hooks,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  return fs.readFileSync(file);
}

// The RGB bytes of a P6 pixmap, with its size.
function pixmapPixels(ppm) {
  const header = /^P6\n(\d+) (\d+)\n255\n/.exec(ppm.subarray(0, 32).toString('latin1'));
  if (!header) throw new Error('not a P6 pixmap');
  return { w: +header[1], h: +header[2], rgb: ppm.subarray(header[0].length) };
}

// ---- the site over HTTP ----------------------------------------------------------------------
async function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
const port = await freePort();
const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', String(port)], {
  cwd: site, stdio: 'ignore',
});
const base = `http://127.0.0.1:${port}/`;
for (let i = 0; i < 100; i++) {
  const up = await fetch(base).then((r) => r.ok, () => false);
  if (up) break;
  await new Promise((r) => setTimeout(r, 100));
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', args: ['--no-sandbox'],
  env: { ...process.env, TZ: 'UTC' },
});
const problems = [];
// A page that reports every console error, page error and failed request.
async function openPage(context, what) {
  return watchPage(await context.newPage(), what);
}
function watchPage(page, what) {
  page.on('console', (m) => {
    if (m.type() === 'error' || /could not|SDL_/.test(m.text())) {
      problems.push(`${what}: console ${m.type()}: ${m.text()}`);
    }
  });
  page.on('pageerror', (e) => problems.push(`${what}: page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`${what}: request failed: ${r.url()}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`${what}: HTTP ${r.status()} for ${r.url()}`);
  });
  return page;
}
// A viewport where the frame is shown at twice its size.
const VIEW = { width: 1400, height: 1100 };
async function newContext(options = {}) {
  const context = await browser.newContext({ viewport: VIEW, locale: 'en-US', ...options });
  if (options.stillClock !== false) await context.addInitScript(holdClock, CLOCK_MS);
  return context;
}

async function started(page) {
  await page.waitForFunction(() => window.Module && Module.calledRun, null, { timeout: 30000 });
}

// The canvas's 640 x 480 pixels as RGB bytes.
async function canvasPixels(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array(c.width * c.height * 3);
    for (let i = 0, j = 0; i < d.length; i += 4) {
      rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2];
    }
    let s = '';
    for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// Pixels that differ between two RGB frames, inside a rectangle.
function differing(a, b, rect = { x: 0, y: 0, w: 640, h: 480 }) {
  let n = 0;
  for (let y = rect.y; y < rect.y + rect.h; y++) {
    for (let x = rect.x; x < rect.x + rect.w; x++) {
      const i = (y * 640 + x) * 3;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
    }
  }
  return n;
}

// Page coordinates of a frame point.
async function toPage(page, p) {
  const box = await page.locator('#canvas').boundingBox();
  return { x: box.x + (p.x + 0.5) * box.width / 640, y: box.y + (p.y + 0.5) * box.height / 480 };
}
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until the canvas shows `frame` exactly; false after the time-out.
async function showsFrame(page, rgb, ms = 5000) {
  for (let t = 0; t < ms; t += 100) {
    if (differing(await canvasPixels(page), rgb) === 0) return true;
    await wait(100);
  }
  return false;
}

// The CPU time in seconds of this test's Chromium processes, from /proc.
function chromiumCpuSeconds() {
  const root = process.pid;
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      children.set(+entry, { ppid: +fields[1], cpu: /chrom/i.test(name) ? +fields[11] + +fields[12] : 0 });
    } catch { /* gone */ }
  }
  let ticks = 0;
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    const me = children.get(pid);
    if (me) ticks += me.cpu;
    for (const [child, info] of children) if (info.ppid === pid) todo.push(child);
  }
  return ticks / 100;  // USER_HZ
}
async function coreShare(seconds) {
  const before = chromiumCpuSeconds();
  await wait(seconds * 1000);
  return (chromiumCpuSeconds() - before) / seconds;
}

try {
  // ---- the hooks through the address: the frames equal the desktop's ---------------------
  const shotCases = [
    { name: 'opening', hooks: {} },
    // The selection screen itself, as it opens and with its previews and
    // strips moved on.
    { name: 'selection', hooks: { ZORVEX_SHOT_SELECT: '0' } },
    { name: 'selection-40', hooks: { ZORVEX_SHOT_SELECT: '40' } },
    { name: 'selection-333', hooks: { ZORVEX_SHOT_SELECT: '333' } },
  ];
  GAME_HOOKS.forEach(([ticks, fire], i) => {
    shotCases.push({ name: `game${i + 1}-start`, hooks: { PORT_ROUND: String(i + 1) } });
    shotCases.push({
      name: `game${i + 1}`,
      hooks: { PORT_ROUND: String(i + 1), PORT_TICKS: String(ticks), PORT_FIRE: String(fire) },
    });
  });
  const desktop = {};
  const shotContext = await newContext();
  for (const c of shotCases) {
    desktop[c.name] = desktopShot(c.hooks, c.name);
    const page = await openPage(shotContext, 'shot ' + c.name);
    const query = new URLSearchParams({ ...c.hooks, PORT_SHOT: '/shot.ppm' });
    await page.goto(base + '?' + query);
    await page.waitForFunction(() => window.zvEnded, null, { timeout: 60000 });
    const web = Buffer.from(await page.evaluate(() => {
      let s = '';
      for (const b of Module.FS.readFile('/shot.ppm')) s += String.fromCharCode(b);
      return btoa(s);
    }), 'base64');
    fs.writeFileSync(path.join(work, c.name + '.web.ppm'), web);
    check(web.equals(desktop[c.name]),
      `${c.name}: the page's frame (${web.length} bytes) differs from the desktop's (${desktop[c.name].length} bytes)`);
    await page.close();
  }
  // The steps moved the selection screen on (so the frames above are not
  // all one picture).
  check(differing(pixmapPixels(desktop.selection).rgb, pixmapPixels(desktop['selection-40']).rgb) > 500 &&
    differing(pixmapPixels(desktop['selection-40']).rgb, pixmapPixels(desktop['selection-333']).rgb) > 500,
  'the selection screen\'s steps move its previews and strips');
  await shotContext.close();
  say(`${shotCases.length} hook frames equal the desktop's byte for byte`);

  // ---- the page: loading, the opening animation, Return, the selection screen ---------------
  const context = await newContext();
  const page = await openPage(context, 'mouse');
  const t0 = Date.now();
  await page.goto(base);
  await started(page);
  await page.waitForFunction(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < d.length; i += 4 * 97) if (d[i] || d[i + 1] || d[i + 2]) return true;
    return false;
  }, null, { timeout: 10000, polling: 'raf' });
  const firstFrameMs = Date.now() - t0;
  say(`first frame ${firstFrameMs} ms after the page was asked for`);
  check(await page.evaluate(() => document.title) === 'Zorvex', 'the page title is Zorvex');
  check(await page.evaluate(() => document.activeElement.id) === 'canvas',
    'the canvas has the keyboard focus at once');
  const box = await page.locator('#canvas').boundingBox();
  check(Math.round(box.width) === 1280 && Math.round(box.height) === 960,
    `the frame is shown at twice its size in a ${VIEW.width} x ${VIEW.height} window (${box.width} x ${box.height})`);
  // The opening animation moves on: within four seconds its picture changes.
  const opening1 = await canvasPixels(page);
  let opening2 = opening1;
  let openingMoved = 0;
  for (let t = 0; t < 4000 && openingMoved <= 200; t += 250) {
    await wait(250);
    opening2 = await canvasPixels(page);
    openingMoved = differing(opening1, opening2);
  }
  check(openingMoved > 200, `the opening animation moves (${openingMoved} pixels changed)`);
  const audioState = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext &&
    Module.SDL2.audioContext.state);
  await page.keyboard.press('Enter');
  await wait(600);
  // (Headless Chromium lets sound start before any gesture, so only the
  // sound running is checked here.)
  check(await audioState() === 'running', 'the sound runs once a key was pressed');
  const selection = await canvasPixels(page);
  check(differing(selection, opening2) > 20000, 'Return leaves the opening animation');
  // F11, the program's full-screen key, and the page's button.
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement, null, { timeout: 3000 }).catch(() => {});
  check(await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id) === 'stage',
    'F11 shows the frame full screen');
  await page.keyboard.press('F11');
  await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 3000 }).catch(() => {});
  check(await page.evaluate(() => !document.fullscreenElement), 'F11 again leaves full screen');
  await page.click('#full');
  await page.waitForFunction(() => document.fullscreenElement, null, { timeout: 3000 }).catch(() => {});
  check(await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id) === 'stage',
    'the full-screen button shows the frame full screen');
  await page.click('#full', { force: true }).catch(() => {});
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  await wait(300);
  check(await page.evaluate(() => document.activeElement.id) === 'canvas',
    'the keys go to the game again after the button');
  const idle = await coreShare(5);
  say(`selection screen: Chromium uses ${(idle * 100).toFixed(1)}% of a core`);
  // The program's passes: an idle screen runs one per step (51 ms), not one
  // per browser frame.
  const selectPasses = await passesIn(page, 2000);
  say(`selection screen: ${selectPasses} passes of the program's loop in 2 s`);
  check(selectPasses <= 50, 'the selection screen runs its loop only when a step is due');

  // ---- each game by a click on its panel, played with the mouse ------------------------------
  let playShare = 0;
  for (let game = 1; game <= 6; game++) {
    const at = await toPage(page, PANELS[game - 1]);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.up();
    // The start box over the still game is the desktop's frame exactly; the
    // canvas, scaled on the screen, shows the same picture.
    check(await showsFrame(page, pixmapPixels(desktop[`game${game}-start`]).rgb),
      `game ${game}: a click on its panel shows the game's start box as on the desktop`);
    const shot = await page.locator('#canvas').screenshot();
    const scaledSame = await page.evaluate(async ([png, want]) => {
      const img = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, img.width, img.height).data;
      const rgb = Uint8Array.from(atob(want), (ch) => ch.charCodeAt(0));
      const sx = img.width / 640, sy = img.height / 480;
      let bad = 0;
      for (let y = 0; y < 480; y++) {
        for (let x = 0; x < 640; x++) {
          const i = (Math.floor((y + 0.5) * sy) * img.width + Math.floor((x + 0.5) * sx)) * 4;
          const j = (y * 640 + x) * 3;
          if (d[i] !== rgb[j] || d[i + 1] !== rgb[j + 1] || d[i + 2] !== rgb[j + 2]) bad++;
        }
      }
      return { w: img.width, h: img.height, bad };
    }, [shot.toString('base64'), pixmapPixels(desktop[`game${game}-start`]).rgb.toString('base64')]);
    check(Math.abs(scaledSame.w - 1280) <= 1 && Math.abs(scaledSame.h - 960) <= 1 && scaledSame.bad === 0,
      `game ${game}: the canvas on the screen is the frame at twice its size (${JSON.stringify(scaledSame)})`);
    // OK by a click.
    const ok = await toPage(page, START_OK);
    await page.mouse.move(ok.x, ok.y);
    await page.mouse.down();
    await page.mouse.up();
    await wait(500);
    const playing = await canvasPixels(page);
    check(differing(playing, pixmapPixels(desktop[`game${game}-start`]).rgb,
      { x: 194, y: 153, w: 248, h: 172 }) > 5000, `game ${game}: a click on OK closes the start box`);
    check(await reacts(page, game, 'mouse') || await reacts(page, game, 'mouse'),
      `game ${game}: the game follows the pointer`);
    if (game === 1) {
      playShare = await coreShare(5);
      const playPasses = await passesIn(page, 2000);
      await page.keyboard.press('Space');   // pause
      await wait(300);
      const pausedPasses = await passesIn(page, 2000);
      await page.keyboard.press('Space');
      say(`game 1: ${playPasses} passes in 2 s in play, ${pausedPasses} paused`);
      check(playPasses >= 60 && playPasses > 2 * selectPasses,
        'a game in play runs a pass in every browser frame');
      check(pausedPasses <= 10, 'a paused game runs its loop only now and then');
    }
    await leaveGame(page, selection);
    check(differing(await canvasPixels(page), selection, PROMPT) === 0,
      `game ${game}: Esc and Yes lead back to the selection screen`);
  }
  say(`in play: Chromium uses ${(playShare * 100).toFixed(1)}% of a core`);
  await context.close();

  // ---- touch: a finger starts each game and steers it ------------------------------------------
  const touchContext = await newContext({ hasTouch: true });
  const touchPage = await openPage(touchContext, 'touch');
  await touchPage.goto(base);
  await started(touchPage);
  await wait(300);
  let at = await toPage(touchPage, { x: 320, y: 240 });
  await touchPage.touchscreen.tap(at.x, at.y);   // a tap takes the opening animation away
  await wait(600);
  for (let game = 1; game <= 6; game++) {
    at = await toPage(touchPage, PANELS[game - 1]);
    await touchPage.touchscreen.tap(at.x, at.y);
    check(await showsFrame(touchPage, pixmapPixels(desktop[`game${game}-start`]).rgb),
      `game ${game}: a tap on its panel starts it`);
    at = await toPage(touchPage, START_OK);
    await touchPage.touchscreen.tap(at.x, at.y);
    await wait(400);
    check(await reacts(touchPage, game, 'touch') || await reacts(touchPage, game, 'touch'),
      `game ${game}: the game follows a finger`);
    await leaveGame(touchPage, pixmapPixels(desktop.selection).rgb);
  }
  await touchContext.close();

  // ---- a score by name entry stays over a reload; two tabs keep both scores ---------------------
  // (In a browser without the Web Locks API, hidden here: the saves then
  // go at once, each tab reading again what another saved.)
  const scoreContext = await newContext({ stillClock: false });
  await scoreContext.addInitScript(() => Object.defineProperty(navigator, 'locks', { value: undefined }));
  const tabA = await openPage(scoreContext, 'tab A');
  const tabB = await openPage(scoreContext, 'tab B');
  // Each tab's clock stands at its own second, for a game that earns a place.
  await tabA.addInitScript(holdClock, CLOCK_MS + 11000);
  await tabB.addInitScript(holdClock, CLOCK_MS + 12000);
  // Tab B is open before tab A saves, and saves after it without a reload.
  await tabB.goto(base + GAME_TO_END);
  await started(tabB);
  await tabA.goto(base + GAME_TO_END);
  await started(tabA);
  await enterScore(tabA, 'Ada');
  await tabB.waitForFunction(() => Module.storeReads >= 1, null, { timeout: 10000 });
  await enterScore(tabB, 'Bob');
  await tabA.waitForFunction(() => Module.storeReads >= 1, null, { timeout: 10000 });
  await tabA.goto(base);
  await started(tabA);
  const stored = await storedScores(tabA);
  check(holdsName(stored, 'Ada') && holdsName(stored, 'Bob'),
    `after a reload the stored scores hold both tabs' names (${JSON.stringify(stored.slice(0, 200))})`);
  // The boards from the selection screen show them: not the boards of an empty store.
  await tabA.keyboard.press('Enter');
  await wait(400);
  await tabA.keyboard.press('Enter');
  await wait(600);
  const boards = await canvasPixels(tabA);
  const emptyContext = await newContext({ stillClock: false });
  const empty = await openPage(emptyContext, 'empty store');
  await empty.goto(base);
  await started(empty);
  await wait(300);
  await empty.keyboard.press('Enter');
  await wait(400);
  await empty.keyboard.press('Enter');
  await wait(600);
  const emptyBoards = await canvasPixels(empty);
  check(differing(boards, emptyBoards, { x: 120, y: 100, w: 400, h: 280 }) > 100,
    'the boards after a reload show the entered scores');
  await emptyContext.close();
  await scoreContext.close();

  // ---- two tabs saving at the same moment keep both scores ------------------------------------
  // Each round both tabs play a game to its end and type a fresh name, then
  // Return is pressed in both at once; the next start of each tab reads both
  // names from storage. (The two tabs' scores stay the same from round to
  // round, so the newest names always keep their places on the lists.)
  const lost = await raceRounds(RACE_ROUNDS);
  check(lost.length === 0, `two tabs saving at once over ${RACE_ROUNDS} rounds lost ${lost.join(', ')}`);
  say(`two tabs saving at the same moment, ${RACE_ROUNDS} rounds: ${lost.length} of ${2 * RACE_ROUNDS} names lost`);

  // ---- erasing every list reaches the page's storage -------------------------------------------
  const eraseContext = await newContext({ stillClock: false });
  const eraser = await openPage(eraseContext, 'erase');
  await eraser.addInitScript(holdClock, CLOCK_MS + 11000);
  await eraser.goto(base + GAME_TO_END);
  await started(eraser);
  await enterScore(eraser, 'Cyd');
  await eraser.goto(base);
  await started(eraser);
  check(holdsName(await storedScores(eraser), 'Cyd'), 'a name entered is in storage after a reload');
  await wait(300);
  await eraser.keyboard.press('Enter');         // the opening animation away
  await wait(400);
  await eraser.keyboard.press('Enter');         // the boards
  await wait(600);
  await eraser.keyboard.press('Shift+R');       // erase every list?
  await wait(300);
  await eraser.keyboard.press('y');
  await eraser.waitForFunction(() => Module.storedSaves > 0, null, { timeout: 10000 }).catch(() => {});
  await eraser.goto(base);
  await started(eraser);
  const erased = await storedScores(eraser);
  check(!holdsName(erased, 'Cyd'), `after erasing every list and a reload no name is stored (${JSON.stringify(erased)})`);
  await eraseContext.close();

  // ---- a phone, a tablet: the frame as large as the screen lets it be ---------------------------
  for (const c of SCREENS) {
    const screenContext = await newContext({
      viewport: c.viewport, deviceScaleFactor: c.ratio, hasTouch: true, isMobile: c.mobile,
    });
    const screenPage = await openPage(screenContext, c.name);
    await screenPage.goto(base);
    await started(screenPage);
    const shown = await screenPage.evaluate(() => {
      const c = document.getElementById('canvas').getBoundingClientRect();
      const b = document.getElementById('below').getBoundingClientRect();
      return {
        w: c.width, h: c.height, left: c.left, top: c.top, right: c.right, bottom: c.bottom,
        below: { left: b.left, top: b.top, right: b.right, bottom: b.bottom },
        rendering: getComputedStyle(document.getElementById('canvas')).imageRendering,
        vw: innerWidth, vh: innerHeight,
      };
    });
    const apart = shown.below.left >= shown.right - 0.5 || shown.below.top >= shown.bottom - 0.5;
    check(Math.abs(shown.w - c.want.w) < 0.6 && Math.abs(shown.h - c.want.h) < 0.6 && apart &&
      shown.left >= 0 && shown.top >= 0 && shown.right <= shown.vw + 0.5 && shown.bottom <= shown.vh + 0.5 &&
      shown.rendering === 'pixelated',
    `${c.name}: the frame is shown ${c.want.w} x ${c.want.h} CSS pixels, crisp, beside or above its line (${JSON.stringify(shown)})`);
    // Unblurred at any scale: every device pixel of the canvas on the screen
    // is one of the frame's pixels it covers (a still frame: the start box).
    await screenPage.goto(base + '?PORT_ROUND=1');
    await started(screenPage);
    check(await showsFrame(screenPage, pixmapPixels(desktop['game1-start']).rgb),
      `${c.name}: the page shows game 1's start box`);
    const blurred = await blurredPixels(screenPage, c.ratio, pixmapPixels(desktop['game1-start']).rgb);
    check(blurred.bad === 0, `${c.name}: the frame on the screen is unblurred (${JSON.stringify(blurred)})`);
    await screenContext.close();
  }

  // ---- offline once loaded: the service worker's copy starts the page --------------------------
  const offContext = await newContext();
  const online = await openPage(offContext, 'online');
  await online.goto(base);
  await started(online);
  await online.waitForFunction(async () => {
    const names = await caches.keys();
    if (!names.length) return false;
    const store = await caches.open(names[0]);
    return (await store.keys()).length >= 6 && !!navigator.serviceWorker.controller;
  }, null, { timeout: 20000, polling: 250 });
  await offContext.setOffline(true);
  const offline = await offContext.newPage();
  offline.on('pageerror', (e) => problems.push(`offline: page error: ${e.message}`));
  await offline.goto(base);
  await started(offline);
  await wait(1500);
  const offlineFrame = await canvasPixels(offline);
  const drawn = differing(offlineFrame, Buffer.alloc(offlineFrame.length));
  check(drawn > 20000,
    `with the network gone the page starts from its offline copy and draws (${drawn} pixels drawn)`);
  await offContext.close();
} catch (e) {
  failures++;
  console.error('web test: FAILED: ' + (e.stack || e));
} finally {
  for (const p of problems) console.error('web test: FAILED: ' + p);
  failures += problems.length;
  await browser.close();
  server.kill();
  if (!failures) fs.rmSync(work, { recursive: true, force: true });
  else console.error('web test: frames kept in ' + work);
}

// Device pixels of the canvas on the screen that are none of the (up to
// four) frame pixels nearest to them: a scaled frame without blur has none.
// (Where the canvas sits at half a CSS pixel, the browser puts it on a
// whole device pixel either side; its outer row and column are left out.)
async function blurredPixels(page, ratio, rgb) {
  const shot = await page.screenshot();
  const box = await page.locator('#canvas').boundingBox();
  const cut = [box.x, box.y, box.width, box.height].map((v) => Math.round(v * ratio));
  return page.evaluate(async ([png, want, [cx, cy, cw, ch]]) => {
    const whole = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
    const g = new OffscreenCanvas(whole.width, whole.height).getContext('2d');
    g.drawImage(whole, 0, 0);
    const d = g.getImageData(0, 0, whole.width, whole.height).data;
    const src = Uint8Array.from(atob(want), (c) => c.charCodeAt(0));
    const sx = 640 / cw, sy = 480 / ch;
    let best = Infinity;
    for (const oy of [-1, 0, 1]) {
      for (const ox of [-1, 0, 1]) {
        let bad = 0;
        for (let y = 1; y < ch - 1; y++) {
          const fy = (y + 0.5) * sy - 0.5;
          const ys = [Math.max(0, Math.floor(fy)), Math.min(479, Math.ceil(fy))];
          for (let x = 1; x < cw - 1; x++) {
            const fx = (x + 0.5) * sx - 0.5;
            const xs = [Math.max(0, Math.floor(fx)), Math.min(639, Math.ceil(fx))];
            const i = ((cy + oy + y) * whole.width + cx + ox + x) * 4;
            let one = false;
            for (const py of ys) {
              for (const px of xs) {
                const j = (py * 640 + px) * 3;
                if (d[i] === src[j] && d[i + 1] === src[j + 1] && d[i + 2] === src[j + 2]) one = true;
              }
            }
            if (!one) bad++;
          }
        }
        best = Math.min(best, bad);
      }
    }
    return { w: cw, h: ch, bad: best };
  }, [shot.toString('base64'), rgb.toString('base64'), cut]);
}

async function passesIn(page, ms) {
  const before = await page.evaluate(() => Module.loopPasses);
  await wait(ms);
  return (await page.evaluate(() => Module.loopPasses)) - before;
}

// Esc, Yes, and the boards closed: back to the selection screen.
// Back to the selection screen: Esc and Yes, then Esc closes the boards. A
// game that ended meanwhile (a finger held down on Spore Squad can lose it)
// shows its game-over box and perhaps name entry instead: Return goes on
// through them (a blank name asks once, then is left out) and the boards.
async function leaveGame(page, selection) {
  await page.keyboard.press('Escape');
  await wait(200);
  await page.keyboard.press('y');
  await wait(300);
  await page.keyboard.press('Escape');
  await wait(600);
  for (let i = 0; i < 8 && differing(await canvasPixels(page), selection, PROMPT) !== 0; i++) {
    await page.keyboard.press('Enter');
    await wait(500);
  }
}

// Keeps a frame for looking at when something fails.
function keep(name, rgb) {
  fs.writeFileSync(path.join(work, name + '.ppm'),
    Buffer.concat([Buffer.from('P6\n640 480\n255\n'), rgb]));
}

// Rounds of two tabs (two windows) pressing Return on their name entries at
// the same moment. Each round has a fresh store, so both scores earn places
// whatever they are. Returns the names not stored.
async function raceRounds(rounds) {
  const lost = [];
  for (let round = 0; round < rounds; round++) {
    const context = await newContext({ stillClock: false });
    // Tab B in a window of its own: a tab behind another gets only a few
    // browser frames a second.
    const tabA = await openPage(context, 'race A');
    const [tabB] = await Promise.all([context.waitForEvent('page'),
      tabA.evaluate(() => window.open('about:blank', '', 'popup,noopener,width=1400,height=1100'))]);
    const tabs = [tabA, watchPage(tabB, 'race B')];
    await tabs[0].addInitScript(holdClock, CLOCK_MS + 11000);
    await tabs[1].addInitScript(holdClock, CLOCK_MS + 12000);
    const tag = String.fromCharCode(97 + round);
    const names = [`Ann${tag}`, `Bea${tag}`];
    await Promise.all(tabs.map((tab, i) => toNameEntry(tab, names[i])));
    await Promise.all(tabs.map((tab) => tab.keyboard.press('Enter')));
    await Promise.all(tabs.map((tab) => tab.waitForFunction(() => Module.storedSaves > 0, null, { timeout: 10000 })));
    await tabs[round % 2].goto(base);
    await started(tabs[round % 2]);
    const stored = await storedScores(tabs[round % 2]);
    for (const name of names) {
      if (holdsName(stored, name)) continue;
      lost.push(name);
      console.error(`web test: ${name} is not in ${JSON.stringify(stored)}`);
    }
    await context.close();
  }
  return lost;
}

// Plays a game, loaded with GAME_TO_END, to its end under the abort box (the hooks' steps run there),
// then types `name` on the name entry: real keys for all but the last
// letter, which comes as the on-screen keyboard types it. Return is left.
// The game runs in real time beside whatever else the machine does: where
// the name entry did not come, the page is loaded again, up to three times.
async function toNameEntry(page, name) {
  let entry = false;
  for (let attempt = 0; attempt < 3 && !entry; attempt++) {
    if (attempt > 0 || !page.url().includes(GAME_TO_END)) {
      await page.goto(base + GAME_TO_END);
      await started(page);
    }
    await wait(300);
    await page.keyboard.press('Enter');    // OK on the start box
    await wait(300);
    await page.keyboard.press('Escape');   // the abort box: the steps run to the game's end
    await wait(1500);
    await page.keyboard.press('n');
    await wait(600);
    // Past the game-over box, once it is up, to the name entry.
    for (let i = 0; i < 15 && !entry; i++) {
      await page.keyboard.press('Enter');
      await wait(400);
      entry = await page.evaluate(() => document.activeElement.id) === 'keys';
    }
    keep(`${name}-entry-${attempt}`, await canvasPixels(page));
  }
  check(entry, `${name}: the name entry brings up the on-screen keyboard's field`);
  await page.keyboard.type(name.slice(0, -1), { delay: 50 });
  await page.keyboard.insertText(name.slice(-1));
  await wait(200);
}

// The same, Return pressed, and waits until the save is in the page's storage.
async function enterScore(page, name) {
  await page.bringToFront();
  const saves = await page.evaluate(() => Module.storedSaves);
  await toNameEntry(page, name);
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => Module.storedSaves > n, saves, { timeout: 10000 });
}

// The score file as the page's storage holds it, read at the page's start.
async function storedScores(page) {
  return page.evaluate(() => {
    const file = '/libsdl/zorvex/Zorvex/ZORVEX.HI';
    return FS.analyzePath(file).exists ? new TextDecoder().decode(Module.FS.readFile(file)) : '';
  });
}
function holdsName(stored, name) {
  return new RegExp(`(^|[=;])${name}=\\d`, 'm').test(stored);
}

// Whether the game's figure follows the pointer (or a finger): where it
// moves, the field changes more between a pointer at the top left and one at
// the bottom right than it does by itself in the same time. The games run
// in real time beside whatever else the machine does, so a check that
// fails is tried once more.
async function reacts(page, game, how) {
  const left = await toPage(page, { x: FIELD.x + 90, y: FIELD.y + 60 });
  const right = await toPage(page, { x: FIELD.x + FIELD.w - 90, y: FIELD.y + 270 });
  let cdp = null;
  if (how === 'touch') {
    cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: left.x, y: left.y }] });
  } else {
    await page.mouse.move(left.x, left.y, { steps: 4 });
  }
  // Some figures walk: they are given time to arrive.
  await wait(2000);
  const a1 = await canvasPixels(page);
  await wait(400);
  const a2 = await canvasPixels(page);
  if (cdp) {
    for (let i = 1; i <= 8; i++) {
      await cdp.send('Input.dispatchTouchEvent', {
        type: 'touchMove',
        touchPoints: [{ x: left.x + (right.x - left.x) * i / 8, y: left.y + (right.y - left.y) * i / 8 }],
      });
    }
  } else {
    await page.mouse.move(right.x, right.y, { steps: 8 });
  }
  await wait(1500);
  const b = await canvasPixels(page);
  if (cdp) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await cdp.detach();
  }
  keep(`game${game}-${how}-left`, a2);
  keep(`game${game}-${how}-right`, b);
  const band = PLAYER_BANDS[game - 1];
  const rect = { x: FIELD.x + band.x, y: FIELD.y + band.y, w: band.w, h: band.h };
  const still = differing(a1, a2, rect);
  const moved = differing(a2, b, rect);
  say(`game ${game} (${how}): ${still} pixels change by themselves, ${moved} with the pointer moved`);
  return moved > still + 300;
}

say(failures ? `${failures} faults` : 'all checks passed');
process.exit(failures ? 1 : 0);
