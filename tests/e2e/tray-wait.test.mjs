// ZOBRIN.exe started before there is a taskbar, as at a slow logon, under
// Wine. Wine's explorer.exe makes the session's desktop for its first
// window, with the notification area (the Shell_TrayWnd window) at once,
// and ends with the session's last program. It cannot come later to a
// running program: a second explorer.exe /desktop ends at once while the
// desktop exists, and a program that outlives its desktop's explorer does
// not find the next one's taskbar. With the null display driver explorer.exe
// makes the desktop without one, and Shell_NotifyIconW fails as it does
// before Explorer's taskbar is up. So this file holds Wine's taskbar back with that driver,
// and the tray probe plays the taskbar that comes later: a Shell_TrayWnd
// window that holds icons as Explorer does and notes each request. The
// driver is set back at the end, and the file waits for a session with
// Wine's own taskbar again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, eventually, pageGet, wine, windowsPath, sleep, spawnWine } from './zobrin.mjs';

const probe = process.env.ZOBRIN_TRAY_PROBE;
const drivers = 'HKCU\\Software\\Wine\\Drivers';
const running = [];

function runProbe(...args) {
  const out = execFileSync('wine', [probe, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return JSON.parse(out.trim());
}

// A program's window makes the session's desktop when there is none; the
// desktop of a session that is still running keeps its driver, and ends
// about a second after the session's last program (measured: still there
// 0.5 s after, gone 1 s after). Waits, with pauses longer than that, until
// a window of a new program finds a taskbar, or none.
async function sessionWithTaskbar(shown) {
  const end = Date.now() + 60000;
  while (runProbe('taskbar-state').taskbar !== shown) {
    if (Date.now() > end) throw new Error(shown ? "Wine's own taskbar is not back" : "Wine's taskbar is still there");
    await sleep(2000);
  }
}

let restoreDriver = () => {};
before(async () => {
  let oldDriver;
  try {
    oldDriver = /Graphics\s+REG_SZ\s+(.*)/.exec(wine('reg', 'query', drivers, '/v', 'Graphics'))?.[1]?.trim();
  } catch {
    oldDriver = undefined;  // no such value: the default drivers
  }
  wine('reg', 'add', drivers, '/v', 'Graphics', '/d', 'null', '/f');
  // Once, at the end or, should the file stop on its way, on exit.
  restoreDriver = () => {
    restoreDriver = () => {};
    if (oldDriver === undefined) wine('reg', 'delete', drivers, '/v', 'Graphics', '/f');
    else wine('reg', 'add', drivers, '/v', 'Graphics', '/d', oldDriver, '/f');
  };
  process.on('exit', () => restoreDriver());
  await sessionWithTaskbar(false);
});

after(async () => {
  for (const r of running) await r.stop();
  restoreDriver();
  await sessionWithTaskbar(true);
});

// The played taskbar, started now: resolves once its window is up.
async function playTaskbar(log, { quiet }) {
  const child = spawnWine([probe, 'taskbar', windowsPath(log), ...(quiet ? ['quiet'] : [])],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    await exited;
    child.stdout.destroy();
  };
  running.push({ stop });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  await eventually(() => (/"taskbar":\d+/.test(out) ? true : undefined), 'the played taskbar');
  return { stop };
}

// What the played taskbar was asked, with its answers.
const requests = (log) =>
  (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []).map((l) => JSON.parse(l));

// UseWinNoti on: Wine has no toast service, so the start notice goes to the
// balloon, which waits for the icon.
const config = '{"BootOpenWeb":false,"RunAllStop":false,"UseWinNoti":true,"DetectWeb":false}';
const cases = [
  // Past the ten seconds after which the program used to give up and end.
  { how: 'that the tray finds by asking again', quiet: true, waitMs: 12000 },
  { how: 'that announces itself', quiet: false, waitMs: 3000 },
];
for (const { how, quiet, waitMs } of cases) {
  test(`a program started with no taskbar runs on, and gets one icon from a taskbar ${how}`, async () => {
    const { base, dir } = freshFolder();
    fs.writeFileSync(path.join(dir, 'config.json'), config);
    const zobrin = start(dir);
    running.push(zobrin);
    const port = await zobrin.console();
    await sleep(waitMs);
    assert.equal(zobrin.child.exitCode, null, 'the program waits for the taskbar');
    assert.equal((await pageGet(port, '/getVersion')).status, 200, 'its console answers meanwhile');

    const log = path.join(base, 'taskbar.log');
    const taskbar = await playTaskbar(log, { quiet });
    const balloon = await eventually(() => requests(log).find((r) => r.title), 'the waiting start notice');
    // Another tick of the tray's timer, had it been left running, would ask again.
    await sleep(2500);
    const window = requests(log)[0].window;
    assert.deepEqual(requests(log).map((r) => ({ message: r.message, window: r.window, answer: r.answer })), [
      { message: 'add', window, answer: true },
      { message: 'setversion', window, answer: true },
      { message: 'modify', window, answer: true },
    ], 'one icon, added once');
    assert.equal(requests(log)[0].tip, '하로비');
    assert.equal(requests(log)[1].version, 4);
    assert.deepEqual({ title: balloon.title, text: balloon.text }, { title: '실행안내', text: "바람솔's 하로비가 실행되었습니다." });

    // A close request, as taskkill without /F sends it, takes the icon away
    // (the probe's own look at the icon after it is a change of nothing).
    const sent = runProbe('send', 'close');
    assert.equal(sent.hwnd, window);
    const { code } = await zobrin.exited;
    assert.equal(code, 0);
    const removed = await eventually(() => requests(log).find((r) => r.message === 'delete'), 'the icon removed');
    assert.deepEqual({ window: removed.window, answer: removed.answer }, { window, answer: true });
    assert.equal(requests(log).filter((r) => r.message === 'add').length, 1);
    await taskbar.stop();
  });
}
