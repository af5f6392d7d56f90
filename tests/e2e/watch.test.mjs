// A visit under Wine, the real ZOBRIN.exe and real windows: a stand-in
// browser shows a catalogued site, its start is reported to the console as
// the event library reports it, the next detection pass starts the site's
// service and program, and the report of its end stops them again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, wine, eventually, windowsPath, pageGet, sleep, spawnWine, endProgram } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const service = process.env.ZOBRIN_TEST_SERVICE;
const browser = process.env.ZOBRIN_TEST_BROWSER;
const eventProbe = process.env.ZOBRIN_EVENT_PROBE;
const serviceName = 'Zobrin Watch Svc';
const libraryAgent =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/66.0.3359.181 Safari/537.36';

let dir;
let zobrin;
let port;
const children = [];

// The library's two reports, as it sends them.
const report = (route, query) => pageGet(port, `/${route}?${query}&dn=${Math.floor(Date.now() / 1000) | 0}`,
  { headers: { 'X-Requested-With': null, 'User-Agent': libraryAgent } });

async function inventory() {
  const r = await pageGet(port, '/getProcess');
  assert.equal(r.status, 200);
  return JSON.parse(r.body);
}
async function pluginsRunning() {
  const now = await inventory();
  return {
    program: now.Process.some((p) => p.Name === 'zobrin-test-plugin.exe'),
    service: now.Service.some((s) => s.Name === serviceName && s.AcceptStop),
  };
}

// A stand-in browser with one visible captioned window of this title.
async function openBrowser(title) {
  const info = path.join(dir, `browser-${children.length}.json`);
  const child = spawnWine([browser, '--title', title, '--info', windowsPath(info)], { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  children.push({ stop: () => endProgram(child, exited) });
  return eventually(() => (fs.existsSync(info) ? JSON.parse(fs.readFileSync(info, 'utf8')) : undefined),
    'the browser window', 60000);
}

before(async () => {
  for (const [name, value] of Object.entries({ plugin, service, browser, eventProbe })) {
    assert.ok(value, `the test's ${name}`);
  }
  ({ dir } = freshFolder('감시 test'));
  const pluginCopy = path.join(dir, 'zobrin-test-plugin.exe');
  fs.copyFileSync(plugin, pluginCopy);
  // Whale's marker is switched off; every other browser is watched.
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    DetectWeb: true, UseWinNoti: true, ProbeIE: true, ProbeChrome: true, ProbeFirefox: true, ProbeOldEdge: true,
    ProbeWhale: false,
  }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: [
      { SiteName: '정부24', Process: [], Service: [{ Name: 'NoSuchZobrinService' }], NsService: [] },
      {
        SiteName: '홈택스',
        Process: [{ Name: 'zobrin-test-plugin.exe', CommandLine: `${windowsPath(pluginCopy)} -tray` }],
        Service: [{ Name: serviceName }],
        NsService: [],
      },
    ],
  }));
  // Wine's service manager refuses a change while another is under way
  // ("database locked"), as after the previous file's clean-up: asked again.
  await eventually(() => {
    try {
      wine('sc', 'create', serviceName, 'binPath=', windowsPath(service));
      return true;
    } catch {
      return undefined;
    }
  }, 'the test service registered', 30000);
  zobrin = start(dir);
  port = await zobrin.console();
});

after(async () => {
  if (zobrin?.errors()) console.log(`ZOBRIN.exe's standard error:\n${zobrin.errors()}`);
  for (const c of children) await c.stop();
  if (zobrin) await zobrin.stop();
  try {
    wine('taskkill', '/IM', 'zobrin-test-plugin.exe', '/F');
  } catch {}
  try {
    wine('sc', 'stop', serviceName);
  } catch {}
  try {
    wine('sc', 'delete', serviceName);
  } catch {}
});

test('a switched-off browser shows the site and nothing starts within five seconds', async () => {
  assert.deepEqual(await pluginsRunning(), { program: false, service: false });
  const whale = await openBrowser('국세청 홈택스 - Whale');
  assert.ok(whale.pid > 0 && whale.hwnd > 0);
  assert.equal((await report('newProcess', `p=${whale.pid}&wh=${whale.hwnd}`)).status, 200);
  // The window is the test: several passes of the detection, once a second,
  // and nothing to wait for, as nothing may happen.
  await sleep(5000);
  assert.deepEqual(await pluginsRunning(), { program: false, service: false });
});

test('a watched browser on the site starts its plug-ins, and its end stops them', async () => {
  const chrome = await openBrowser('국세청 홈택스 - Chrome');
  const reported = Date.now();
  assert.equal((await report('newProcess', `p=${chrome.pid}&wh=${chrome.hwnd}`)).status, 200);
  await eventually(async () => {
    assert.deepEqual(await pluginsRunning(), { program: true, service: true }, zobrin.output() + zobrin.errors());
    return true;
  }, "the site's plug-ins running", 60000);
  console.log(`detection latency, report to plug-ins running: ${Date.now() - reported} ms`);

  assert.equal((await report('delProcess', `p=${chrome.pid}`)).status, 200);
  await eventually(async () => {
    assert.deepEqual(await pluginsRunning(), { program: false, service: false });
    return true;
  }, "the site's plug-ins stopped", 60000);
  assert.equal(zobrin.child.exitCode, null, 'the program runs on');
});

// The library's own report function, from a process of its own as the
// library's sinks send from the program: WinINet's request, with whatever
// it adds and the key that the probe hands over as ZOBRIN.exe does, must
// pass the console's guard.
function libraryReport(...args) {
  const out = execFileSync('wine', [eventProbe, '--report', ...args.map(String)],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return JSON.parse(out.trim());
}

test("the event library's own reports reach the browser list: the site's program starts, and stops at the end",
  async () => {
    // A service stopped once is not started again under Wine: the program tells.
    const programRunning = async () => (await pluginsRunning()).program;
    assert.equal(await programRunning(), false);
    const chrome = await openBrowser('국세청 홈택스 - Chrome');
    // Without the key the console refuses the report.
    assert.deepEqual(libraryReport('new', port, chrome.pid, chrome.hwnd), { reported: true, status: 403 });
    assert.deepEqual(libraryReport('del', port, chrome.pid, '0'.repeat(64)), { reported: true, status: 403 });
    assert.deepEqual(libraryReport('new', port, chrome.pid, chrome.hwnd, zobrin.key()), { reported: true, status: 200 });
    await eventually(async () => {
      assert.equal(await programRunning(), true, zobrin.output() + zobrin.errors());
      return true;
    }, "the site's program running", 60000);

    assert.deepEqual(libraryReport('del', port, chrome.pid, zobrin.key()), { reported: true, status: 200 });
    await eventually(async () => {
      assert.equal(await programRunning(), false);
      return true;
    }, "the site's program ended", 60000);
  });
