// ZOBRIN.exe's tray under Wine, driven from outside: the menu opens the two
// pages in the default browser and ends the program.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import fs from 'node:fs';
import { start, freshFolder, eventually, openedPages as opened, snapshot, wine, sleep } from './zobrin.mjs';

const probe = process.env.ZOBRIN_TRAY_PROBE;
const running = [];
after(async () => {
  for (const r of running) await r.stop();
});

function runProbe(...args) {
  const out = execFileSync('wine', [probe, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return JSON.parse(out.trim());
}
// EVENT: right (a right-button release, the default), key-select or
// context-menu, the keyboard's two, which the shell sends with the icon's
// place.
const choose = (position, event = 'right') => runProbe('choose', String(position), event);
// Whether the shell still holds the icon of a tray window, also of one that is gone.
const iconShown = (hwnd) => runProbe('icon', String(hwnd)).icon;

// The guide beside the program, as the exit routine opens it: the shell
// opens the file by its type, and Wine's browser opener then names it by its
// Unix path.
const guideFile = (dir) => `file://${dir}/${encodeURIComponent('사용법.html')}`;

test('the tray menu opens the administration page and the guide, and its last item ends the program', async () => {
  const { base, dir } = freshFolder();
  const log = path.join(base, 'browser.log');
  const zobrin = start(dir, { env: { ZOBRIN_BROWSER_LOG: log } });
  running.push(zobrin);
  const port = await zobrin.port();
  // BootOpenWeb is on in the default settings: the page opens once, about a
  // second after start.
  await eventually(() => (opened(log).length >= 1 ? true : undefined), 'the page at start');
  // The opening address, with a code of its own each time, never the key.
  const openings = () => opened(log).map((u) => {
    const url = new URL(u);
    assert.equal(`${url.origin}${url.pathname}`, `http://127.0.0.1:${port}/open`, u);
    assert.match(url.searchParams.get('code'), /^[0-9a-f]{64}$/, u);
    assert.ok(!u.includes(zobrin.key()), u);
    return url.searchParams.get('code');
  });
  assert.match(zobrin.key(), /^[0-9a-f]{64}$/);
  assert.equal(openings().length, 1);

  // The shell took the icon, and its window answers a button release with
  // the menu, at the cursor.
  const admin = choose(3);
  assert.deepEqual({ tray: admin.tray, menu: admin.menu }, { tray: true, menu: true });
  assert.deepEqual(admin.at, admin.cursor);
  assert.equal(iconShown(admin.hwnd), true);
  await eventually(() => (opened(log).length >= 2 ? true : undefined), 'the administration page');
  assert.equal(new Set(openings()).size, 2);

  choose(1);
  await eventually(() => (opened(log).length >= 3 ? true : undefined), 'the guide');
  assert.equal(opened(log)[2], `http://127.0.0.1:${port}/guide`);
  assert.equal(zobrin.child.exitCode, null, 'opening pages leaves the program running');

  choose(5);
  const { code } = await zobrin.exited;
  assert.equal(code, 0);
  // The exit routine opens the guide on its way out: the file, as the console
  // ends with the program.
  await eventually(() => (opened(log).length >= 4 ? true : undefined), 'the guide at exit');
  assert.equal(opened(log)[3], guideFile(dir));
  // Each page went through the desktop's shell: one that it failed would
  // have left the shell's error on the standard output, then gone through
  // start.
  assert.match(zobrin.output(), /^console port \d+\r?\n$/);
});

test('a new taskbar while the icon is still shown keeps the icon, and the exit removes it', async () => {
  const { base, dir } = freshFolder();
  const log = path.join(base, 'browser.log');
  const zobrin = start(dir, { env: { ZOBRIN_BROWSER_LOG: log } });
  running.push(zobrin);
  await zobrin.port();
  // Explorer announces a new taskbar also when a display's DPI changes, with
  // the icon still in place.
  const sent = runProbe('send', 'taskbar-created');
  assert.deepEqual({ tray: sent.tray, answered: sent.answered, icon: sent.icon }, { tray: true, answered: true, icon: true });
  assert.equal(zobrin.child.exitCode, null);

  choose(5);
  const { code } = await zobrin.exited;
  assert.equal(code, 0);
  assert.equal(iconShown(sent.hwnd), false, 'no dead icon is left in the notification area');
  // Its page at exit, before the next test's program takes over the log.
  await eventually(() => (opened(log).includes(guideFile(dir)) ? true : undefined), 'the guide at exit');
});

// Setup, uninstall, taskkill without /F and the system close the program
// through its tray window: it ends as its exit routine does, but opens no
// page. No page opens at start either, so the log shows any that the end
// opened.
const quiet = '{"BootOpenWeb":false,"RunAllStop":false,"UseWinNoti":false,"DetectWeb":false}';
const endings = [
  { how: 'taskkill without /F', end: (tray) => wine('taskkill', '/PID', String(tray.pid)) },
  {
    how: 'the end of the session',
    end: async (tray, zobrin) => {
      const cancelled = runProbe('send', 'end-session', '0');
      assert.deepEqual({ answered: cancelled.answered, icon: cancelled.icon }, { answered: true, icon: true });
      await sleep(1000);
      assert.equal(zobrin.child.exitCode, null, 'a cancelled end leaves the program running');
      assert.equal(runProbe('send', 'end-session', '1').icon, false, 'the icon is gone when the handler is done');
    },
  },
];
test('Enter and the menu key on the icon open the menu at the icon, as a click does', async () => {
  const { base, dir } = freshFolder();
  fs.writeFileSync(path.join(dir, 'config.json'), quiet);
  const log = path.join(base, 'browser.log');
  const zobrin = start(dir, { env: { ZOBRIN_BROWSER_LOG: log } });
  running.push(zobrin);
  const port = await zobrin.console();
  const page = `http://127.0.0.1:${port}/open?code=`;
  for (const [i, event] of ['key-select', 'context-menu'].entries()) {
    const shown = choose(3, event);
    assert.equal(shown.menu, true, event);
    assert.notDeepEqual(shown.place, shown.cursor);
    assert.deepEqual(shown.at, shown.place, `${event}: the menu opens where the shell says the icon is`);
    await eventually(() => (opened(log).length > i ? true : undefined), `the administration page by ${event}`);
  }
  assert.deepEqual(opened(log).map((u) => u.slice(0, page.length)), [page, page]);

  assert.equal(choose(5, 'key-select').menu, true);
  const { code } = await zobrin.exited;
  assert.equal(code, 0);
  await eventually(() => (opened(log).includes(guideFile(dir)) ? true : undefined), 'the guide at exit');
});

for (const { how, end } of endings) {
  test(`${how} ends the program with status 0, no page and no icon, and leaves its files`, async () => {
    const { base, dir } = freshFolder();
    fs.writeFileSync(path.join(dir, 'config.json'), quiet);
    const log = path.join(base, 'browser.log');
    const zobrin = start(dir, { env: { ZOBRIN_BROWSER_LOG: log } });
    running.push(zobrin);
    await zobrin.console();
    const asked = runProbe('send', 'query-end-session');
    assert.deepEqual({ answered: asked.answered, result: asked.result, icon: asked.icon },
      { answered: true, result: 1, icon: true }, 'the program lets the session end');
    const files = snapshot(dir);

    await end(asked, zobrin);
    const { code } = await Promise.race([zobrin.exited,
      sleep(20000).then(() => { throw new Error('the program did not end'); })]);
    assert.equal(code, 0);
    assert.equal(iconShown(asked.hwnd), false);
    await sleep(2000);
    assert.deepEqual(opened(log), []);
    assert.deepEqual(snapshot(dir), files);
  });
}
