// What the real ZOBRIN.exe under Wine did, as the page's "최근 활동", the
// console's /getActivity and zobrin.log beside it tell it; and catalogue
// entries shared through the page's 내보내기 and 가져오기 in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { start, freshFolder, wine, windowsPath, pageGet, sourceDir, keyOf, eventually, until, systemFolder,
  systemTool } from './zobrin.mjs';
import { openStandInBrowser } from './browser.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const artifacts = process.env.ZOBRIN_ARTIFACT_DIR || path.join(sourceDir, 'build', 'test-artifacts');
// Installed, but its program is not there: net start fails.
const brokenService = 'ZobrinBrokenSvc';
const system = systemFolder;
const systemCmd = systemTool('cmd.exe');
// A text as zobrin.log writes it inside quotes.
const logged = (text) => text.replaceAll('\\', '\\\\').replaceAll('"', '\\"');

let base;
let dir;
let zobrin;
let port;
let browser;
let context;
const standIns = [];

const api = (route, params = {}) => pageGet(port, `${route}?${new URLSearchParams(params)}`);
const activity = async () => JSON.parse((await api('/getActivity')).body).Events;
const logText = () => {
  try {
    return fs.readFileSync(path.join(dir, 'zobrin.log'), 'utf8');
  } catch {
    return '';
  }
};

// The newest event that passes the check, once there is one; a timeout
// shows the events there were.
function eventWhere(check, what, timeoutMs = 30000) {
  return eventually(async () => {
    const events = await activity();
    const found = events.find(check);
    if (!found) throw new Error(`the events so far:\n${JSON.stringify(events, null, 1)}`);
    return found;
  }, `the activity event ${what}`, timeoutMs);
}

async function openPage() {
  const page = await context.newPage();
  await page.goto(await zobrin.opening());
  await until(page, 'the catalogue', () => document.querySelectorAll('#target-list tr').length >= 3);
  return page;
}

function answerNext(page, accept = true) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no dialog came')), 20000);
    page.once('dialog', async (d) => {
      clearTimeout(timer);
      const message = d.message();
      await (accept ? d.accept() : d.dismiss());
      resolve(message);
    });
  });
}

async function check(page, siteName) {
  const row = page.locator('#target-list tr', { has: page.locator('td', { hasText: siteName }) });
  await row.locator('.form-icon').click();
}

async function screenshot(page, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, name), fullPage: true });
}

before(async () => {
  assert.ok(plugin, "the test's plug-in");
  ({ base, dir } = freshFolder('활동 test'));
  const pluginCopy = path.join(dir, 'zobrin-test-plugin.exe');
  fs.copyFileSync(plugin, pluginCopy);
  wine('sc', 'create', brokenService, 'binPath=', windowsPath(path.join(dir, 'gone-service.exe')));
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    DetectWeb: true, BootOpenWeb: false, RunAllStop: false, UseWinNoti: false, ProbeChrome: true,
  }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: [
      { SiteName: '고장 은행', Process: [], Service: [{ Name: brokenService }], NsService: [] },
      {
        SiteName: '홈택스',
        Process: [{ Name: 'zobrin-test-plugin.exe', CommandLine: `${windowsPath(pluginCopy)} -tray` }],
        Service: [],
        NsService: [],
      },
      {
        SiteName: '카드 <b>&"',
        Process: [{ Name: 'card-agent.exe', CommandLine: 'C:\\Card\\agent.exe /tray', Description: '카드 보안' }],
        Service: [{ Name: 'CardSvc', Caption: 'Card', Description: '' }],
        NsService: null,
      },
    ],
  }));
  zobrin = start(dir);
  port = await zobrin.console();
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  context = await browser.newContext({ viewport: { width: 1280, height: 1000 }, locale: 'ko-KR', acceptDownloads: true });
});

after(async () => {
  if (zobrin?.errors()) console.log(`ZOBRIN.exe's standard error:\n${zobrin.errors()}`);
  if (browser) await browser.close();
  for (const b of standIns) await b.kill();
  if (zobrin) await zobrin.stop();
  for (const args of [['taskkill', '/F', '/IM', 'zobrin-test-plugin.exe'], ['sc', 'delete', brokenService]]) {
    try {
      wine(...args);
    } catch {}
  }
  fs.rmSync(base, { recursive: true, force: true });
});

test("a start of a site whose service fails shows that service's command and its failure", async () => {
  const page = await openPage();
  await check(page, '고장 은행');
  await page.click('#btn-select-start');

  const event = await eventWhere((e) => e.Cause === '선택 시작', 'of the selection start');
  assert.deepEqual(event.Sites, ['고장 은행']);
  assert.equal(event.Commands.length, 1);
  assert.equal(event.Commands[0].Command, `${systemCmd} /D /V:OFF /C ${system}\\net.exe start ${brokenService}`);
  assert.match(event.Commands[0].Outcome, /^exit [1-9][0-9]*$/, 'net start fails with its exit code');
  assert.equal(event.Commands[0].Kind, 'exit');
  assert.match(event.Time, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}$/);
  assert.equal(event.Text, '선택 시작: 고장 은행 (명령 1개, 실패 1개)');

  // The page shows it in one line, marked failed, and the command in full on
  // click, its outcome in Korean with the log's text in the tooltip.
  const row = page.locator('#activity-list tr.activity-row', { hasText: '선택 시작' }).first();
  await row.waitFor({ timeout: 30000 });
  assert.match(await row.innerText(), /선택 시작 · 고장 은행\s*명령 1\s*실패 1/);
  await row.click();
  const detail = page.locator('#activity-list tr.activity-detail').first();
  assert.equal(await detail.locator('.command').innerText(),
    `${systemCmd} /D /V:OFF /C ${system}\\net.exe start ${brokenService}`);
  const outcome = detail.locator('.outcome');
  assert.equal(await outcome.innerText(), `종료 코드 ${event.Commands[0].Outcome.slice('exit '.length)}`);
  assert.equal(await outcome.getAttribute('title'), event.Commands[0].Outcome);
  assert.match(await outcome.getAttribute('class'), /label-error/);
  await screenshot(page, 'page-activity.png');
  await page.close();

  // zobrin.log holds the same, one line per event.
  const log = await eventually(() => {
    const text = logText();
    return text.includes('선택 시작') ? text : undefined;
  }, 'the selection start in zobrin.log', 10000);
  const line = log.split('\n').find((l) => l.includes('선택 시작'));
  // The log names the site and the command in quotes.
  assert.equal(line,
    `${event.Time} 선택 시작: "고장 은행" (명령 1개, 실패 1개) | "${logged(`${systemCmd} /D /V:OFF /C ${system}\\net.exe start ${brokenService}`)}" -> ${event.Commands[0].Outcome}`);
  assert.match(log.split('\n')[0], /^\S+ 프로그램 시작: 관리 페이지 포트 \d+$/);
});

test('최근 활동 follows the program by itself: a skip reads in Korean with its mark, a setting by its label', async () => {
  const page = await openPage();
  const lists = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/getTargetList') lists.push(r.url());
  });
  // Done by another client, not by this page: only its own refresh shows them.
  await api('/selectStart', { siteNames: JSON.stringify(['카드 <b>&"']) });
  const config = JSON.parse((await api('/getConfig')).body);
  await api('/saveConfig', { cfgjson: JSON.stringify({ ...config, MuteWinNoti: !config.MuteWinNoti }) });

  const settingsRow = page.locator('#activity-list tr.activity-row', { hasText: '설정 변경' }).first();
  await settingsRow.waitFor({ timeout: 30000 });
  assert.equal(await settingsRow.locator('td').nth(1).innerText(), `설정 변경: 알림시 무음 ${config.MuteWinNoti ? '끔' : '켬'}`);

  const row = page.locator('#activity-list tr.activity-row', { hasText: '카드' }).first();
  await row.waitFor({ timeout: 30000 });
  // Neither its program nor its service is installed: both are left out.
  assert.match(await row.innerText(), /명령 2\s*건너뜀 2/);
  assert.doesNotMatch(await row.innerText(), /실패/);
  await row.click();
  const outcomes = page.locator('#activity-list tr.activity-detail').first().locator('.outcome');
  const shown = await outcomes.evaluateAll((spans) => spans.map((s) => [s.textContent, s.title, s.className]));
  for (const [text, title, mark] of shown) {
    assert.deepEqual([text, title], ['건너뜀: 설치되지 않음', 'skipped: not installed']);
    assert.match(mark, /label-warning/);
  }
  assert.equal(shown.length, 2);
  // The detail stays open through the next refreshes.
  await page.waitForResponse((r) => new URL(r.url()).pathname === '/getActivity');
  await page.waitForResponse((r) => new URL(r.url()).pathname === '/getActivity');
  assert.equal(await page.locator('#activity-list tr.activity-detail').count(), 1);
  assert.deepEqual(lists, [], 'no reload of the list was needed');
  await page.close();
});

test("a site seen in a browser and the browser's close show with their cause", async () => {
  const chrome = await openStandInBrowser(dir, 'chrome.exe', { title: '국세청 홈택스 - Chrome' });
  standIns.push(chrome);
  const seen = await eventWhere((e) => e.Cause === '브라우저에서 사이트 감지 (chrome.exe)', 'of the site seen');
  assert.deepEqual(seen.Sites, ['홈택스']);
  assert.equal(seen.Commands.length, 1);
  assert.match(seen.Commands[0].Command, /zobrin-test-plugin\.exe" -tray$|zobrin-test-plugin\.exe -tray$/);
  assert.equal(seen.Commands[0].Outcome, 'started');
  assert.equal(seen.Commands[0].Kind, 'started');

  await chrome.quit();
  const closed = await eventWhere((e) => /^브라우저 (종료|창 모두 닫힘) \(chrome\.exe\)$/.test(e.Cause),
    'of the browser closed');
  assert.deepEqual(closed.Sites, ['홈택스']);
  assert.deepEqual(closed.Commands.map((c) => c.Outcome), ['exit 0']);
  assert.equal(closed.Commands[0].Command, `${systemCmd} /D /V:OFF /C ${system}\\taskkill.exe /IM zobrin-test-plugin.exe /F`);
});

test('entries exported, deleted and imported again come back byte for byte; a second import adds nothing', async () => {
  const page = await openPage();
  await check(page, '홈택스');
  await check(page, '카드');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btn-export')]);
  assert.equal(download.suggestedFilename(), 'zobrin-sites.json');
  const file = path.join(base, 'zobrin-sites.json');
  await download.saveAs(file);
  const exported = fs.readFileSync(file, 'utf8');
  const parsed = JSON.parse(exported);
  assert.deepEqual(parsed.Targets.map((t) => t.SiteName), ['홈택스', '카드 <b>&"']);

  // The catalogue as the program writes it holds the same entry texts.
  const entryTexts = exported.slice('{"Targets":['.length, -']}'.length);
  await api('/delTarget', { siteName: '고장 은행' });  // the first save writes the program's form
  const written = fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8');
  assert.equal(written, `{"Targets":[${entryTexts}]}`);

  for (const name of ['홈택스', '카드 <b>&"']) {
    const asked = answerNext(page);
    await page.locator('#target-list tr', { has: page.locator('td', { hasText: name }) }).locator('td.cross').click();
    await asked;
  }
  await until(page, 'the rows deleted', () => document.querySelectorAll('#target-list tr').length === 0);
  // A quote in a name is escaped in the log, so the name ends where its quotes do.
  await eventually(() => (logText().includes('사이트 삭제: "카드 <b>&\\""\n') ? true : undefined),
    'the deletion in zobrin.log');

  // As the user does it: the button, then the file in its chooser; what it
  // would add is shown first, and added once the user agrees.
  const choose = async (f) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-import')]);
    await chooser.setFiles(f);
  };
  const importOnce = async (f) => {
    const said = answerNext(page);
    await choose(f);
    return said;
  };
  await choose(file);
  await until(page, 'the confirmation', () => document.getElementById('import-confirm').offsetParent !== null);
  const confirmed = answerNext(page);
  await page.click('#btn-import-confirm');
  assert.equal(await confirmed, '2개 사이트를 추가했습니다. (이미 있음 0, 읽을 수 없음 0)');
  await until(page, 'the rows back', () => document.querySelectorAll('#target-list tr').length === 2);
  assert.equal(fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8'), `{"Targets":[${entryTexts}]}`);
  await screenshot(page, 'page-sharing.png');

  assert.equal(await importOnce(file), '가져올 새 사이트가 없습니다. (이미 있음 2, 읽을 수 없음 0)');
  const notACatalogue = path.join(base, 'notes.txt');
  fs.writeFileSync(notACatalogue, '사이트 목록이 아닌 글');
  assert.equal(await importOnce(notACatalogue), '사이트 목록 파일이 아닙니다.');
  assert.equal(fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8'), `{"Targets":[${entryTexts}]}`);
  await page.close();
});
