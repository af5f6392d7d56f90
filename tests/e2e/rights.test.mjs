// Whose rights ZOBRIN.exe under Wine lends out. A catalogued plug-in that
// it starts, from the page's 선택 시작 or for a site seen in a browser, runs
// as a child of the session's explorer.exe (and so, on Windows, with the
// user's token), never of ZOBRIN.exe. The system's tools run by their full
// paths from the system folder and work there: stand-ins named like them
// beside the program (net.bat, net.com, taskkill.bat, taskkill.com,
// cmd.bat), where its own start and its cmd.exe children used to look
// first, never run, and the plug-ins still stop and start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, wine, windowsPath, pageGet, eventually, systemTool, startService, startPlugin } from './zobrin.mjs';
import { openStandInBrowser } from './browser.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const marker = process.env.ZOBRIN_MARKER_PROBE;
const service = process.env.ZOBRIN_TEST_SERVICE;
const pluginName = 'zobrin-rights-plugin.exe';
const serviceName = 'ZobrinRightsSvc';
// Not installed: its start is tried, and fails, at every start.
const missingService = 'ZobrinRightsNoSvc';
const site = '권한 은행';
const standIns = ['net.bat', 'net.com', 'taskkill.bat', 'taskkill.com', 'cmd.bat'];

let base;
let dir;
let zobrin;
let port;
const cleanups = [];

const api = (route, params = {}) => pageGet(port, `${route}?${new URLSearchParams(params)}`);
const argumentsLog = () => path.join(dir, 'plugin-arguments.log');
const parentLog = () => path.join(dir, 'plugin-parent.log');
const readIf = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');

// The stand-ins that ran: each leaves a file (a .com is the marker probe,
// a batch file writes one with echo).
const ranStandIns = () => fs.readdirSync(dir).filter((f) => f.endsWith('.ran'));

async function inventory() {
  return JSON.parse((await api('/getProcess')).body);
}
async function pluginRunning() {
  return (await inventory()).Process.some((p) => p.Name === pluginName);
}
async function expectPlugin(running, what, timeoutMs = 30000) {
  await eventually(async () => {
    assert.equal(await pluginRunning(), running, what);
    return true;
  }, what, timeoutMs);
}

// The newest event of the cause, once all its commands have run.
function eventOf(cause, what) {
  return eventually(async () => {
    const events = JSON.parse((await api('/getActivity')).body).Events;
    const found = events.find((e) => e.Cause === cause);
    if (!found) throw new Error(`no ${cause} yet: ${JSON.stringify(events.map((e) => e.Text))}`);
    return found;
  }, what, 30000);
}

// Who started the plug-in, as it wrote it on its start (the newest line).
async function startedBy(what) {
  const line = await eventually(() => readIf(parentLog()).trim().split('\n').filter(Boolean).pop(), what, 30000);
  return JSON.parse(line);
}

function resetLogs() {
  for (const f of [argumentsLog(), parentLog()]) fs.rmSync(f, { force: true });
}

before(async () => {
  assert.ok(plugin && marker && service, 'the stand-ins are named');
  ({ base, dir } = freshFolder('권한 test'));
  const pluginCopy = path.join(dir, pluginName);
  fs.copyFileSync(plugin, pluginCopy);
  for (const name of standIns) {
    const file = path.join(dir, name);
    if (name.endsWith('.com')) fs.copyFileSync(marker, file);
    else fs.writeFileSync(file, `@echo %* >> "%~f0.ran"\r\n`);
  }
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    RunAllStop: true, BootOpenWeb: false, UseWinNoti: false, DetectWeb: true, ProbeIE: true, ProbeChrome: true,
    ProbeFirefox: true, ProbeOldEdge: true, ProbeWhale: true,
  }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: [{
      SiteName: site,
      Process: [{ Name: pluginName, CommandLine: `${windowsPath(pluginCopy)} -tray` }],
      Service: [{ Name: serviceName }, { Name: missingService }],
      NsService: [],
    }],
  }));
  // A running service for the stop's net stop, and the plug-in running
  // before the program starts, for start-up's taskkill.
  wine('sc', 'create', serviceName, 'binPath=', windowsPath(service));
  cleanups.push(() => wine('sc', 'delete', serviceName));
  await startService(serviceName);
  cleanups.push(() => wine('sc', 'stop', serviceName));
  const byHandLog = path.join(dir, 'by-hand.log');
  const byHand = await startPlugin(path.dirname(pluginCopy), path.basename(pluginCopy),
    { args: ['-by-hand'], env: { ZOBRIN_PLUGIN_LOG: windowsPath(byHandLog) } });
  cleanups.push(() => { byHand.stop(); });
  await eventually(() => (readIf(byHandLog) ? true : undefined), 'the plug-in started by hand', 60000);
  const env = { ZOBRIN_PLUGIN_LOG: windowsPath(argumentsLog()), ZOBRIN_PLUGIN_PARENT_LOG: windowsPath(parentLog()) };
  zobrin = start(dir, { env });
  port = await zobrin.console();
  cleanups.push(() => wine('taskkill', '/F', '/IM', pluginName));
});

after(async () => {
  if (zobrin) await zobrin.stop();
  for (const c of cleanups.reverse()) {
    try {
      c();
    } catch {
      // already gone
    }
  }
  fs.rmSync(base, { recursive: true, force: true });
});

test("start-up's stop ends the plug-in and stops the service through the system's own tools", async () => {
  const stop = await eventOf('시작 시 전체 정지', "start-up's stop");
  const cmd = systemTool('cmd.exe');
  assert.deepEqual(stop.Commands, [
    { Command: `${cmd} /D /V:OFF /C ${systemTool('net.exe')} stop ${serviceName}`, Outcome: 'exit 0', Failed: false, Kind: 'exit',
      ExitCode: 0 },
    { Command: `${cmd} /D /V:OFF /C ${systemTool('taskkill.exe')} /IM ${pluginName} /F`, Outcome: 'exit 0',
      Failed: false, Kind: 'exit', ExitCode: 0 },
  ]);
  await expectPlugin(false, 'the plug-in started by hand ended');
  assert.deepEqual(ranStandIns(), [], 'no stand-in beside the program ran');
});

test('선택 시작 starts the plug-in as a child of explorer.exe, in its own folder', async () => {
  resetLogs();
  assert.equal((await api('/selectStart', { siteNames: JSON.stringify([site]) })).status, 200);
  const by = await startedBy('the plug-in started by 선택 시작');
  const self = (await inventory()).Process.find((p) => p.Name === 'ZOBRIN.exe');
  assert.equal(by.parentExe, 'explorer.exe', JSON.stringify(by));
  assert.notEqual(by.parent, self.ProcessId, 'not a child of ZOBRIN.exe');
  assert.equal(by.cwd, windowsPath(dir));
  assert.equal(readIf(argumentsLog()), '["-tray"]\n');

  // The service that once ran reads as running under Wine and gets no
  // start; the one that is not installed is left out without a process, and
  // any other start goes through the system's cmd.exe and net.exe.
  const started = await eventOf('선택 시작', 'the start in the activity');
  const viaCmd = `${systemTool('cmd.exe')} /D /V:OFF /C ${systemTool('net.exe')} start`;
  const skipped = `${systemTool('net.exe')} start ${missingService}`;
  assert.deepEqual(started.Commands.filter((c) => c.Command.includes(missingService)),
    [{ Command: skipped, Outcome: 'skipped: not installed', Failed: false, Kind: 'skipped', Reason: 'not installed' }]);
  assert.ok(started.Commands.every((c) => c.Command.startsWith(viaCmd) || c.Command === skipped
    || c.Command.includes(pluginName)), JSON.stringify(started.Commands));
  assert.deepEqual(started.Commands.filter((c) => c.Command.includes(pluginName)),
    [{ Command: `"${windowsPath(path.join(dir, pluginName))}" -tray`, Outcome: 'started', Failed: false, Kind: 'started' }]);
  assert.deepEqual(ranStandIns(), []);
});

test('전체 정지 ends it again without a stand-in', async () => {
  await expectPlugin(true, 'running after the start');
  assert.equal((await api('/allStopAndStart', { cmd: 'stop' })).status, 200);
  await expectPlugin(false, 'ended by 전체 정지');
  const stop = await eventOf('전체 정지', 'the stop in the activity');
  assert.ok(stop.Commands.some((c) => c.Command.endsWith(`${systemTool('taskkill.exe')} /IM ${pluginName} /F`)
    && c.Outcome === 'exit 0'), JSON.stringify(stop.Commands));
  assert.deepEqual(ranStandIns(), []);
});

test("the watch's start for a site seen in a browser is a child of explorer.exe too", async () => {
  resetLogs();
  const chrome = await openStandInBrowser(dir, 'chrome.exe', { title: `${site} - Chrome` });
  cleanups.push(() => chrome.kill());
  const by = await startedBy('the plug-in started for the site seen');
  assert.equal(by.parentExe, 'explorer.exe', JSON.stringify(by));
  const seen = await eventOf('브라우저에서 사이트 감지 (chrome.exe)', 'the site seen');
  assert.ok(seen.Commands.some((c) => c.Outcome === 'started'), JSON.stringify(seen.Commands));

  await chrome.quit();
  await expectPlugin(false, 'stopped once the browser closed');
  assert.deepEqual(ranStandIns(), [], 'no stand-in beside the program ran');
});
