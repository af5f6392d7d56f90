// What the page shows of the catalogue's plug-ins under the real ZOBRIN.exe
// in Wine, in Chromium: an opened row's programs and services with their
// states and memory, the line of what they use in all, and the checkmarks
// that a reload of the list keeps.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { start, freshFolder, windowsPath, pageGet, until, startPlugin, eventually, wine, startService } from './zobrin.mjs';

const stateService = 'Zobrin State Svc';

let base;
let dir;
let zobrin;
let port;
let browser;
let context;
let running;

const api = async (route, params = {}) => (await pageGet(port, `${route}?${new URLSearchParams(params)}`)).body;

before(async () => {
  assert.ok(process.env.ZOBRIN_TEST_PLUGIN && process.env.ZOBRIN_TEST_SERVICE, "the test's plug-in and service");
  ({ base, dir } = freshFolder('상태 test'));
  const pluginCopy = path.join(dir, 'zobrin-test-plugin.exe');
  fs.copyFileSync(process.env.ZOBRIN_TEST_PLUGIN, pluginCopy);
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    DetectWeb: false, BootOpenWeb: false, RunAllStop: false, UseWinNoti: false,
  }));
  // A service of the test's own runs in its own process; Wine's BITS is
  // installed and stopped.
  const serviceCopy = path.join(dir, 'zobrin-state-service.exe');
  fs.copyFileSync(process.env.ZOBRIN_TEST_SERVICE, serviceCopy);
  wine('sc', 'create', stateService, 'binPath=', windowsPath(serviceCopy));
  await startService(stateService);
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [
    {
      SiteName: '은행',
      Process: [
        { Name: 'zobrin-test-plugin.exe', CommandLine: `${windowsPath(pluginCopy)} -tray` },
        { Name: 'idle-plugin.exe', CommandLine: `${windowsPath(pluginCopy).replace('zobrin-test-plugin', 'idle-plugin')}` },
        { Name: 'gone-agent.exe', CommandLine: 'C:\\Gone\\agent.exe /tray' },
      ],
      Service: [{ Name: stateService }, { Name: 'ZobrinNoSuchSvc' }],
      NsService: [{ Name: 'BITS' }],
    },
    { SiteName: '카드', Process: [{ Name: 'zobrin-test-plugin.exe', CommandLine: '' }], Service: [], NsService: [] },
    { SiteName: '보험', Process: [], Service: [], NsService: [] },
  ] }));
  // A file for the program that is not running.
  fs.copyFileSync(process.env.ZOBRIN_TEST_PLUGIN, path.join(dir, 'idle-plugin.exe'));
  running = await startPlugin(dir, 'zobrin-test-plugin.exe', { logged: true });
  zobrin = start(dir);
  port = await zobrin.console();
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  context = await browser.newContext({ viewport: { width: 1280, height: 1000 }, locale: 'ko-KR' });
});

after(async () => {
  if (zobrin?.errors()) console.log(`ZOBRIN.exe's standard error:\n${zobrin.errors()}`);
  if (browser) await browser.close();
  if (running) await running.stop();
  if (zobrin) await zobrin.stop();
  for (const args of [['sc', 'stop', stateService], ['sc', 'delete', stateService]]) {
    try {
      wine(...args);
    } catch {}
  }
  fs.rmSync(base, { recursive: true, force: true });
});

async function openPage() {
  const page = await context.newPage();
  await page.goto(await zobrin.opening());
  await until(page, 'the catalogue', () => document.querySelectorAll('#target-list tr.entry-row').length === 3, null, 60000);
  return page;
}

test('the console answers each item state and what the running plug-ins use', async () => {
  const state = JSON.parse(await api('/getTargetState', { siteName: '은행' }));
  const memory = state.Process[0].MemoryBytes;
  assert.ok(Number.isInteger(memory) && memory > 0, `Wine gives the working set: ${JSON.stringify(state)}`);
  assert.deepEqual(state, {
    SiteName: '은행',
    Process: [
      { Name: 'zobrin-test-plugin.exe', State: 'running', MemoryBytes: memory },
      { Name: 'idle-plugin.exe', State: 'stopped' },
      { Name: 'gone-agent.exe', State: 'notInstalled' },
    ],
    Service: [{ Name: stateService, State: 'running' }, { Name: 'ZobrinNoSuchSvc', State: 'notInstalled' }],
    NsService: [{ Name: 'BITS', State: 'stopped' }],
  });
  // The stand-in counts once though two sites list it; the service is the
  // second, with its own process's memory.
  const usage = JSON.parse(await api('/getPlugInUsage'));
  assert.equal(usage.Running, 2, JSON.stringify(usage));
  assert.ok(usage.MemoryBytes > memory, JSON.stringify(usage));
  assert.equal(await api('/getTargetState', { siteName: '없는 사이트' }), '');
});

test('an opened row shows each item in Korean with the memory of a running program, and the usage line', async () => {
  const page = await openPage();
  await until(page, 'the usage line', () => /^플러그인 2개 실행 중 · 메모리 \d+ MB$/.test(
    document.getElementById('plugin-usage').textContent), null, 60000);
  await page.locator('#target-list tr.entry-row').first().locator('td.site-cell').click();
  await until(page, 'the states', () => document.querySelectorAll('#target-list .entry-items td.item-state').length === 6,
    null, 60000);
  const states = await page.$$eval('#target-list .entry-items tr',
    (rows) => rows.map((r) => [r.querySelector('.item-name').textContent, r.querySelector('.item-state').textContent]));
  assert.match(states[0][1], /^실행 중 · \d+(\.\d)? MB$/);
  assert.deepEqual(states.slice(1), [
    ['idle-plugin.exe', '멈춤'],
    ['gone-agent.exe', '설치되지 않음'],
    [stateService, '실행 중'],
    ['ZobrinNoSuchSvc', '설치되지 않음'],
    ['BITS', '멈춤'],
  ]);
  await page.close();
});

test('checkmarks stay with their sites across reloads of the list, the row opened too', async () => {
  const page = await openPage();
  const checkOf = (name) => page.locator('#target-list tr.entry-row', { has: page.locator('td.site-cell', { hasText: name }) })
    .locator('input.target-check');
  await checkOf('카드').check({ force: true });
  await checkOf('보험').check({ force: true });
  await page.locator('#target-list tr.entry-row').first().locator('td.site-cell').click();
  const reloaded = page.waitForResponse((r) => new URL(r.url()).pathname === '/getTargetList');
  await page.click('#btn-refresh-targets');
  await reloaded;
  await until(page, 'the rebuilt list', () => document.querySelectorAll('#target-list tr.entry-row').length === 3);
  const checked = await page.$$eval('#target-list tr.entry-row',
    (rows) => rows.map((r) => [r.querySelector('.site-cell').textContent, r.querySelector('input.target-check').checked]));
  assert.deepEqual(checked, [['은행', false], ['카드', true], ['보험', true]]);
  await until(page, 'the opened row again, with its states',
    () => document.querySelectorAll('#target-list .entry-items td.item-state').length === 6, null, 60000);

  // A site that leaves the list takes its mark along; the others keep theirs.
  assert.equal(await api('/delTarget', { siteName: '카드' }), '');
  await page.click('#btn-refresh-targets');
  await until(page, 'two rows', () => document.querySelectorAll('#target-list tr.entry-row').length === 2);
  const after = await page.$$eval('#target-list tr.entry-row',
    (rows) => rows.map((r) => [r.querySelector('.site-cell').textContent, r.querySelector('input.target-check').checked]));
  assert.deepEqual(after, [['은행', false], ['보험', true]]);
  await eventually(async () => (JSON.parse(await api('/getPlugInUsage')).Running === 2 ? true : undefined),
    'the stand-in still counted through 은행');
  await page.close();
});
