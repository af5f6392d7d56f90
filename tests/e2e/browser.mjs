// The stand-in browser (tests/win/test_browser.cpp) under a browser's name,
// driven through its command file: each call resolves once the program has
// carried the command out.
import fs from 'node:fs';
import path from 'node:path';
import { windowsPath, sleep, spawnWine } from './zobrin.mjs';

const standIn = process.env.ZOBRIN_TEST_BROWSER;
const idPattern = /^[A-Za-z0-9_.-]{1,64}$/;

let runs = 0;

// Copies the stand-in into dir as exeName (once: a running copy cannot be
// replaced) and starts it there with its first window, of the given style
// and title. With stay, it runs on without windows until quit() instead
// of ending with its last window. Resolves once the program is up.
export async function openStandInBrowser(dir, exeName = 'msedge.exe',
  { stay = false, style = 'visible', title = 'zobrin test browser', timeoutMs = 60000 } = {}) {
  if (!standIn) throw new Error('ZOBRIN_TEST_BROWSER must name zobrin-test-browser.exe');
  const exe = path.join(dir, exeName);
  if (!fs.existsSync(exe)) fs.copyFileSync(standIn, exe);
  const base = path.join(dir, `${path.parse(exeName).name}-run-${++runs}`);
  const commandFile = `${base}.commands`;
  const infoFile = `${base}.json`;
  fs.writeFileSync(commandFile, '');
  const args = [exe, '--style', style, '--title', title, '--commands', windowsPath(commandFile),
    '--info', windowsPath(infoFile)];
  if (stay) args.push('--stay');
  const child = spawnWine(args, { stdio: 'ignore' });
  let exit = null;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve((exit = { code, signal }))));

  const status = () => {
    try {
      return JSON.parse(fs.readFileSync(infoFile, 'utf8'));
    } catch {
      return undefined;  // not written yet
    }
  };
  // The status once the program has carried out `count` lines.
  async function done(count, what) {
    for (const end = Date.now() + timeoutMs; ; await sleep(25)) {
      // Taken before the read: a program that has ended wrote its last
      // status before it did.
      const ended = exit;
      const now = status();
      if (now && now.done >= count) {
        if (now.error) throw new Error(`the stand-in ${exeName} refused a command: ${now.error}`);
        return now;
      }
      if (ended) throw new Error(`the stand-in ${exeName} ended (${JSON.stringify(exit)}) before ${what}`);
      if (Date.now() > end) throw new Error(`the stand-in ${exeName} did not do ${what} in ${timeoutMs} ms`);
    }
  }

  let sent = 0;
  // Several lines in one write are carried out in one read: many windows
  // come quickly that way.
  function send(lines) {
    for (const line of lines) if (/[\r\n]/.test(line)) throw new Error(`a command is one line: ${line}`);
    fs.appendFileSync(commandFile, lines.map((l) => `${l}\n`).join(''));
    sent += lines.length;
    return done(sent, lines.at(-1));
  }
  const checked = (id) => {
    if (!idPattern.test(id)) throw new Error(`not a window id: ${id}`);
    return id;
  };

  const first = await done(0, 'its start');
  return {
    pid: first.pid,
    exited,
    // The window handles by id as last written ("main" is the first window).
    windows: () => (status() ?? first).windows,
    // Each resolves with the window's handle.
    open: async (id, title) => (await send([`open ${checked(id)} ${title}`])).windows[id],
    title: async (id, title) => (await send([`title ${checked(id)} ${title}`])).windows[id],
    // The caption and the sizing frame off, as in full screen, and back.
    fullscreen: async (id) => send([`fullscreen ${checked(id)}`]),
    windowed: async (id) => send([`windowed ${checked(id)}`]),
    // Resolves with the handles of all the windows made: [[id, title], ...].
    openMany: async (windows) => {
      const now = await send(windows.map(([id, title]) => `open ${checked(id)} ${title}`));
      return windows.map(([id]) => now.windows[id]);
    },
    // Resolves once the window is gone; when that was the last one and the
    // program does not stay, once the program has ended as well.
    close: async (id) => {
      const now = await send([`close ${checked(id)}`]);
      if (!stay && Object.keys(now.windows).length === 0) await exited;
    },
    quit: async () => {
      fs.appendFileSync(commandFile, 'quit\n');
      sent += 1;
      return exited;
    },
    // Ends it at once, as a crash would.
    async kill() {
      if (!exit) child.kill('SIGKILL');
      return exited;
    },
  };
}
