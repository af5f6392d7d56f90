// The watch under Wine with no report at all: the real ZOBRIN.exe finds the
// browsers by their windows. Stand-in browsers copied as msedge.exe and
// chrome.exe open, retitle and close windows on command; the catalogued
// site's stand-in plug-in must start and stop as a user's visits would have
// it. Under Wine the system announces no window change, so every step here
// rides on the passes once a second.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, wine, windowsPath, pageGet, eventually, sleep, startPlugin } from './zobrin.mjs';
import { openStandInBrowser } from './browser.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;

let base;
let dir;
let zobrin;
let port;
const browsers = [];

function writeFiles(folder, config) {
  const pluginCopy = path.join(folder, 'zobrin-test-plugin.exe');
  fs.copyFileSync(plugin, pluginCopy);
  fs.writeFileSync(path.join(folder, 'config.json'), JSON.stringify({
    DetectWeb: true, UseWinNoti: true, ProbeIE: true, ProbeChrome: true, ProbeFirefox: true, ProbeOldEdge: true,
    ProbeWhale: true, ...config,
  }));
  fs.writeFileSync(path.join(folder, 'zobrin.json'), JSON.stringify({
    Targets: [{
      SiteName: '홈택스',
      Process: [{ Name: 'zobrin-test-plugin.exe', CommandLine: `${windowsPath(pluginCopy)} -tray` }],
      Service: [],
      NsService: [],
    }],
  }));
}

async function pluginRunning(p = port) {
  const r = await pageGet(p, '/getProcess');
  assert.equal(r.status, 200);
  return JSON.parse(r.body).Process.some((x) => x.Name === 'zobrin-test-plugin.exe');
}

// Waits for the plug-in to be in the wanted state; the grace time of five
// seconds and a pass a second make a stop take up to about seven.
async function expectPlugin(running, what, timeoutMs = 30000) {
  await eventually(async () => {
    assert.equal(await pluginRunning(), running, `${what}\n${zobrin.output()}${zobrin.errors()}`);
    return true;
  }, what, timeoutMs);
}

// The plug-in keeps its state for a while: several passes and past the
// grace time. A change that should not come has no sign to wait for, so
// this window, looked at twice a second, is the test.
async function expectPluginStays(running, what, ms = 8000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(500)) {
    assert.equal(await pluginRunning(), running, what);
  }
}

async function browserCopy(name, options) {
  const b = await openStandInBrowser(dir, name, options);
  browsers.push(b);
  return b;
}

function killPlugin() {
  try {
    wine('taskkill', '/IM', 'zobrin-test-plugin.exe', '/F');
  } catch {}
}

before(async () => {
  assert.ok(plugin, "the test's plug-in");
  ({ base, dir } = freshFolder('창 감시 test'));
  writeFiles(dir, {});
});

after(async () => {
  if (zobrin?.errors()) console.log(`ZOBRIN.exe's standard error:\n${zobrin.errors()}`);
  for (const b of browsers) await b.kill();
  if (zobrin) await zobrin.stop();
  killPlugin();
  fs.rmSync(base, { recursive: true, force: true });
});

test('a browser window on the site that was open before the program started its plug-ins', async () => {
  const edge = await browserCopy('msedge.exe', { title: '국세청 홈택스 - Microsoft Edge', stay: true });
  zobrin = start(dir);
  port = await zobrin.console();
  assert.equal(await pluginRunning(), false);
  await expectPlugin(true, 'started for the window that was already open');

  // Its last window closes, the process lives on in the background.
  await edge.close('main');
  await expectPlugin(false, 'stopped once the last window had been gone a while');

  // A new window of the same process on the site starts them again.
  await edge.open('again', '홈택스 로그인 - Microsoft Edge');
  await expectPlugin(true, 'started again for a new window of the process');
  await edge.close('again');
  await expectPlugin(false, 'stopped again');

  // The process ends: nothing is stopped a second time. A plug-in started
  // by hand meanwhile keeps running.
  const byHand = await startPlugin(dir);
  await expectPlugin(true, 'the plug-in started by hand');
  await edge.quit();
  await expectPluginStays(true, 'nothing stops when the process ends after its windows');
  killPlugin();
  await byHand.exited;
  await expectPlugin(false, 'ended by hand');
});

test('a browser started after the program, and a second window of it', async () => {
  const chrome = await browserCopy('chrome.exe', { title: '새 탭 - Chrome', stay: true });
  await expectPluginStays(false, 'no site shown yet', 3000);
  await chrome.open('second', '국세청 홈택스 - Chrome');
  await expectPlugin(true, 'started for the site in the second window');
  await chrome.close('second');
  await expectPluginStays(true, 'a window of the browser is still there', 3000);
  await chrome.quit();
  await expectPlugin(false, 'stopped once the browser is gone');
});

test('two browsers on one site: the plug-ins stop only when both have closed', async () => {
  const edge = await browserCopy('msedge.exe', { title: '홈택스 - Microsoft Edge' });
  const chrome = await browserCopy('chrome.exe', { title: '홈택스 - Chrome' });
  await expectPlugin(true, 'started for the site');
  await chrome.quit();
  await expectPluginStays(true, 'Edge still shows the site');
  await edge.quit();
  await expectPlugin(false, 'stopped once both have closed');
  assert.equal(zobrin.child.exitCode, null, 'the program runs on');
});

test('a switched-off browser and the detection switched off start nothing within five seconds', async () => {
  await zobrin.stop();
  zobrin = null;
  for (const [name, config, title] of [
    ['chrome.exe', { ProbeChrome: false }, '국세청 홈택스 - Chrome'],
    ['msedge.exe', { DetectWeb: false }, '국세청 홈택스 - Microsoft Edge'],
  ]) {
    const { dir: folder } = freshFolder();
    writeFiles(folder, config);
    const z = start(folder);
    try {
      port = await z.console();
      const b = await openStandInBrowser(folder, name, { title });
      browsers.push(b);
      await expectPluginStays(false, `${JSON.stringify(config)}: nothing starts`, 5000);
      await b.quit();
    } finally {
      await z.stop();
    }
  }
});
