// Figures of the running ZOBRIN.exe under Wine, printed, never asserted:
// - the start-up time: from the launch to the console answering, on a
//   first start (the library and the catalogue written from the
//   executable's own copies) and on a later start in the same folder;
// - the detection latency: from a browser's /newProcess report to the
//   site's program running (its first log line), over several visits; and
//   from a title change of a browser found by its windows, with no report,
//   to the program running, over ten visits (under Wine, where no window
//   event arrives, on the passes once a second);
// - one detection pass over 200 top-level windows of which fifteen belong
//   to five browsers (zobrin-detect-bench.exe);
// - the idle cost of the detection loop: the CPU time ZOBRIN.exe and the
//   wineserver use over a minute with a browser found by its windows whose
//   title shows no site, against the same minute with DetectWeb off, and
//   its resident memory over that minute.
// - 전체 시작 (기본 목록, 한 사이트만 설치): /allStopAndStart?cmd=start over
//   the default catalogue with the stand-in plug-in in place of the two
//   programs of 학점은행 and nothing else installed, from the request to
//   its answer, over several runs (each after a 전체 정지);
// Needs WINEPREFIX and a display (zobrin_wine_up), ZOBRIN_EXE,
// ZOBRIN_TEST_PLUGIN, ZOBRIN_TEST_BROWSER and ZOBRIN_DETECT_BENCH. Pages
// that the program opens go to the tests' recorder, never to a browser.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openStandInBrowser } from '../e2e/browser.mjs';
import { exe, start, pageGet, windowsPath, installBrowserRecorder } from '../e2e/zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const browser = process.env.ZOBRIN_TEST_BROWSER;
const visits = Number(process.env.ZOBRIN_WATCH_VISITS || 5);
const windowVisits = Number(process.env.ZOBRIN_WINDOW_VISITS || 10);
const detectBench = process.env.ZOBRIN_DETECT_BENCH;
const starts = Number(process.env.ZOBRIN_STARTS || 5);
const idleSeconds = Number(process.env.ZOBRIN_IDLE_SECONDS || 60);
const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

const settle = (ms) => new Promise((r) => setTimeout(r, ms));
const children = [];

async function until(check, what, timeoutMs = 60000, stepMs = 10) {
  for (const end = Date.now() + timeoutMs; Date.now() < end; await settle(stepMs)) {
    const value = await check();
    if (value) return value;
  }
  throw new Error(`timed out waiting for ${what}`);
}

function launch(file, args) {
  const child = spawn('wine', [file, ...args], { stdio: 'ignore' });
  children.push(child);
  return child;
}

// The time runs from the launch to the console's first answer, asked for
// every 5 ms.
async function startZobrin(dir, config) {
  if (!fs.existsSync(path.join(dir, 'ZOBRIN.exe'))) fs.copyFileSync(exe, path.join(dir, 'ZOBRIN.exe'));
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(config));
  const t0 = process.hrtime.bigint();
  const z = start(dir, { env: { ZOBRIN_PLUGIN_LOG: windowsPath(path.join(dir, 'plugin.log')) } });
  children.push(z.child);
  const port = await z.console(60000, 5);
  return { ...z, port, startMs: Number(process.hrtime.bigint() - t0) / 1e6 };
}

// Start-ups with the default catalogue and RunAllStop on, as a user's
// first start has them, but without opening the page.
async function startup() {
  const first = [];
  const later = [];
  for (let i = 0; i < starts; ++i) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-start-bench-'));
    for (const list of [first, later]) {
      const z = await startZobrin(dir, { BootOpenWeb: false, UseWinNoti: false });
      list.push(z.startMs);
      z.child.kill('SIGKILL');
      await new Promise((r) => z.child.on('exit', r));
    }
  }
  const line = (xs) => {
    xs.sort((a, b) => a - b);
    return `min ${xs[0].toFixed(0)} ms, median ${xs[Math.floor(xs.length / 2)].toFixed(0)} ms, max ${xs[xs.length - 1].toFixed(0)} ms`;
  };
  console.log(`start-up to the console answering, ${starts} folders: first start (writes its files) ${line(first)}; ` +
    `later start ${line(later)}`);
}

function memoryKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(status)[1]);
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}

async function openBrowser(dir, title) {
  const info = path.join(dir, `browser-${children.length}.json`);
  launch(browser, ['--title', title, '--info', windowsPath(info)]);
  return until(() => fs.existsSync(info) && JSON.parse(fs.readFileSync(info, 'utf8')), 'the browser window');
}

const report = (port, route, query) => pageGet(port, `/${route}?${query}&dn=${Math.floor(Date.now() / 1000) | 0}`);

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticks;  // utime, stime
}
// The wineserver of this prefix: another prefix on the machine has its own.
function wineserverPid() {
  const pids = execFileSync('pgrep', ['wineserver'], { encoding: 'utf8' }).trim().split('\n').map(Number);
  const ours = pids.filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`WINEPREFIX=${process.env.WINEPREFIX}`);
    } catch {
      return false;
    }
  });
  if (ours.length !== 1) throw new Error(`${ours.length} wineservers for ${process.env.WINEPREFIX}`);
  return ours[0];
}

async function latency() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-watch-bench-'));
  fs.copyFileSync(plugin, path.join(dir, 'zobrin-test-plugin.exe'));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: [{
      SiteName: '홈택스',
      Process: [{ Name: 'zobrin-test-plugin.exe', CommandLine: `${windowsPath(path.join(dir, 'zobrin-test-plugin.exe'))} -tray` }],
      Service: [],
      NsService: [],
    }],
  }));
  const z = await startZobrin(dir, { DetectWeb: true, UseWinNoti: false });
  const log = path.join(dir, 'plugin.log');
  const lines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).length : 0);
  const figures = [];
  for (let i = 0; i < visits; ++i) {
    const b = await openBrowser(dir, `국세청 홈택스 ${i} - Chrome`);
    const before = lines();
    const t0 = process.hrtime.bigint();
    await report(z.port, 'newProcess', `p=${b.pid}&wh=${b.hwnd}`);
    await until(() => lines() > before, 'the plug-in');
    figures.push(Number(process.hrtime.bigint() - t0) / 1e6);
    await report(z.port, 'delProcess', `p=${b.pid}`);
    await until(async () => !(await pageGet(z.port, '/getProcess')).body.includes('"zobrin-test-plugin.exe"'), 'the stop',
      60000, 200);
    // Spreads the reports over the phase of the once-a-second pass.
    await settle(137 * (i + 1));
  }
  z.child.kill('SIGKILL');
  figures.sort((a, b) => a - b);
  const mean = figures.reduce((a, b) => a + b, 0) / figures.length;
  console.log(`detection latency over ${visits} visits, report to plug-in running: ` +
    `min ${figures[0].toFixed(0)} ms, median ${figures[Math.floor(figures.length / 2)].toFixed(0)} ms, ` +
    `mean ${mean.toFixed(0)} ms, max ${figures[figures.length - 1].toFixed(0)} ms ` +
    `(each: ${figures.map((f) => f.toFixed(0)).join(', ')} ms)`);
}

const spread = (figures) => {
  figures.sort((a, b) => a - b);
  return `min ${figures[0].toFixed(0)} ms, median ${figures[Math.floor(figures.length / 2)].toFixed(0)} ms, ` +
    `max ${figures[figures.length - 1].toFixed(0)} ms (each: ${figures.map((f) => f.toFixed(0)).join(', ')} ms)`;
};

// A background browser (no report) whose one window goes from site to
// site; each site starts a plug-in of its own, so that every visit starts
// one. The time runs from the title command, which the stand-in carries
// out within 50 ms, to the plug-in's first log line.
async function windowLatency() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-window-bench-'));
  const targets = [];
  for (let i = 0; i < windowVisits; ++i) {
    const name = `zobrin-test-plugin-${i}.exe`;
    fs.copyFileSync(plugin, path.join(dir, name));
    targets.push({ SiteName: `사이트${i}번`, Process: [{ Name: name, CommandLine: windowsPath(path.join(dir, name)) }],
      Service: [], NsService: [] });
  }
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: targets }));
  const z = await startZobrin(dir, { DetectWeb: true, UseWinNoti: false });
  const edge = await openStandInBrowser(dir, 'msedge.exe', { title: '새 탭 - Microsoft Edge', stay: true });
  await settle(4000);  // past the first wait of the detection
  const log = path.join(dir, 'plugin.log');
  const lines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).length : 0);
  const figures = [];
  for (let i = 0; i < windowVisits; ++i) {
    const before = lines();
    const t0 = process.hrtime.bigint();
    await edge.title('main', `사이트${i}번 로그인 - Microsoft Edge`);
    await until(() => lines() > before, 'the plug-in');
    figures.push(Number(process.hrtime.bigint() - t0) / 1e6);
    await settle(137 * (i + 1) % 1000);
  }
  await edge.kill();
  z.child.kill('SIGKILL');
  console.log(`detection latency over ${windowVisits} visits, title change of a browser found by its window to ` +
    `plug-in running: ${spread(figures)}`);
}

// The default catalogue, written by the first start, with one site's two
// programs installed as the stand-in plug-in; run by the program given
// (an earlier build for the comparison) or by this build's.
async function allStartOneSiteInstalled(program = exe) {
  const runs = Number(process.env.ZOBRIN_ALL_START_RUNS || 3);
  const installed = [
    'Program Files (x86)/HancomSecure/AnySign4PC/AnySign4PC.exe',
    'Program Files (x86)/Kings/K-Defense/KDefenseAgent.exe',
  ].map((p) => path.join(process.env.WINEPREFIX, 'drive_c', p));
  for (const file of installed) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.copyFileSync(plugin, file);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-all-start-bench-'));
  fs.copyFileSync(program, path.join(dir, 'ZOBRIN.exe'));
  const z = await startZobrin(dir, { BootOpenWeb: false, UseWinNoti: false, RunAllStop: false, DetectWeb: false });
  const figures = [];
  let reply;
  try {
    for (let i = 0; i < runs; ++i) {
      await pageGet(z.port, '/allStopAndStart?cmd=stop');
      const t0 = process.hrtime.bigint();
      const { body } = await pageGet(z.port, '/allStopAndStart?cmd=start');
      reply = body ? JSON.parse(body) : undefined;  // an older program answers with nothing
      figures.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
    await pageGet(z.port, '/allStopAndStart?cmd=stop');
  } finally {
    z.child.kill('SIGKILL');
    await settle(1000);
    for (const file of installed) fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
  const label = program === exe ? '' : ` by ${program}`;
  console.log(`전체 시작 (기본 목록, 한 사이트만 설치)${label}, ${runs} runs: ${spread(figures)}` +
    (reply ? `; done ${reply.Done}, failed ${reply.Failed}, not installed ${reply.NotInstalled}` : ''));
  return figures.sort((a, b) => a - b)[Math.floor(figures.length / 2)];
}

// This build's 전체 시작 and, with ZOBRIN_BEFORE_EXE naming an earlier
// build's ZOBRIN.exe, that one's and the ratio of their medians.
async function allStart() {
  const before = process.env.ZOBRIN_BEFORE_EXE;
  const earlier = before ? await allStartOneSiteInstalled(before) : undefined;
  const now = await allStartOneSiteInstalled();
  if (earlier) console.log(`전체 시작, median before / now: ${(earlier / now).toFixed(1)}×`);
}

// Five browsers of three windows each and another program's 185 windows.
async function scanPass() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-scan-bench-'));
  const opened = [];
  try {
    for (const name of ['chrome.exe', 'msedge.exe', 'firefox.exe', 'whale.exe', 'iexplore.exe']) {
      const b = await openStandInBrowser(dir, name, { title: `새 탭 - ${name}` });
      opened.push(b);
      await b.openMany([['b', `뉴스 - ${name}`], ['c', `메일 - ${name}`]]);
    }
    const other = await openStandInBrowser(dir, 'editor.exe', { title: '문서 0' });
    opened.push(other);
    await other.openMany(Array.from({ length: 184 }, (_, i) => [`w${i + 1}`, `문서 ${i + 1}`]));
    const out = execFileSync('wine', [detectBench], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    console.log(out.trim());
  } finally {
    for (const b of opened) await b.kill();
  }
}

async function idle(detectWeb) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-watch-idle-'));
  const z = await startZobrin(dir, { DetectWeb: detectWeb, UseWinNoti: false });
  const b = await openStandInBrowser(dir, 'msedge.exe', { title: '새 탭 - Microsoft Edge' });
  await settle(5000);  // past the start and the first passes
  const server = wineserverPid();
  const z0 = cpuSeconds(z.child.pid);
  const s0 = cpuSeconds(server);
  const m0 = memoryKiB(z.child.pid);
  await settle(idleSeconds * 1000);
  const used = { program: cpuSeconds(z.child.pid) - z0, server: cpuSeconds(server) - s0, m0, m1: memoryKiB(z.child.pid) };
  await b.kill();
  z.child.kill('SIGKILL');
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
  await settle(1000);
  return used;
}

try {
  installBrowserRecorder();
  await startup();
  await allStart();
  await latency();
  await windowLatency();
  await scanPass();
  const on = await idle(true);
  const off = await idle(false);
  const pct = (s) => `${((s / idleSeconds) * 100).toFixed(3)} %`;
  const both = (u) => u.program + u.server;
  console.log(`idle over ${idleSeconds} s with one browser found by its window: DetectWeb on: ZOBRIN.exe ` +
    `${on.program.toFixed(2)} s (${pct(on.program)} of one core), wineserver ${on.server.toFixed(2)} s, together ` +
    `${pct(both(on))}; DetectWeb off: ZOBRIN.exe ${off.program.toFixed(2)} s (${pct(off.program)}), wineserver ` +
    `${off.server.toFixed(2)} s, together ${pct(both(off))}; the scan's rise: ZOBRIN.exe ` +
    `${pct(on.program - off.program)}, together ${pct(both(on) - both(off))}`);
  const mem = (u) => `${(u.m0.rss / 1024).toFixed(1)} MiB as the idle time begins, ${(u.m1.rss / 1024).toFixed(1)} MiB ` +
    `as it ends, peak ${(u.m1.peak / 1024).toFixed(1)} MiB`;
  console.log(`ZOBRIN.exe resident memory under Wine: DetectWeb on: ${mem(on)}; DetectWeb off: ${mem(off)}`);
} finally {
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
}
// Wine's desktop and the plug-ins that the program started hold its
// standard error open until the caller ends Wine, after this ends.
process.exit(0);
