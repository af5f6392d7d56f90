// Letting go by absence and full screen under Wine, with the real ZOBRIN.exe
// and the stand-in browser, and no report of the event library: a site that
// no window has shown for ReleaseAfterMinutes has its plug-in stopped, and
// comes back as a new visit; with 0 it keeps it; a window in full screen
// keeps its site; and /getWatch tells what the watch sees, without a title.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, wine, windowsPath, pageGet, eventually, sleep } from './zobrin.mjs';
import { openStandInBrowser } from './browser.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;

const browsers = [];
const programs = [];

// Two sites, each with a copy of the stand-in plug-in under a name of its
// own.
const PLUGINS = { 홈택스: 'zobrin-test-plugin.exe', 정부24: 'zobrin-test-plugin-gov.exe' };

function writeFiles(folder, releaseAfterMinutes) {
  const targets = Object.entries(PLUGINS).map(([site, name]) => {
    const copy = path.join(folder, name);
    fs.copyFileSync(plugin, copy);
    return {
      SiteName: site,
      Process: [{ Name: name, CommandLine: `${windowsPath(copy)} -tray` }],
      Service: [],
      NsService: [],
    };
  });
  fs.writeFileSync(path.join(folder, 'config.json'), JSON.stringify({
    DetectWeb: true, UseWinNoti: true, ReleaseAfterMinutes: releaseAfterMinutes,
  }));
  fs.writeFileSync(path.join(folder, 'zobrin.json'), JSON.stringify({ Targets: targets }));
}

async function pluginRunning(port, name = PLUGINS.홈택스) {
  const r = await pageGet(port, '/getProcess');
  assert.equal(r.status, 200);
  return JSON.parse(r.body).Process.some((x) => x.Name === name);
}

async function expectPlugin(port, running, what, timeoutMs = 30000, name = PLUGINS.홈택스) {
  await eventually(async () => {
    assert.equal(await pluginRunning(port, name), running, what);
    return true;
  }, what, timeoutMs);
}

// A change that should not come has no sign to wait for: this window,
// looked at twice a second, is the test.
async function expectPluginStays(port, running, what, ms, name = PLUGINS.홈택스) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(500)) {
    assert.equal(await pluginRunning(port, name), running, what);
  }
}

async function activity(port) {
  const r = await pageGet(port, '/getActivity');
  assert.equal(r.status, 200);
  return JSON.parse(r.body).Events;
}

const bases = [];

async function startIn(releaseAfterMinutes) {
  const { base: folder, dir } = freshFolder(`release ${releaseAfterMinutes}`);
  bases.push(folder);
  writeFiles(dir, releaseAfterMinutes);
  const zobrin = start(dir);
  programs.push(zobrin);
  const port = await zobrin.console();
  return { dir, zobrin, port };
}

async function browser(dir, name, options) {
  const b = await openStandInBrowser(dir, name, options);
  browsers.push(b);
  return b;
}

function killPlugins() {
  for (const name of Object.values(PLUGINS)) {
    try {
      wine('taskkill', '/IM', name, '/F');
    } catch {}
  }
}

before(() => {
  assert.ok(plugin, "the test's plug-in");
});

after(async () => {
  for (const b of browsers) await b.kill();
  for (const z of programs) await z.stop();
  killPlugins();
  for (const folder of bases) fs.rmSync(folder, { recursive: true, force: true });
});

test('a site out of every window for the release minute is let go; one still shown in a window is not', async () => {
  const { dir, zobrin, port } = await startIn(1);
  const chrome = await browser(dir, 'chrome.exe', { title: '국세청 홈택스 - Chrome', stay: true });
  await chrome.openMany([['gov', '정부24 - Chrome'], ['news', '뉴스 - Chrome']]);
  await expectPlugin(port, true, 'started for 홈택스');
  await expectPlugin(port, true, 'started for 정부24', 30000, PLUGINS.정부24);

  // Another page in the first window: a minute later (and a pass), its
  // plug-in stops; 정부24, still in a window beside another, keeps its own.
  const away = Date.now();
  await chrome.title('main', '뉴스 - Chrome');
  await expectPluginStays(port, true, 'not before the minute is up', 45000);
  await expectPlugin(port, false, 'stopped once the site had been out of sight a minute', 40000);
  assert.ok(Date.now() - away >= 58000, `stopped after ${Date.now() - away} ms`);
  assert.equal(await pluginRunning(port, PLUGINS.정부24), true, 'a window still shows 정부24');
  const events = await activity(port);
  const release = events.find((e) => e.Cause === '사이트가 1분 동안 보이지 않음');
  assert.ok(release, JSON.stringify(events.slice(0, 3)));
  assert.deepEqual(release.Sites, ['홈택스']);
  assert.ok(release.Commands.some((c) => /taskkill\.exe \/IM zobrin-test-plugin\.exe/.test(c.Command)),
    JSON.stringify(release.Commands));

  // Back on the site: started again, as a new visit.
  await chrome.title('main', '홈택스 로그인 - Chrome');
  await expectPlugin(port, true, 'started again when the site came back');
  const visits = (await activity(port)).filter((e) => e.Cause.startsWith('브라우저에서 사이트 감지') &&
    e.Sites.includes('홈택스'));
  assert.equal(visits.length, 2, 'two visits');
  await chrome.quit();
  await expectPlugin(port, false, 'stopped once the browser closed');
  await expectPlugin(port, false, 'and 정부24 with it', 30000, PLUGINS.정부24);
  await zobrin.stop();
});

// One program with 0 serves two checks in the same minute: a site out of
// sight keeps its plug-in while its browser lives, and a window in full
// screen keeps its site.
test('with 0 a site out of sight keeps its plug-in for 65 s; full screen for 10 s stops nothing; /getWatch has no title', async () => {
  const { dir, zobrin, port } = await startIn(0);
  const title = '국세청 홈택스 - 비밀 제목 - Mozilla Firefox';
  const firefox = await browser(dir, 'firefox.exe', { title, stay: true });
  const edge = await browser(dir, 'msedge.exe', { title: '정부24 - Microsoft Edge', stay: true });
  await expectPlugin(port, true, 'started for 홈택스');
  await expectPlugin(port, true, 'started for 정부24', 30000, PLUGINS.정부24);

  const watch = async () => {
    const r = await pageGet(port, '/getWatch');
    assert.equal(r.status, 200);
    assert.ok(!r.body.includes('비밀 제목') && !r.body.includes('Mozilla Firefox'), r.body);
    return JSON.parse(r.body);
  };
  const view = await watch();
  const shown = view.Browsers.find((b) => b.ProcessID === firefox.pid);
  assert.ok(shown, JSON.stringify(view));
  assert.equal(shown.Executable, 'firefox.exe');
  assert.equal(shown.Source, 'windows', 'no report: found by its windows');
  assert.equal(shown.Windows, 1);
  assert.deepEqual(shown.Sites.map((x) => x.Site), ['홈택스']);
  assert.ok(shown.Sites[0].SecondsSinceSeen <= 3, JSON.stringify(shown));
  assert.ok(view.LastPass.Time && view.LastPass.Windows >= 2, JSON.stringify(view.LastPass));
  assert.equal(view.EventLibrary.Loaded, true);
  assert.equal(view.Settings.ReleaseAfterMinutes, 0);

  // 정부24 leaves every window, and Firefox goes full screen: no caption,
  // the title still read.
  const away = Date.now();
  await edge.title('main', '뉴스 - Microsoft Edge');
  await firefox.fullscreen('main');
  await expectPluginStays(port, true, 'nothing stops in full screen within 10 s', 10000);
  const during = (await watch()).Browsers.find((b) => b.ProcessID === firefox.pid);
  assert.ok(during && during.Windows === 1 && during.Sites[0].SecondsSinceSeen <= 3, JSON.stringify(during));
  await firefox.windowed('main');
  await expectPluginStays(port, true, 'nothing stops within 65 s while the browser lives',
    65000 - (Date.now() - away), PLUGINS.정부24);
  assert.equal(await pluginRunning(port), true, '홈택스 too');

  await firefox.quit();
  await edge.quit();
  await expectPlugin(port, false, 'stopped once the browsers closed');
  await expectPlugin(port, false, 'both', 30000, PLUGINS.정부24);
  await zobrin.stop();
});
