// The administration page in a real browser (headless Chromium) against the
// real ZOBRIN.exe under Wine: what the user sees, what the page sends, and
// what the program then holds in its files and replies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { start, freshFolder, wine, eventually, openedPages, sourceDir, windowsPath, pageGet, startService, sleep,
  startPlugin, until as untilWithin } from './zobrin.mjs';
import { noViolations } from './axe.mjs';
import { openStandInBrowser } from './browser.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const service = process.env.ZOBRIN_TEST_SERVICE;
const artifacts = process.env.ZOBRIN_ARTIFACT_DIR || path.join(sourceDir, 'build', 'test-artifacts');

// Each box the user ticks and the settings key it stands for, in the
// record's key order, which is also the order the page must post them in.
const checkboxes = [
  ['opt-detect-web', 'DetectWeb', '브라우저감시'],
  ['opt-boot-openweb', 'BootOpenWeb', '실행시 웹열기'],
  ['opt-run-allstop', 'RunAllStop', '실행시 전체정지'],
  ['opt-remove-nssvc', 'RemoveNSSvc', '정지불가 제거'],
  ['opt-boot-run', 'BootRun', '윈도시작시 실행'],
  ['opt-use-winnoti', 'UseWinNoti', '알림창 사용'],
  ['opt-mute-winnoti', 'MuteWinNoti', '알림시 무음'],
  ['opt-probe-ie', 'ProbeIE', 'IE 감시'],
  ['opt-probe-chrome', 'ProbeChrome', '크롬 감시'],
  ['opt-probe-firefox', 'ProbeFirefox', '파이어폭스 감시'],
  ['opt-probe-oldedge', 'ProbeOldEdge', 'MS 크로미움 엣지 감시'],
  ['opt-probe-whale', 'ProbeWhale', '네이버웨일 감시'],
];
// BootOpenWeb on: the program opens the page itself and the test takes
// that address. RunAllStop off: the running stand-in must survive start-up.
// BootRun stays off and untouched, so no scheduled task is made.
const config = {
  DetectWeb: true, BootOpenWeb: true, RunAllStop: false, RemoveNSSvc: true, BootRun: false, UseWinNoti: false,
  MuteWinNoti: true, ProbeIE: false, ProbeChrome: true, ProbeFirefox: false, ProbeOldEdge: true, ProbeWhale: false,
};

const markupName = '<b>&"x</b>';
const twinName = '중복 은행';
// Wine's own services give the counts: PlugPlay and RpcSs run and accept a
// stop, Spooler, BITS and Schedule are installed and stopped. The counts
// differ per column (1, 2, 3), so a column in the wrong place shows.
const catalogue = [
  {
    SiteName: '홈택스',
    Process: [{ Name: 'zobrin-test-plugin.exe', CommandLine: '' }, { Name: 'no-such-plugin.exe', CommandLine: '' }],
    Service: [{ Name: 'PlugPlay' }, { Name: 'RpcSs' }, { Name: 'NoSuchZobrinService' }],
    NsService: [{ Name: 'Spooler' }, { Name: 'BITS' }, { Name: 'Schedule' }],
  },
  { SiteName: twinName, Process: [{ Name: 'first-twin.exe', CommandLine: '' }], Service: [], NsService: [] },
  { SiteName: markupName, Process: [], Service: [], NsService: [] },
  { SiteName: twinName, Process: [{ Name: 'second-twin.exe', CommandLine: '' }], Service: [], NsService: [] },
];

// The mark of a row that holds a name the program never stops, as the
// row's text reads with it.
const mark = '보호';
const marked = (name) => `${name}${mark}`;
// 홈택스 holds four of them: PlugPlay, RpcSs, Spooler and Schedule.
const shownName = (name) => (name === '홈택스' ? marked(name) : name);

const wizardService = 'Zobrin Wizard Svc';
const wizardNoStopService = 'Zobrin Wizard NoStop';

let base;
let dir;
let zobrin;
let port;
let address;
// Opening addresses that the program opened and no tab has used yet.
const unopened = [];
let browser;
let context;
const children = [];

const catalogueFile = () => JSON.parse(fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8'));

// The console's own answer, as the page would get it.
const api = (route, params = {}) => pageGet(port, `${route}?${new URLSearchParams(params)}`);

// The current inventory; without req the wizard's stored one is left alone.
const inventory = async () => JSON.parse((await api('/getProcess')).body);

// A copy of the stand-in plug-in under this name, started from the folder.
async function runPlugin(name) {
  children.push(await startPlugin(dir, name));
}

const routeOf = (request) => new URL(request.url()).pathname;

// A page of the browser at the program's address, with the requests it
// sends; prepare(page) runs before it loads.
// A new tab with the page, opened as the user opens it: the address that
// the program opened at start the first time, then the tray's item, each
// with a code of its own.
async function openPage(prepare) {
  const page = await context.newPage();
  if (prepare) await prepare(page);
  const sent = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    sent.push({ url, route: url.pathname, params: Object.fromEntries(url.searchParams),
      key: r.headers()['x-zobrin-key'] });
  });
  const opening = unopened.shift() ?? await zobrin.opening();
  await page.goto(opening);
  return { page, sent };
}

// The page's waits allow a minute: a reload over Wine may be slow.
const until = (page, what, fn, arg, timeoutMs = 60000) => untilWithin(page, what, fn, arg, timeoutMs);
const settingsShown = (page) => until(page, 'the settings on the checkboxes',
  () => [...document.querySelectorAll('input[id^="opt-"]')].some((box) => box.checked));
const rowCount = (page, n) => until(page, `${n} catalogue rows`,
  (k) => document.querySelectorAll('#manage-process-div tbody tr').length === k, n);

// The cells' text of each row of a table body, headings left out.
const rowsOf = (page, body) => page.$$eval(`${body} tr`,
  (trs) => trs.filter((tr) => tr.querySelector('td')).map((tr) => [...tr.cells].map((td) => td.textContent)));
const catalogueRows = (page) => rowsOf(page, '#manage-process-div tbody');
const checkboxStates = (page) => page.evaluate(
  (ids) => Object.fromEntries(ids.map(([id, key]) => [key, document.getElementById(id).checked])), checkboxes);

// Answers the next dialog and resolves with what it asked.
function answerNext(page, accept) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no dialog came')), 30000);
    page.once('dialog', async (dialog) => {
      clearTimeout(timer);
      const asked = { type: dialog.type(), message: dialog.message() };
      await (accept ? dialog.accept() : dialog.dismiss());
      resolve(asked);
    });
  });
}

// A click's handler runs to its end, requests included, before the page
// takes the next click; so once the reload of this click is on its way,
// any request of an earlier click has been seen.
async function pastEarlierClicks(page) {
  const reload = page.waitForRequest((r) => routeOf(r) === '/getTargetList');
  await page.click('#btn-refresh-targets');
  await reload;
}

// The cross of a row: the icon when the cell has one, else the cell.
async function strike(row) {
  const cell = row.locator('td').last();
  const icon = cell.locator('i, .icon');
  await ((await icon.count()) ? icon.first() : cell).click();
}

async function screenshot(page, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, name), fullPage: true });
}

before(async () => {
  for (const [name, value] of Object.entries({ plugin, service })) assert.ok(value, `the test's ${name}`);
  ({ base, dir } = freshFolder('페이지 test'));
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(config));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: catalogue }));
  zobrin = start(dir);
  port = await zobrin.console();
  const log = path.join(base, `${path.basename(dir)}.browser.log`);
  address = await eventually(() => openedPages(log)[0], 'the page that the program opens', 30000);
  unopened.push(address);
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'ko-KR' });
});

after(async () => {
  if (browser) await browser.close();
  for (const c of children) await c.stop();
  if (zobrin) await zobrin.stop();
  for (const args of [
    ['taskkill', '/F', '/IM', 'zobrin-test-plugin.exe'],
    ['taskkill', '/F', '/IM', 'zobrin-wizard-plugin.exe'],
    ['taskkill', '/F', '/IM', 'chrome.exe'],
    ['sc', 'stop', wizardService],
    // It refuses a stop; its process goes the hard way.
    ['taskkill', '/F', '/IM', 'zobrin-nostop-service.exe'],
    ['sc', 'delete', wizardService],
    ['sc', 'delete', wizardNoStopService],
  ]) {
    try {
      wine(...args);
    } catch {}
  }
});

test('at load the page shows the version, the settings and the catalogue with its counts, names as text', async () => {
  await runPlugin('zobrin-test-plugin.exe');
  let counted;
  await eventually(async () => {
    counted = JSON.parse((await api('/getTargetList')).body);
    return counted.Count[0].Process === 1 ? true : undefined;
  }, 'the running stand-in counted', 30000).catch(() => {});
  assert.deepEqual(counted.Count.map((c) => [c.Process, c.Service, c.NsService]),
    [[1, 2, 3], [0, 0, 0], [0, 0, 0], [0, 0, 0]], 'the fixture counts as planned');

  const { page, sent } = await openPage();
  // The program opens the page through its opening address, with a code
  // that is not the key; the tab keeps the key in its own session storage
  // and lands on the page with neither in the address. No cookie is set.
  assert.match(address, new RegExp(`^http://127\\.0\\.0\\.1:${port}/open\\?code=[0-9a-f]{64}$`));
  assert.ok(!address.includes(zobrin.key()));
  await until(page, 'the page at /', () => window.location.pathname === '/' && !window.location.search);
  assert.equal(page.url(), `http://127.0.0.1:${port}/`);
  assert.deepEqual(await context.cookies(`http://127.0.0.1:${port}/`), []);
  assert.equal(await page.evaluate(() => window.sessionStorage.getItem('zobrin_key')), zobrin.key());
  await until(page, 'the version on the title line',
    () => document.getElementById('title-div')?.textContent.startsWith("바람솔's 하로비 "));
  assert.equal(await page.textContent('#title-div'), "바람솔's 하로비 1.01");
  assert.equal(await page.title(), '하로비');

  await settingsShown(page);
  assert.deepEqual(await checkboxStates(page), config);
  const labels = await page.evaluate((ids) => ids.map(([id]) => document.getElementById(id).closest('label')?.textContent.trim()),
    checkboxes);
  assert.deepEqual(labels, checkboxes.map(([, , label]) => label));

  await rowCount(page, catalogue.length);
  assert.deepEqual((await catalogueRows(page)).map((cells) => cells.slice(1, 5)),
    counted.Targets.map((t, i) => [shownName(t.SiteName),
      ...['Process', 'Service', 'NsService'].map((k) => String(counted.Count[i][k]))]));
  assert.deepEqual((await catalogueRows(page))[0].slice(1, 5), [marked('홈택스'), '1', '2', '3']);
  // The mark names the items in its tooltip, as the console said them.
  assert.deepEqual(await page.$$eval('#manage-process-div tbody .protected-mark', (marks) => marks.map((m) => m.title)),
    ['PlugPlay, RpcSs, Spooler, Schedule']);
  assert.deepEqual(counted.Count.map((c) => c.Protected.join(', ')).filter(Boolean), ['PlugPlay, RpcSs, Spooler, Schedule']);
  // The name is shown as typed and no element was made of it.
  assert.equal((await catalogueRows(page))[2][1], markupName);
  assert.equal(await page.locator('#manage-process-div b').count(), 0);
  assert.equal(await page.locator('#manage-process-div input[type="checkbox"]').count(), catalogue.length);

  // Every request went to the console and carried its own cache breaker.
  const calls = sent.filter((s) => s.route !== '/' && s.route !== '/open' && !/\.(js|css)$/.test(s.route));
  // The activity is asked for again every few seconds, so each route counts once.
  assert.deepEqual([...new Set(calls.map((s) => s.route))].sort(),
    ['/getActivity', '/getConfig', '/getOldProcess', '/getPlugInUsage', '/getRights', '/getTargetList', '/getVersion']);
  assert.ok(calls.every((s) => s.url.host === `127.0.0.1:${port}` && s.params._), 'each carries _');
  assert.ok(calls.every((s) => s.key === zobrin.key()), 'each carries the key in its header');
  assert.equal(new Set(calls.map((s) => s.params._)).size, calls.length, 'each _ differs');

  await screenshot(page, 'page-load.png');
  await page.close();
});

test('a checkbox change saves the twelve settings as the page shows them, and the release time', async () => {
  const { page } = await openPage();
  await settingsShown(page);
  const saved = page.waitForResponse((r) => routeOf(r.request()) === '/saveConfig');
  // The box itself is drawn by the label, so the user clicks that.
  await page.click('label:has(#opt-probe-whale)');
  const reply = await saved;
  const posted = new URL(reply.url()).searchParams.get('cfgjson');
  const states = await checkboxStates(page);
  assert.deepEqual(states, { ...config, ProbeWhale: true });
  assert.deepEqual(Object.keys(JSON.parse(posted)), [...checkboxes.map(([, key]) => key), 'ReleaseAfterMinutes']);
  assert.deepEqual(JSON.parse(posted), { ...states, ReleaseAfterMinutes: 10 }, 'a file without it reads as 10');
  // The console writes the settings it took, which the page posts in the
  // file's own form; the favourites, which the form leaves out, stay.
  const written = `${posted.slice(0, -1)},"FavoriteSites":[]}`;
  assert.equal(fs.readFileSync(path.join(dir, 'config.json'), 'utf8'), written);
  assert.equal((await api('/getConfig')).body, written);

  await page.reload();
  await settingsShown(page);
  assert.deepEqual(await checkboxStates(page), states, 'a new load shows what was saved');
  await page.close();
});

test('a failed request shows one line and the setting goes back; a change that works says so and fades', async () => {
  const { page, sent } = await openPage();
  await settingsShown(page);
  const stored = await checkboxStates(page);
  const shown = (id) => page.$eval(id, (e) => (e.offsetParent !== null ? e.textContent : ''));

  // An error status: the console's words, and the box as the console holds it.
  await page.route('**/saveConfig*', (route) => route.fulfill({ status: 500, body: 'disk full' }));
  await page.click('label:has(#opt-probe-ie)');
  await until(page, 'the error line', () => document.getElementById('problem-line').offsetParent !== null);
  assert.equal(await shown('#problem-line'), '하로비가 요청을 처리하지 못했습니다(500): disk full');
  assert.deepEqual(await checkboxStates(page), stored, 'nothing was saved, so nothing shows as saved');
  await page.unroute('**/saveConfig*');

  // No answer at all, as when the program has ended or moved to another port.
  await page.route('**/getTargetList*', (route) => route.abort('connectionrefused'));
  await page.click('#btn-refresh-targets');
  await until(page, 'the line', () => /연결되지/.test(document.getElementById('problem-line').textContent));
  assert.equal(await shown('#problem-line'),
    '하로비와 연결되지 않았습니다. 알림 영역 아이콘의 메뉴에서 관리 페이지를 다시 여십시오.');
  await page.unroute('**/getTargetList*');

  // A refresh that works says so for a moment, and the line goes.
  await page.click('#btn-refresh-targets');
  await until(page, 'the confirmation', () => document.getElementById('done-line').textContent === '목록을 갱신했습니다.');
  assert.equal(await shown('#problem-line'), '');
  await until(page, 'the confirmation to fade', () => document.getElementById('done-line').offsetParent === null);

  // 정지불가 제거 goes off without a question, and on only when the user says yes.
  assert.equal(stored.RemoveNSSvc, true);
  const dialogs = [];
  const seeDialog = (d) => dialogs.push(d.message());
  page.on('dialog', seeDialog);
  let saved = page.waitForResponse((r) => routeOf(r.request()) === '/saveConfig');
  await page.click('label:has(#opt-remove-nssvc)');
  await saved;
  assert.deepEqual(dialogs, [], 'no question to switch it off');
  page.off('dialog', seeDialog);
  const question = '정지불가 제거를 켜면 다음에 플러그인을 멈출 때 멈출 수 없는 서비스의 프로그램을 제거합니다. ' +
    '되돌릴 수 없습니다. 켜시겠습니까?';
  const savesBefore = sent.filter((r) => r.route === '/saveConfig').length;
  let asked = answerNext(page, false);
  await page.click('label:has(#opt-remove-nssvc)');
  assert.deepEqual(await asked, { type: 'confirm', message: question });
  await pastEarlierClicks(page);
  // The refresh's own confirmation comes first: answered after the save
  // below, it would stand in the line in place of the save's.
  await until(page, 'the refresh', () => document.getElementById('done-line').textContent === '목록을 갱신했습니다.');
  assert.equal(sent.filter((r) => r.route === '/saveConfig').length, savesBefore, 'a no sends nothing');
  assert.equal((await checkboxStates(page)).RemoveNSSvc, false);
  asked = answerNext(page, true);
  saved = page.waitForResponse((r) => routeOf(r.request()) === '/saveConfig');
  await page.click('label:has(#opt-remove-nssvc)');
  assert.deepEqual(await asked, { type: 'confirm', message: question });
  await saved;
  assert.deepEqual(await checkboxStates(page), stored);
  assert.equal(JSON.parse(fs.readFileSync(path.join(dir, 'config.json'), 'utf8')).RemoveNSSvc, true);
  await until(page, 'the confirmation of the save', () => document.getElementById('done-line').textContent === '설정을 저장했습니다.');
  await page.close();
});

// Wine keeps no rules of its own for a Unix folder and shows its user as
// the owner with full control: every run folder is one that programs
// without administrator rights can change, this one too.
test('in a folder others can change, the page says so at its top and 윈도시작시 실행 is refused with the reason', async () => {
  const openLine = '관리자 권한이 없는 프로그램도 이 폴더의 파일을 바꿀 수 있어, 하로비가 관리자 권한으로 실행하는 것을 ' +
    '바꿔 놓을 수 있습니다. 설치 프로그램은 그런 프로그램이 바꿀 수 없는 곳에 하로비를 설치합니다.';
  const refusal = '관리자 권한이 없는 프로그램도 바꿀 수 있는 폴더에서는 윈도시작시 실행을 켤 수 없습니다. ' +
    '설치 프로그램으로 설치한 하로비에서 켜 주십시오.';
  assert.deepEqual(JSON.parse((await api('/getRights')).body), { FolderOpen: true, StartUpAdminsOnly: false });
  const settingsBefore = fs.readFileSync(path.join(dir, 'config.json'), 'utf8');

  const { page } = await openPage();
  await settingsShown(page);
  await until(page, 'the folder line', () => document.getElementById('open-folder-line').offsetParent !== null);
  assert.equal((await page.textContent('#open-folder-line')).trim(), openLine);
  // Above the toolbar, under the title.
  assert.ok(await page.$eval('#open-folder-line', (line) =>
    line.getBoundingClientRect().bottom <= document.getElementById('toolbar').getBoundingClientRect().top));
  assert.equal(await page.$eval('#boot-run-note', (n) => n.offsetParent === null), true, 'the session\'s own user');

  const before = await checkboxStates(page);
  assert.equal(before.BootRun, false);
  const saved = page.waitForResponse((r) => routeOf(r.request()) === '/saveConfig');
  await page.click('label:has(#opt-boot-run)');
  assert.equal((await saved).status(), 409);
  await until(page, 'the refusal', () => document.getElementById('problem-line').offsetParent !== null);
  assert.equal((await page.textContent('#problem-line')).trim(), refusal);
  assert.deepEqual(await checkboxStates(page), before, 'the box is off again');
  assert.equal(fs.readFileSync(path.join(dir, 'config.json'), 'utf8'), settingsBefore, 'nothing saved');
  assert.equal(JSON.parse((await api('/getConfig')).body).BootRun, false);
  assert.equal(fs.existsSync(path.join(process.env.WINEPREFIX, 'drive_c', 'windows', 'system32', 'tasks', 'BARAMSOL_ZOBRIN')),
    false, 'no logon task');
  await page.close();
});

test('the release time is a choice under the settings; a value the list does not offer shows as itself', async () => {
  const { page } = await openPage();
  await settingsShown(page);
  assert.equal(await page.inputValue('#opt-release-after'), '10');
  assert.deepEqual(await page.$$eval('#opt-release-after option', (os) => os.map((o) => [o.value, o.textContent])),
    [['0', '끄기'], ['5', '5분'], ['10', '10분'], ['30', '30분'], ['60', '60분']]);
  assert.match(await page.textContent('.release-help'), /끄기를 고르면 브라우저를 닫을 때만 정지합니다/);

  const saved = page.waitForResponse((r) => routeOf(r.request()) === '/saveConfig');
  await page.selectOption('#opt-release-after', '0');
  const posted = JSON.parse(new URL((await saved).url()).searchParams.get('cfgjson'));
  assert.equal(posted.ReleaseAfterMinutes, 0);
  assert.equal(JSON.parse((await api('/getConfig')).body).ReleaseAfterMinutes, 0);

  // As a hand-edited file or another tool may leave it.
  const kept = JSON.parse((await api('/getConfig')).body);
  assert.equal((await api('/saveConfig', { cfgjson: JSON.stringify({ ...kept, ReleaseAfterMinutes: 45 }) })).status, 200);
  await page.reload();
  await settingsShown(page);
  assert.equal(await page.inputValue('#opt-release-after'), '45');
  assert.equal(await page.textContent('#opt-release-after option:checked'), '45분');
  await api('/saveConfig', { cfgjson: JSON.stringify({ ...kept, ReleaseAfterMinutes: 10 }) });
  await page.close();
});

test('감시 상태 is folded and not asked for; opened, it shows each browser and its sites every two seconds', async () => {
  // In a folder of its own: a later test runs a plug-in named chrome.exe
  // from the program's folder.
  const { base: browserBase, dir: browserDir } = freshFolder('watch browser');
  const chrome = await openStandInBrowser(browserDir, 'chrome.exe', { title: `${twinName} 로그인 - Chrome` });
  try {
    const { page, sent } = await openPage();
    await settingsShown(page);
    const watchCalls = () => sent.filter((x) => x.route === '/getWatch').length;
    assert.equal(await page.$eval('#watch-div', (d) => d.open), false);
    assert.equal(await page.isVisible('#watch-browsers'), false);
    assert.equal(await page.textContent('#watch-head'), '감시 상태');

    await page.click('#watch-head');
    await until(page, 'the stand-in browser with its site in the table', (name) =>
      [...document.querySelectorAll('#watch-browsers tr')].some((tr) => tr.textContent.includes('chrome.exe') &&
        tr.textContent.includes(name)), twinName);
    const row = (await rowsOf(page, '#watch-browsers')).find((cells) => cells[0] === 'chrome.exe');
    assert.deepEqual(row.slice(1, 4), [String(chrome.pid), '창 목록', '1']);
    assert.match(row[4], new RegExp(`^${twinName} \\(\\d+초 전\\)$`));
    const facts = Object.fromEntries((await rowsOf(page, '#watch-facts')).map(([k, v]) => [k, v]));
    assert.deepEqual(Object.keys(facts), ['마지막 확인', '이벤트 라이브러리', '창 변경 알림', '감시 설정']);
    assert.match(facts['이벤트 라이브러리'], /^불러옴 예 · /);
    assert.match(facts['감시 설정'], /^브라우저감시 예 · 보이지 않으면 정지 10분$/);
    // No title in what the page got: only the site found in it.
    assert.ok(!(await page.textContent('#watch-div')).includes('로그인 - Chrome'));

    const before = watchCalls();
    await sleep(4500);
    assert.ok(watchCalls() >= before + 2, `asked ${watchCalls() - before} times in 4.5 s`);
    // The section alone, for the guide.
    fs.mkdirSync(artifacts, { recursive: true });
    await page.locator('#watch-div').screenshot({ path: path.join(artifacts, 'page-watch.png') });

    // Folded again, it is no longer asked for.
    await page.click('#watch-head');
    await sleep(300);
    const folded = watchCalls();
    await sleep(2500);
    assert.equal(watchCalls(), folded);
    await page.close();
  } finally {
    await chrome.quit();
    fs.rmSync(browserBase, { recursive: true, force: true });
  }
});

test('selection stop and start with no row checked say so and send nothing', async () => {
  const { page, sent } = await openPage();
  await rowCount(page, catalogue.length);
  for (const [button, route] of [['#btn-select-stop', '/selectStop'], ['#btn-select-start', '/selectStart']]) {
    const asked = answerNext(page, true);
    await page.click(button);
    assert.deepEqual(await asked, { type: 'alert', message: '선택된 사이트가 없습니다.' }, button);
    await pastEarlierClicks(page);
    assert.deepEqual(sent.filter((s) => s.route === route), [], `${button} sent nothing`);
    assert.equal(await page.isEnabled(button), true, `${button} stays enabled`);
    assert.equal(await page.isVisible('#select-stop-toast') || await page.isVisible('#select-start-toast'), false);
  }
  await page.close();
});

test('deleting a site asks first; no sends nothing, yes removes the first entry of that name', async () => {
  const { page, sent } = await openPage();
  await rowCount(page, catalogue.length);
  const before = fs.readFileSync(path.join(dir, 'zobrin.json'));
  // The second of the two rows of that name: the console is told the name only.
  const twinRow = page.locator('#manage-process-div tbody tr').nth(3);
  assert.equal((await catalogueRows(page))[3][1], twinName);

  let asked = answerNext(page, false);
  await strike(twinRow);
  assert.deepEqual(await asked, { type: 'confirm', message: `${twinName} 사이트를 삭제합니까?` });
  await pastEarlierClicks(page);
  assert.deepEqual(sent.filter((s) => s.route === '/delTarget'), []);
  assert.ok(fs.readFileSync(path.join(dir, 'zobrin.json')).equals(before), 'the catalogue file is untouched');

  asked = answerNext(page, true);
  const deleted = page.waitForResponse((r) => routeOf(r.request()) === '/delTarget');
  await strike(twinRow);
  assert.deepEqual(await asked, { type: 'confirm', message: `${twinName} 사이트를 삭제합니까?` });
  assert.equal(new URL((await deleted).url()).searchParams.get('siteName'), twinName);
  await rowCount(page, catalogue.length - 1);
  assert.deepEqual(catalogueFile().Targets.map((t) => [t.SiteName, t.Process.map((p) => p.Name)]), [
    ['홈택스', ['zobrin-test-plugin.exe', 'no-such-plugin.exe']],
    [markupName, []],
    [twinName, ['second-twin.exe']],
  ]);
  assert.deepEqual((await catalogueRows(page)).map((cells) => cells[1]), [marked('홈택스'), markupName, twinName]);
  await page.close();
});

test('the wizard proposes what an installation added, lets items be struck and restored, and adds the site', async () => {
  const siteName = '위저드 은행';
  let { page } = await openPage();
  await rowCount(page, catalogue.length - 1);
  assert.equal(await page.isEnabled('#btn-plugin-add'), true);
  assert.equal(await page.isEnabled('#btn-plugin-addend'), false);
  assert.equal(await page.isVisible('#new-target-input-div'), false);

  const begun = page.waitForResponse((r) => routeOf(r.request()) === '/getProcess'
    && new URL(r.url()).searchParams.get('req') === 'start');
  await page.click('#btn-plugin-add');
  assert.equal(await page.isEnabled('#btn-plugin-add'), false);
  assert.equal(await page.isEnabled('#btn-plugin-addend'), true);
  await begun;

  // The "installation": a program, a browser of the three never proposed,
  // a service that accepts a stop and one that refuses it.
  await runPlugin('zobrin-wizard-plugin.exe');
  await runPlugin('chrome.exe');
  const noStop = path.join(base, 'zobrin-nostop-service.exe');
  fs.copyFileSync(service, noStop);
  wine('sc', 'create', wizardService, 'binPath=', windowsPath(service));
  wine('sc', 'create', wizardNoStopService, 'binPath=', `${windowsPath(noStop)} --refuse-stop`);
  await startService(wizardService);
  await startService(wizardNoStopService);
  await eventually(async () => {
    const now = await inventory();
    const ran = (n) => now.Process.some((p) => p.Name === n);
    const svc = (n, stop) => now.Service.some((s) => s.Name === n && s.State === 'Running' && s.AcceptStop === stop);
    return ran('zobrin-wizard-plugin.exe') && ran('chrome.exe') && svc(wizardService, true)
      && svc(wizardNoStopService, false) ? true : undefined;
  }, 'the installation running', 60000);

  // A reload in between resumes the installation from the server's inventory.
  await page.reload();
  await until(page, 'the wizard resumed', () => !document.getElementById('btn-plugin-addend').disabled);
  assert.equal(await page.isEnabled('#btn-plugin-add'), false);
  assert.equal(await page.isVisible('#new-target-input-div'), false);

  const finished = page.waitForResponse((r) => routeOf(r.request()) === '/getProcess'
    && new URL(r.url()).searchParams.get('req') === 'end');
  await page.click('#btn-plugin-addend');
  const after = JSON.parse(await (await finished).text());
  await until(page, 'the review', () => !document.getElementById('btn-plugin-add').disabled);
  assert.equal(await page.isEnabled('#btn-plugin-addend'), false);
  assert.equal(await page.isVisible('#new-target-input-div'), true);
  assert.equal((await api('/getOldProcess')).body, '', 'the server forgot its inventory');

  const programs = await rowsOf(page, '#target-process-list');
  const names = programs.map((cells) => cells[0]);
  const wizardPlugin = after.Process.find((p) => p.Name === 'zobrin-wizard-plugin.exe');
  assert.ok(programs.some((cells) => cells[0] === wizardPlugin.Name && cells[1] === wizardPlugin.CommandLine),
    `the new program with its command line: ${JSON.stringify(programs)}`);
  for (const absent of ['chrome.exe', 'zobrin-test-plugin.exe', 'ZOBRIN.exe', 'zobrin-test-service.exe',
    'zobrin-nostop-service.exe']) {
    assert.ok(!names.includes(absent), `${absent} is not proposed: ${names}`);
  }
  const serviceRows = async () => (await rowsOf(page, '#target-service-list')).map((cells) => cells[0]);
  const noStopRows = async () => (await rowsOf(page, '#target-nsservice-list')).map((cells) => cells[0]);
  assert.ok((await serviceRows()).includes(wizardService), `${await serviceRows()}`);
  assert.ok(!(await serviceRows()).includes(wizardNoStopService));
  assert.ok((await noStopRows()).includes(wizardNoStopService), `${await noStopRows()}`);
  assert.ok(!(await noStopRows()).includes(wizardService));
  await screenshot(page, 'page-wizard-review.png');

  const strikeService = async () => {
    const before = await serviceRows();
    const asked = answerNext(page, true);
    await strike(page.locator('#target-service-list tr').filter({ hasText: wizardService }));
    assert.deepEqual(await asked, { type: 'confirm', message: '선택한 서비스(정지가능)을 목록에서 삭제합니까?' });
    assert.deepEqual(await serviceRows(), before.filter((n) => n !== wizardService));
    return before;
  };
  const proposed = await strikeService();
  await page.click('#btn-restore-target');
  assert.deepEqual(await serviceRows(), proposed, 'restored as proposed');
  await strikeService();

  await page.fill('#site-name', siteName);
  const added = page.waitForRequest((r) => routeOf(r) === '/newTarget');
  await page.click('#btn-newtarget-submit');
  const target = JSON.parse(new URL((await added).url()).searchParams.get('target'));
  assert.deepEqual(Object.keys(target), ['SiteName', 'Process', 'Service', 'NsService', 'siteName']);
  assert.equal(target.siteName, siteName);
  await rowCount(page, catalogue.length);
  const listed = JSON.parse((await api('/getTargetList')).body);
  const counts = listed.Count[listed.Targets.findIndex((t) => t.SiteName === siteName)];
  assert.deepEqual((await catalogueRows(page)).at(-1).slice(1, 5),
    [siteName, ...[counts.Process, counts.Service, counts.NsService].map(String)]);
  // Its program and its refusing service run; the struck service is not in it.
  assert.ok(counts.Process >= 1);
  assert.deepEqual([counts.Service, counts.NsService], [0, 1]);
  assert.equal(await page.inputValue('#site-name'), '');
  assert.deepEqual(await rowsOf(page, '#target-process-list'), []);

  const entry = catalogueFile().Targets.find((t) => t.SiteName === siteName);
  assert.ok(entry, 'the catalogue file has the new site');
  assert.deepEqual(entry.Process.find((p) => p.Name === wizardPlugin.Name), wizardPlugin, 'the record as inventoried');
  assert.ok(!entry.Process.some((p) => p.Name === 'chrome.exe'));
  assert.ok(!entry.Service.some((s) => s.Name === wizardService), 'the struck service is left out');
  assert.ok(entry.NsService.some((s) => s.Name === wizardNoStopService));
  await page.close();
});

test('a selection start shows its notice until the console answers, then reloads the list, and again 3 s later', async () => {
  const { page, sent } = await openPage();
  await rowCount(page, (JSON.parse((await api('/getTargetList')).body).Targets || []).length);
  const rows = await catalogueRows(page);
  const markupRow = rows.findIndex((cells) => cells[1] === markupName);
  // The box itself sits under its label, as the user sees it.
  await page.locator('#manage-process-div tbody tr').nth(markupRow).locator('label').click();

  // The reply is held back until the page's state while waiting is read.
  let whileWaiting;
  await page.route('**/selectStart?*', async (route) => {
    whileWaiting = await page.evaluate(() => ({
      notice: getComputedStyle(document.getElementById('select-start-toast')).display !== 'none',
      text: document.getElementById('select-start-toast').textContent.trim(),
      disabled: ['btn-select-stop', 'btn-select-start'].map((id) => document.getElementById(id).disabled),
    }));
    await route.continue();
  });
  const answered = page.waitForResponse((r) => routeOf(r.request()) === '/selectStart');
  await page.click('#btn-select-start');
  const reply = await answered;
  assert.equal(reply.status(), 200);
  assert.deepEqual(JSON.parse(new URL(reply.url()).searchParams.get('siteNames')), [markupName]);
  assert.deepEqual(whileWaiting, {
    notice: true, text: '선택한 사이트를 시작중입니다. 잠시만 기다려주세요.', disabled: [true, true],
  });
  const answeredAt = Date.now();
  await until(page, 'the notice hidden and the buttons enabled again', () =>
    getComputedStyle(document.getElementById('select-start-toast')).display === 'none' &&
    !document.getElementById('btn-select-start').disabled && !document.getElementById('btn-select-stop').disabled);
  // What the start did shows under the toolbar, as its notice says it.
  const result = JSON.parse(await reply.text());
  assert.equal(result.Action, 'start');
  assert.deepEqual(result.Sites, [markupName]);
  assert.deepEqual(await page.evaluate(() => {
    const box = document.getElementById('action-result');
    return { role: box.getAttribute('role'), shown: getComputedStyle(box).display !== 'none',
      lines: [...box.children].map((line) => line.textContent) };
  }), { role: 'status', shown: true, lines: [result.Title, ...result.Message.split('\n')] });

  // Two reloads of the list follow: at once, and about three seconds on.
  const reloads = () => sent.filter((s) => s.route === '/getTargetList').length;
  const atLoad = 1;
  await eventually(() => (reloads() >= atLoad + 2 ? true : undefined), 'the second reload', 20000);
  assert.ok(Date.now() - answeredAt >= 2500, 'the second reload waits its three seconds');

  // The home page button opens the user's guide on the console, the page the
  // tray's first item opens: a page of its own, styled without the network.
  const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('text=홈페이지')]);
  await popup.waitForLoadState();
  assert.equal(popup.url(), `http://127.0.0.1:${port}/guide`);
  assert.equal(await popup.title(), '하로비 사용법');
  assert.equal(await popup.textContent('h1'), '하로비 사용법');
  const shown = await popup.$$eval('img', (imgs) => imgs.map((i) => i.complete && i.naturalWidth > 0));
  assert.ok(shown.length >= 3 && shown.every(Boolean), 'its pictures show');
  await screenshot(popup, 'guide.png');
  await popup.close();
  await page.close();
});

// A reply of the console made up by the test, for a page route it intercepts.
const made = (body) => (route) => route.fulfill({ status: 200, contentType: 'text/plain',
  body: typeof body === 'string' ? body : JSON.stringify(body) });
const catalogueNow = async () => JSON.parse((await api('/getTargetList')).body).Targets || [];

// The console says which names of each entry are protected; the page marks
// those and decides nothing of its own: here it is told of names it could
// not have found itself, and told nothing of others.
test('a row holding a name the program never stops is marked 보호, the names in its tooltip; others are not', async () => {
  const listed = {
    Targets: [
      { SiteName: '<i>시스템</i>', Process: [{ Name: 'SVCHOST.exe' }, { Name: 'agent.exe' }, { Name: 'svchost.exe' }],
        Service: [{ Name: 'rpcss' }, { Name: 'Agent Svc' }], NsService: [{ Name: 'Schedule' }, { Name: 'rpcss' }] },
      { SiteName: '보통 은행', Process: [{ Name: '<b>svchost.exe</b>' }, { Name: 'svchost.exe.exe' }],
        Service: [{ Name: 'RpcSs2' }, { Name: 'svchost.exe' }], NsService: null },
      { SiteName: '브라우저', Process: [{ Name: 'msedge.exe' }, { Name: 'Whale.EXE' }], Service: null, NsService: [] },
    ],
    Count: [['SVCHOST.exe', 'svchost.exe', 'rpcss', 'Schedule'], [], ['msedge.exe', 'Whale.EXE', '<b>told</b>']]
      .map((Protected) => ({ SiteName: '', Process: 0, Service: 0, NsService: 0, Protected })),
  };
  // An older answer without the field marks nothing.
  listed.Targets.push({ SiteName: '옛 답', Process: [{ Name: 'svchost.exe' }], Service: null, NsService: null });
  listed.Count.push({ SiteName: '', Process: 0, Service: 0, NsService: 0 });
  const { page } = await openPage((p) => p.route('**/getTargetList?*', made(listed)));
  await rowCount(page, listed.Targets.length);
  // Within the name cell, the name's button and the mark are the only elements: the names stay text.
  const nameCells = await page.$$eval('#manage-process-div tbody tr', (trs) => trs.map((tr) => ({
    text: tr.cells[1].textContent,
    elements: [...tr.cells[1].querySelectorAll('*')].map((e) => ({
      tag: e.tagName, label: e.classList.contains('label'), text: e.textContent, title: e.title })),
  })));
  const name = (text) => ({ tag: 'BUTTON', label: false, text, title: '' });
  const markFor = (title) => ({ tag: 'SPAN', label: true, text: mark, title });
  assert.deepEqual(nameCells, [
    { text: marked('<i>시스템</i>'), elements: [name('<i>시스템</i>'), markFor('SVCHOST.exe, svchost.exe, rpcss, Schedule')] },
    { text: '보통 은행', elements: [name('보통 은행')] },
    { text: marked('브라우저'), elements: [name('브라우저'), markFor('msedge.exe, Whale.EXE, <b>told</b>')] },
    { text: '옛 답', elements: [name('옛 답')] },
  ]);
  await screenshot(page, 'page-protected-marks.png');
  await page.close();
});

// The wizard leaves out what the console's inventory marks protected, and
// nothing else: the marks here are those the console gives this inventory.
test('the wizard proposes no name the console marks protected, Edge and Whale in any letter case included', async () => {
  const proc = (ProcessId, Name, CommandLine = '') => ({ ProcessId, Name, CommandLine, Status: '', Description: '' });
  const svc = (Name, AcceptStop) => ({ ProcessId: 0, AcceptStop, Name, Caption: '', PathName: '', State: 'Running',
    Description: '' });
  const before = { Process: [proc(1, 'ZOBRIN.exe')], Service: [svc('Old', true)] };
  const after = {
    Process: [...before.Process, proc(2, 'msedge.exe'), proc(3, 'Whale.EXE'), proc(4, 'svchost.exe'),
      proc(5, 'MSEDGE.EXE'), proc(6, 'chrome.exe'), proc(7, 'IExplore.exe'), proc(8, '<b>plugin</b>.exe', 'C:\\p\\<i>x</i>.exe')],
    Service: [...before.Service, svc('RpcSs', true), svc('Agent Svc', true), svc('dnscache', true), svc('SCHEDULE', false),
      svc('Guard', false), svc('eventlog', false)],
    Protected: { Process: ['ZOBRIN.exe', 'msedge.exe', 'Whale.EXE', 'svchost.exe', 'MSEDGE.EXE', 'chrome.exe', 'IExplore.exe'],
      Service: ['RpcSs', 'dnscache', 'SCHEDULE', 'eventlog'] },
  };
  const { page, sent } = await openPage(async (p) => {
    await p.route('**/getOldProcess?*', made(''));
    await p.route('**/getProcess?*', (route) =>
      made(new URL(route.request().url()).searchParams.get('req') === 'start' ? before : after)(route));
  });
  const rows = await catalogueNow();
  await rowCount(page, rows.length);

  const begun = page.waitForResponse((r) => routeOf(r.request()) === '/getProcess');
  await page.click('#btn-plugin-add');
  await begun;
  const finished = page.waitForResponse((r) => routeOf(r.request()) === '/getProcess');
  await page.click('#btn-plugin-addend');
  await finished;
  await until(page, 'the review', () => !document.getElementById('btn-plugin-add').disabled);
  assert.deepEqual(sent.filter((s) => s.route === '/getProcess').map((s) => s.params.req), ['start', 'end']);
  assert.deepEqual(await rowsOf(page, '#target-process-list'), [['<b>plugin</b>.exe', 'C:\\p\\<i>x</i>.exe', '']]);
  assert.deepEqual(await rowsOf(page, '#target-service-list'), [['Agent Svc', '', '']]);
  assert.deepEqual(await rowsOf(page, '#target-nsservice-list'), [['Guard', '', '']]);
  assert.equal(await page.locator('#new-target-input-div b, #new-target-input-div i:not(.icon)').count(), 0,
    'markup in the names stays text');
  await page.close();
});

// The page's state while a request is held back: the four buttons and the
// four notices.
const waitingState = (page) => page.evaluate(() => ({
  disabled: ['btn-all-stop', 'btn-all-start', 'btn-select-stop', 'btn-select-start']
    .filter((id) => document.getElementById(id).disabled),
  notices: ['all-stop-toast', 'all-start-toast', 'select-stop-toast', 'select-start-toast']
    .filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none')
    .map((id) => document.getElementById(id).textContent.trim()),
}));
const idle = (page, what) => until(page, what, () =>
  [...document.querySelectorAll('#toolbar button')].every((b) => !b.disabled)
  && [...document.querySelectorAll('.notice')].every((n) => getComputedStyle(n).display === 'none'));

test('전체 정지 and 전체 시작 hold both buttons and show their notice until the console answers, then reload the list twice', async () => {
  for (const [button, cmd, text] of [
    ['#btn-all-stop', 'stop', '전체정지 중입니다. 잠시만 기다려주세요.'],
    ['#btn-all-start', 'start', '전체시작 중입니다. 잠시만 기다려주세요.'],
  ]) {
    // Answered by the test: nothing of the catalogue is stopped or started.
    let whileWaiting;
    const { page, sent } = await openPage((p) => p.route('**/allStopAndStart?*', async (route) => {
      whileWaiting = await waitingState(p);
      await made('')(route);
    }));
    await rowCount(page, (await catalogueNow()).length);
    const answered = page.waitForResponse((r) => routeOf(r.request()) === '/allStopAndStart');
    await page.click(button);
    const reply = await answered;
    assert.equal(new URL(reply.url()).searchParams.get('cmd'), cmd);
    assert.deepEqual(whileWaiting, { disabled: ['btn-all-stop', 'btn-all-start'], notices: [text] }, button);
    const answeredAt = Date.now();
    await idle(page, `${button}: the notice hidden and the buttons back`);

    const reloads = () => sent.filter((s) => s.route === '/getTargetList').length;
    await eventually(() => (reloads() >= 3 ? true : undefined), `${button}: the second reload`, 20000);
    assert.ok(Date.now() - answeredAt >= 2500, `${button}: the second reload waits its three seconds`);
    await page.close();
  }
});

test('a failed stop or start gives the buttons back and hides its notice', async () => {
  const { page, sent } = await openPage(async (p) => {
    await p.route('**/allStopAndStart?*', (route) => route.abort());
    await p.route('**/selectStop?*', (route) => route.abort());
    await p.route('**/selectStart?*', (route) => route.abort());
  });
  await rowCount(page, (await catalogueNow()).length);
  await page.locator('#manage-process-div tbody tr').first().locator('label').click();
  for (const [button, route] of [['#btn-all-stop', '/allStopAndStart'], ['#btn-all-start', '/allStopAndStart'],
    ['#btn-select-stop', '/selectStop'], ['#btn-select-start', '/selectStart']]) {
    const failed = page.waitForEvent('requestfailed', (r) => routeOf(r) === route);
    await page.click(button);
    await failed;
    await idle(page, `${button}: the buttons back after the failure`);
    assert.equal(await page.$eval('#problem-line', (e) => (e.offsetParent !== null ? e.textContent : '')),
      '하로비와 연결되지 않았습니다. 알림 영역 아이콘의 메뉴에서 관리 페이지를 다시 여십시오.', button);
  }
  assert.equal(sent.filter((s) => s.route === '/allStopAndStart').length, 2);
  await page.close();
});

test('종료 asks first: cancelled it sends nothing, accepted it asks the console to end', async () => {
  // Answered by the test, so that the program stays up for the others.
  const { page, sent } = await openPage((p) => p.route('**/shutdown?*', made('')));
  await settingsShown(page);
  let asked = answerNext(page, false);
  await page.click('#btn-shutdown');
  assert.deepEqual(await asked, { type: 'confirm', message: '하로비를 종료하시겠습니까?' });
  await pastEarlierClicks(page);
  assert.deepEqual(sent.filter((s) => s.route === '/shutdown'), []);

  await page.evaluate(() => { window.close = () => { window.closeAsked = true; }; });
  asked = answerNext(page, true);
  const shutdown = page.waitForResponse((r) => routeOf(r.request()) === '/shutdown');
  await page.click('#btn-shutdown');
  assert.deepEqual(await asked, { type: 'confirm', message: '하로비를 종료하시겠습니까?' });
  assert.equal((await shutdown).status(), 200);
  // Chromium lets a script close only a window that a script opened, so the
  // page's attempt is what can be seen.
  await until(page, 'the page closing itself', () => window.closeAsked === true);
  await page.close();
});

// Begins and finishes the wizard on the inventories the test gives.
async function wizardOn(inventories) {
  const opened = await openPage(async (p) => {
    await p.route('**/getOldProcess?*', made(''));
    await p.route('**/getProcess?*', (route) => {
      const answer = inventories[new URL(route.request().url()).searchParams.get('req')];
      return answer === 'abort' ? route.abort() : made(answer)(route);
    });
  });
  await rowCount(opened.page, (await catalogueNow()).length);
  return opened;
}
const wizardState = (page) => page.evaluate(() => ({
  begin: !document.getElementById('btn-plugin-add').disabled,
  finish: !document.getElementById('btn-plugin-addend').disabled,
  review: getComputedStyle(document.getElementById('new-target-input-div')).display !== 'none',
}));
const getProcessReply = (page, req) => page.waitForEvent('requestfinished',
  (r) => routeOf(r) === '/getProcess' && new URL(r.url()).searchParams.get('req') === req);
const getProcessFailure = (page, req) => page.waitForEvent('requestfailed',
  (r) => routeOf(r) === '/getProcess' && new URL(r.url()).searchParams.get('req') === req);

test('a failed begin or finish of the wizard leaves it to be begun again', async () => {
  const empty = { Process: [], Service: [] };
  let { page } = await wizardOn({ start: 'abort' });
  let failed = getProcessFailure(page, 'start');
  await page.click('#btn-plugin-add');
  await failed;
  await until(page, 'begin offered again', () => !document.getElementById('btn-plugin-add').disabled);
  assert.deepEqual(await wizardState(page), { begin: true, finish: false, review: false });
  await page.close();

  ({ page } = await wizardOn({ start: empty, end: 'abort' }));
  const begun = getProcessReply(page, 'start');
  await page.click('#btn-plugin-add');
  await begun;
  failed = getProcessFailure(page, 'end');
  await page.click('#btn-plugin-addend');
  await failed;
  await until(page, 'begin offered again', () => !document.getElementById('btn-plugin-add').disabled);
  assert.deepEqual(await wizardState(page), { begin: true, finish: false, review: false });
  await page.close();
});

test('the wizard: the three alerts of the add, the question of a new begin, and markup shown as text', async () => {
  const item = { ProcessId: 9, Name: '<b>새</b>.exe', CommandLine: '<img src=x>', Status: '', Description: '' };
  const service = (Name, AcceptStop) => ({ ProcessId: 0, AcceptStop, Name, Caption: '', PathName: '', State: '',
    Description: `<i>${Name}</i>` });
  const before = { Process: [], Service: [] };
  const after = { Process: [item], Service: [service('<u>svc</u>', true), service('<s>nostop</s>', false)] };
  const { page, sent } = await wizardOn({ start: before, end: after });
  const finish = async () => {
    const ended = getProcessReply(page, 'end');
    await page.click('#btn-plugin-addend');
    await ended;
    await until(page, 'the review', () => !document.getElementById('btn-plugin-add').disabled);
  };
  const begun = getProcessReply(page, 'start');
  await page.click('#btn-plugin-add');
  await begun;
  await finish();
  assert.deepEqual(await rowsOf(page, '#target-process-list'), [['<b>새</b>.exe', '<img src=x>', '']]);
  assert.deepEqual(await rowsOf(page, '#target-service-list'), [['<u>svc</u>', '<i><u>svc</u></i>', '']]);
  assert.deepEqual(await rowsOf(page, '#target-nsservice-list'), [['<s>nostop</s>', '<i><s>nostop</s></i>', '']]);
  assert.equal(await page.locator('#new-target-input-div').locator('b, img, u, s, i:not(.icon)').count(), 0);

  const alertFor = async (name) => {
    await page.fill('#site-name', name);
    const asked = answerNext(page, true);
    await page.click('#btn-newtarget-submit');
    return asked;
  };
  assert.deepEqual(await alertFor(''), { type: 'alert', message: '사이트명을 입력하세요.' });
  assert.deepEqual(await alertFor(markupName),
    { type: 'alert', message: '이미 존재하는 사이트입니다. 다른 사이트명을 입력하십시요.' });
  for (const table of ['#target-process-list', '#target-service-list', '#target-nsservice-list']) {
    const asked = answerNext(page, true);
    await strike(page.locator(`${table} tr`).first());
    await asked;
  }
  assert.deepEqual(await alertFor('새 은행'), { type: 'alert', message: '관리대상 프로그램/서비스가 없습니다.' });
  await pastEarlierClicks(page);
  assert.deepEqual(sent.filter((s) => s.route === '/newTarget'), []);

  // With an inventory held, a new begin asks first.
  let asked = answerNext(page, false);
  await page.click('#btn-plugin-add');
  assert.deepEqual(await asked,
    { type: 'confirm', message: '플러그인 설치를 시작합니다. 기존 목록이 사라집니다. 계속하시겠습니까?' });
  await pastEarlierClicks(page);
  assert.deepEqual(sent.filter((s) => s.route === '/getProcess').map((s) => s.params.req), ['start', 'end']);
  assert.deepEqual(await wizardState(page), { begin: true, finish: false, review: true });

  asked = answerNext(page, true);
  const again = getProcessReply(page, 'start');
  await page.click('#btn-plugin-add');
  await asked;
  await again;
  assert.deepEqual(await wizardState(page), { begin: false, finish: true, review: false });
  await finish();
  assert.deepEqual((await rowsOf(page, '#target-process-list')).map((cells) => cells[0]), [item.Name],
    'the new begin proposes afresh');
  await page.close();
});

// What the wizard said last, as shown beside it.
const wizardSaid = (page) => page.$eval('#wizard-result', (e) => (e.offsetParent !== null ? e.textContent : ''));
const wizardSays = (page, text) => until(page, `the wizard saying "${text}"`,
  (t) => document.getElementById('wizard-result').textContent.startsWith(t), text);

test('the wizard answers each step beside itself, and a site added leaves nothing for a second name', async () => {
  const program = { ProcessId: 31, Name: 'wizard-once.exe', CommandLine: '', Status: '', Description: '' };
  const service = { ProcessId: 0, AcceptStop: true, Name: 'WizardOnceSvc', Caption: '', PathName: '', State: 'Running',
    Description: '' };
  const first = '한번만 은행';
  const second = '두번째 은행';
  const { page, sent } = await wizardOn({ start: { Process: [], Service: [] }, end: { Process: [program], Service: [service] } });

  await page.click('#btn-plugin-add');
  await wizardSays(page, '설치 전 상태를 기억했습니다.');
  // Beside the wizard, where the user pressed.
  assert.ok(await page.$eval('#wizard-result', (e) => document.getElementById('new-target-div').contains(e)));
  await page.click('#btn-plugin-addend');
  await wizardSays(page, '새로 생긴 프로그램 1개, 서비스 1개를 찾았습니다.');

  const serviceRow = page.locator('#target-service-list tr').filter({ hasText: service.Name });
  let asked = answerNext(page, true);
  await strike(serviceRow);
  await asked;
  assert.equal(await wizardSaid(page), `${service.Name}을(를) 목록에서 뺐습니다. 남은 것: 프로그램 1개, 서비스 0개.`);
  await page.click('#btn-restore-target');
  assert.equal(await wizardSaid(page), '처음 찾은 목록으로 되돌렸습니다: 프로그램 1개, 서비스 1개.');
  asked = answerNext(page, true);
  await strike(serviceRow);
  await asked;

  await page.fill('#site-name', first);
  await page.click('#btn-newtarget-submit');
  await wizardSays(page, `${first} 사이트를 추가했습니다.`);
  assert.deepEqual(await wizardState(page), { begin: true, finish: false, review: false }, 'the input row closes');
  for (const body of ['#target-process-list', '#target-service-list', '#target-nsservice-list']) {
    assert.deepEqual(await rowsOf(page, body), [], `${body} is empty`);
  }

  // A second name, were the row there still, has nothing to add: neither
  // the proposal nor the struck service comes back.
  await page.evaluate(() => { document.getElementById('new-target-input-div').style.display = 'block'; });
  await page.fill('#site-name', second);
  asked = answerNext(page, true);
  await page.click('#btn-newtarget-submit');
  assert.deepEqual(await asked, { type: 'alert', message: '관리대상 프로그램/서비스가 없습니다.' });
  await page.click('#btn-restore-target');
  await pastEarlierClicks(page);
  assert.deepEqual(await rowsOf(page, '#target-service-list'), [], 'nothing to restore either');
  assert.equal(sent.filter((s) => s.route === '/newTarget').length, 1);
  const holding = catalogueFile().Targets.filter((t) => (t.Process || []).some((p) => p.Name === program.Name));
  assert.deepEqual(holding.map((t) => [t.SiteName, t.Process.map((p) => p.Name), (t.Service || []).map((x) => x.Name)]),
    [[first, [program.Name], []]], 'one entry holds the program, without the struck service');
  await api('/delTarget', { siteName: first });
  await page.close();
});

test('설치 완료 with nothing new says so, and a begin that fails says it beside the wizard', async () => {
  const empty = { Process: [], Service: [] };
  let { page } = await wizardOn({ start: empty, end: empty });
  await page.click('#btn-plugin-add');
  await wizardSays(page, '설치 전 상태를 기억했습니다.');
  await page.click('#btn-plugin-addend');
  await wizardSays(page, '설치 시작 뒤에 새로 생긴 프로그램이나 서비스가 없습니다.');
  await page.close();

  ({ page } = await wizardOn({ start: 'abort' }));
  await page.click('#btn-plugin-add');
  await wizardSays(page, '설치 전 상태를 읽지 못했습니다.');
  assert.equal(await page.$eval('#wizard-result', (e) => e.classList.contains('problem')), true);
  await page.close();
});

test('axe-core finds no violation: the page loaded, a row opened, the import asked, 감시 상태 open, and the guide', async () => {
  const file = path.join(base, 'import-axe.json');
  fs.writeFileSync(file, JSON.stringify({ Targets: [{ SiteName: '접근성 은행',
    Process: [{ Name: 'axe-agent.exe', CommandLine: 'C:\\Users\\Public\\axe-agent.exe' }], Service: [], NsService: [] },
  { SiteName: '받지 않을 은행', Process: [{ Name: 'x.bat', CommandLine: 'C:\\x.bat' }] }] }));
  const { page } = await openPage();
  await rowCount(page, (await catalogueNow()).length);
  await settingsShown(page);
  await until(page, 'the activity', () => document.querySelectorAll('#activity-list tr').length > 0);
  await noViolations(page, 'the page loaded');

  await page.locator('#target-list .site-toggle').first().click();
  await until(page, 'the row open', () => document.querySelectorAll('#target-list tr.entry-detail').length === 1);
  await noViolations(page, 'a row opened');

  await chooseImport(page, file);
  await confirmShown(page);
  assert.ok(await page.isVisible('#import-refused'), 'the refused entry shows too');
  await noViolations(page, "the import's confirmation");
  await page.click('#btn-import-cancel');
  await until(page, 'the cancel answered',
    () => document.getElementById('done-line').textContent === '가져오기를 취소했습니다. 아무 사이트도 추가하지 않았습니다.');
  // Gone before the next look: a line half faded reads as pale text.
  await until(page, 'the line faded', () => document.getElementById('done-line').offsetParent === null);

  await page.click('#watch-head');
  await until(page, 'the watch facts', () => document.querySelectorAll('#watch-facts tr').length === 4);
  await noViolations(page, '감시 상태 open');

  // The guide, with a contents list whose every entry leads to its section.
  await page.goto(`http://127.0.0.1:${port}/guide`);
  await noViolations(page, 'the guide');
  const contents = await page.$$eval('nav.toc a', (links) => links.map((a) => {
    const target = document.getElementById(a.getAttribute('href').slice(1));
    return { entry: a.textContent, section: target && /^H[23]$/.test(target.tagName) ? target.textContent : null };
  }));
  const sections = await page.$$eval('main h2, main h3', (hs) => hs.filter((h) => !h.closest('nav')).map((h) => h.textContent));
  assert.deepEqual(contents.map((c) => c.entry), sections, 'one entry for each section, in order');
  assert.ok(contents.every((c) => c.section === c.entry), 'each entry links to its own section');
  assert.ok(sections.includes('자주 묻는 질문'));
  await page.close();
});

// Tab until the element that `selector` names has the focus, as a user
// without a mouse gets there; the focus must show plainly on the way.
async function tabTo(page, selector) {
  for (let i = 0; i < 400; i++) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate((sel) => {
      const e = document.activeElement;
      if (!e || e === document.body) return null;
      const shown = e.matches('.form-checkbox input') ? e.nextElementSibling : e;
      const style = getComputedStyle(shown);
      return { here: e.matches(sel), outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
    }, selector);
    if (!at) continue;
    assert.ok(at.outline, `the focus shows on the way to ${selector}`);
    if (at.here) return;
  }
  assert.fail(`the keyboard never reached ${selector}`);
}
// Tab on to the element of `selector` whose accessible name is `name`.
async function tabToNamed(page, selector, name) {
  for (let i = 0; i < 20; i++) {
    await tabTo(page, selector);
    const at = await page.evaluate(() => document.activeElement.getAttribute('aria-label') || document.activeElement.textContent);
    if (at === name) return;
  }
  assert.fail(`the keyboard never reached ${selector} named ${name}`);
}

test('with the keyboard alone a row opens and folds, a site is deleted and a proposal is struck', async () => {
  const doomed = '키보드 사이트';
  const made = await api('/newTarget', { target: JSON.stringify({ SiteName: doomed,
    Process: [{ Name: 'keyboard-plugin.exe', CommandLine: '' }], Service: [], NsService: [] }) });
  assert.equal(made.status, 200);
  assert.ok((await listedNames()).includes(doomed), made.body);
  const program = { ProcessId: 41, Name: 'keyed.exe', CommandLine: '', Status: '', Description: '' };
  const { page } = await wizardOn({ start: { Process: [], Service: [] }, end: { Process: [program], Service: [] } });
  const row = page.locator('#target-list tr.entry-row').filter({ hasText: doomed });

  await tabToNamed(page, '#target-list .site-toggle', doomed);
  await page.keyboard.press('Enter');
  await until(page, 'the row open', () => document.querySelectorAll('#target-list tr.entry-detail').length === 1);
  assert.equal(await row.locator('.site-toggle').getAttribute('aria-expanded'), 'true');
  await page.keyboard.press('Space');
  await until(page, 'the row folded', () => document.querySelectorAll('#target-list tr.entry-detail').length === 0);

  await tabToNamed(page, '#target-list .cross-button', `${doomed} 삭제`);
  const asked = answerNext(page, true);
  await page.keyboard.press('Enter');
  assert.deepEqual(await asked, { type: 'confirm', message: `${doomed} 사이트를 삭제합니까?` });
  await until(page, 'the site gone', (name) =>
    ![...document.querySelectorAll('#target-list .site-toggle')].some((b) => b.textContent === name), doomed);
  assert.ok(!(await listedNames()).includes(doomed));

  await tabTo(page, '#btn-plugin-add');
  await page.keyboard.press('Enter');
  await wizardSays(page, '설치 전 상태를 기억했습니다.');
  await tabTo(page, '#btn-plugin-addend');
  await page.keyboard.press('Enter');
  await wizardSays(page, '새로 생긴 프로그램 1개');
  await tabToNamed(page, '#target-process-list .cross-button', `${program.Name} 빼기`);
  const struck = answerNext(page, true);
  await page.keyboard.press('Enter');
  assert.deepEqual(await struck, { type: 'confirm', message: '선택한 프로그램을 목록에서 삭제합니까?' });
  assert.deepEqual(await rowsOf(page, '#target-process-list'), []);
  assert.match(await wizardSaid(page), /^keyed\.exe을\(를\) 목록에서 뺐습니다\./);
  await page.close();
});

test('at 800 px and at 150 % zoom the page fits its window, with nothing to scroll sideways', async () => {
  for (const [name, size] of [['page-800.png', { viewport: { width: 800, height: 900 } }],
    ['page-150.png', { viewport: { width: 853, height: 600 }, deviceScaleFactor: 1.5 }]]) {
    const narrow = await browser.newContext({ ...size, locale: 'ko-KR' });
    try {
      const page = await narrow.newPage();
      await page.goto(await zobrin.opening());
      await rowCount(page, (await catalogueNow()).length);
      await settingsShown(page);
      await page.locator('#target-list .site-toggle').first().click();
      // Measured with the items' states in, the widest the row gets.
      await until(page, "the opened row's states", () => document.querySelectorAll('#target-list .item-state').length > 0);
      const fit = await page.evaluate(() => {
        const width = document.documentElement.clientWidth;
        const out = [...document.querySelectorAll('#toolbar button, #manage-process-div th, #new-target-div button, .frame')]
          .filter((e) => e.offsetParent !== null && e.getBoundingClientRect().right > width + 0.5)
          .map((e) => e.id || e.textContent.trim().slice(0, 20));
        return { scroll: document.documentElement.scrollWidth - width, out };
      });
      assert.deepEqual(fit, { scroll: 0, out: [] }, name);
      await screenshot(page, name);
    } finally {
      await narrow.close();
    }
  }
});

test('the page works at every address the console takes, and asks its own address', async () => {
  // In one tab, whose session storage holds the key for the origin it was
  // opened at.
  const page = await context.newPage();
  await page.goto(await zobrin.opening());
  const forms = [
    `http://127.0.0.1:${port}/index.html`,
    `http://127.0.0.1:${port}/1`,
    `http://127.0.0.1:${port}/index.html?port=1#x`,
    `http://127.0.0.1:${port}/?a=b/c`,
    `http://127.0.0.1:${port}/guide/`,
    // Another name of the console is another origin: an opening of its
    // own first.
    `http://localhost:${port}${new URL(await zobrin.opening()).search.replace(/^/, '/open')}`,
    `http://LOCALHOST:${port}/index.html`,
  ];
  for (const form of forms) {
    const asked = [];
    const note = (r) => asked.push(new URL(r.url()));
    page.on('request', note);
    await page.goto(form);
    await until(page, `the version at ${form}`,
      () => document.getElementById('title-div')?.textContent === "바람솔's 하로비 1.01");
    await rowCount(page, (await catalogueNow()).length);
    await settingsShown(page);
    const host = new URL(form).host;
    assert.deepEqual([...new Set(asked.map((u) => u.host))], [host], form);
    assert.ok(asked.some((u) => u.pathname === '/getTargetList'), form);
    page.off('request', note);
  }
  await page.close();
});

const importWarning = '가져온 사이트의 플러그인은 하로비가 사용자 권한으로 켜고, 관리자 권한으로 그 이름의 프로그램을 끝내고 서비스를 멈춥니다. 믿을 수 있는 파일만 가져오십시오.';

// The import button and the file in its chooser, as the user does it.
async function chooseImport(page, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-import')]);
  await chooser.setFiles(file);
}
const confirmShown = (page) => until(page, 'the import confirmation',
  () => document.getElementById('import-confirm').offsetParent !== null);
const listedNames = async () => (JSON.parse((await api('/getTargetList')).body).Targets || []).map((t) => t.SiteName);

test('an import shows what each new entry runs, adds nothing when cancelled, adds it when confirmed; its row opens', async () => {
  const siteName = '가져올 은행';
  const commandLine = 'C:\\Plugins\\import-plugin.exe /tray <b>x</b>';
  const file = path.join(base, 'import-sites.json');
  fs.writeFileSync(file, JSON.stringify({ Targets: [
    { SiteName: siteName, Process: [{ Name: 'import-plugin.exe', CommandLine: commandLine }],
      Service: [{ Name: 'ImportSvc', AcceptStop: true }], NsService: [{ Name: 'ImportNoStop' }] },
    { SiteName: '홈택스' },
  ] }));
  const { page } = await openPage();
  const names = await listedNames();
  await rowCount(page, names.length);
  const saved = fs.readFileSync(path.join(dir, 'zobrin.json'));
  const items = [['프로그램', 'import-plugin.exe', commandLine], ['정지가능 서비스', 'ImportSvc', ''],
    ['정지불가 서비스', 'ImportNoStop', '']];

  await chooseImport(page, file);
  await confirmShown(page);
  assert.equal(await page.textContent('#import-confirm .import-warning'), importWarning);
  assert.equal(await page.textContent('#import-counts'), '1개 사이트를 추가합니다. (이미 있음 1, 읽을 수 없음 0)');
  assert.deepEqual(await page.$$eval('#import-entries .import-site', (es) => es.map((e) => e.textContent)), [siteName]);
  assert.deepEqual(await rowsOf(page, '#import-entries'), items);
  assert.equal(await page.locator('#import-confirm b').count(), 0, 'the command line is text');
  fs.mkdirSync(artifacts, { recursive: true });
  await page.locator('#import-confirm').screenshot({ path: path.join(artifacts, 'page-import-confirm.png') });
  await page.click('#btn-import-cancel');
  assert.equal(await page.isVisible('#import-confirm'), false);
  await pastEarlierClicks(page);
  assert.ok(fs.readFileSync(path.join(dir, 'zobrin.json')).equals(saved), 'the catalogue file is untouched');
  assert.deepEqual(await listedNames(), names);

  await chooseImport(page, file);
  await confirmShown(page);
  const said = answerNext(page, true);
  await page.click('#btn-import-confirm');
  assert.deepEqual(await said, { type: 'alert', message: '1개 사이트를 추가했습니다. (이미 있음 1, 읽을 수 없음 0)' });
  assert.equal(await page.isVisible('#import-confirm'), false);
  await rowCount(page, names.length + 1);
  assert.deepEqual(catalogueFile().Targets.at(-1).Process.map((p) => [p.Name, p.CommandLine]),
    [['import-plugin.exe', commandLine]]);

  // A click on the site opens its row, a list reload keeps it open, a
  // second click folds it; the row's box is not ticked by it.
  const row = page.locator('#target-list tr.entry-row').filter({ hasText: siteName });
  await row.locator('td.site-cell').click();
  assert.deepEqual(await rowsOf(page, '#target-list tr.entry-detail'), items);
  await screenshot(page, 'page-entry-open.png');
  assert.equal(await row.locator('input.target-check').isChecked(), false);
  await page.$eval('#target-list tr.entry-detail', (tr) => { tr.dataset.old = '1'; });
  await page.click('#btn-refresh-targets');
  await until(page, 'the list rebuilt with the row open', () => {
    const open = document.querySelectorAll('#target-list tr.entry-detail');
    return open.length === 1 && !open[0].dataset.old;
  });
  await row.locator('td.site-cell').click();
  assert.equal(await page.locator('#target-list tr.entry-detail').count(), 0);
  await api('/delTarget', { siteName });
  await page.close();
});

test('an import shows the file each program runs, marks one outside the protected folders, and lists what it refuses', async () => {
  const inside = 'C:\\Program Files (x86)\\Vendor\\agent.exe';
  const outside = 'C:\\Users\\Public\\agent run.exe';
  const file = path.join(base, 'import-marks.json');
  fs.writeFileSync(file, JSON.stringify({ Targets: [
    { SiteName: '표시 은행', Process: [
      { Name: 'agent.exe', CommandLine: `"${inside}" -tray` },
      { Name: 'agent run.exe', CommandLine: `${outside} run` },
      { Name: 'idle.exe', CommandLine: '' }] },
    { SiteName: '배치 은행', Process: [{ Name: 't.bat', CommandLine: 'C:\\zb\\t.bat a" & calc & "b' }] },
    { SiteName: '뒤집힌\u202Eexe.은행', Process: [{ Name: 'a.exe', CommandLine: `${inside}` }] },
  ] }));
  const { page } = await openPage();
  const names = await listedNames();
  await chooseImport(page, file);
  await confirmShown(page);
  assert.equal(await page.textContent('#import-counts'), '1개 사이트를 추가합니다. (이미 있음 0, 읽을 수 없음 0, 받지 않음 2)');
  const programs = await page.$$eval('#import-entries .import-program', (es) => es.map((e) => [
    e.querySelector('.program-file').textContent, e.querySelector('.outside-mark')?.textContent ?? '']));
  assert.deepEqual(programs, [[inside, ''], [outside, '⚠ 보호 폴더 밖']], 'the empty command line runs nothing');
  assert.ok(await page.isVisible('#import-entries .outside-mark'));
  const note = await page.textContent('#import-outside-note');
  assert.ok(await page.isVisible('#import-outside-note'));
  assert.match(note, /^⚠ 보호 폴더 밖: Program Files, Program Files \(x86\), C:\\Windows\\System32 밖의 파일입니다\./);
  assert.deepEqual(await page.$$eval('#import-refused .import-refused-site', (es) => es.map((e) => e.textContent)), [
    '배치 은행: 프로그램 t.bat: 명령줄에 실행 파일(.exe)이 없습니다. 실행 파일(.exe)만 프로그램으로 등록할 수 있습니다.',
    '뒤집힌\u202Eexe.은행: 사이트 이름에 방향 제어 문자(U+202E)가 있습니다. 보이는 것과 다르게 읽히거나 실행될 수 있어 받지 않습니다.',
  ]);
  const said = answerNext(page, true);
  await page.click('#btn-import-confirm');
  assert.deepEqual(await said, { type: 'alert', message: '1개 사이트를 추가했습니다. (이미 있음 0, 읽을 수 없음 0, 받지 않음 2)' });
  await rowCount(page, names.length + 1);
  assert.deepEqual(await listedNames(), [...names, '표시 은행']);
  await api('/delTarget', { siteName: '표시 은행' });
  await page.close();
});

test('an import past the limit says what it leaves out, and a file too large for the console says so', async () => {
  const { page } = await openPage();
  await rowCount(page, (await listedNames()).length);
  const saved = fs.readFileSync(path.join(dir, 'zobrin.json'));
  const many = path.join(base, 'many-sites.json');
  fs.writeFileSync(many, JSON.stringify({ Targets: Array.from({ length: 1001 }, (_, i) => ({ SiteName: `사이트 ${i}` })) }));
  await chooseImport(page, many);
  await confirmShown(page);
  assert.equal(await page.textContent('#import-counts'),
    '1000개 사이트를 추가합니다. (이미 있음 0, 읽을 수 없음 0) 한 번에 1000개까지 가져오며, 나머지 1개는 가져오지 않습니다.');
  assert.equal(await page.locator('#import-entries .import-site').count(), 1000);
  await page.click('#btn-import-cancel');

  const large = path.join(base, 'large-sites.json');
  fs.writeFileSync(large, JSON.stringify({ Targets: [{ SiteName: '큰 파일', Process: [{ Name: 'x'.repeat(1 << 20) }] }] }));
  await chooseImport(page, large);
  await until(page, 'the line that says so', () => document.getElementById('problem-line').offsetParent !== null);
  assert.equal(await page.textContent('#problem-line'),
    '보낸 내용이 너무 커서 하로비가 받지 않았습니다. 더 작은 파일로 나누어 가져오십시오.');
  assert.equal(await page.isVisible('#import-confirm'), false);
  assert.ok(fs.readFileSync(path.join(dir, 'zobrin.json')).equals(saved), 'the catalogue file is untouched');
  await page.close();
});

test('a change that the console keeps but cannot save shows one line, and the site stays listed', async () => {
  const { page } = await openPage();
  await until(page, 'the catalogue', () => document.querySelectorAll('#manage-process-div tbody tr').length > 0);
  const rows = await catalogueRows(page);
  const file = windowsPath(path.join(dir, 'zobrin.json'));
  const before = fs.readFileSync(path.join(dir, 'zobrin.json'));
  wine('attrib', '+r', file);
  try {
    const asked = answerNext(page, true);
    await strike(page.locator('#manage-process-div tbody tr').first());
    await asked;
    await until(page, 'the line that says so',
      () => /^사이트 목록을 저장하지 못했습니다: .*zobrin\.json/.test(document.getElementById('problem-line').textContent) &&
        document.getElementById('problem-line').offsetParent !== null);
    await rowCount(page, rows.length - 1);
    assert.ok(fs.readFileSync(path.join(dir, 'zobrin.json')).equals(before), 'the file keeps what it held');
    await screenshot(page, 'page-not-saved.png');
  } finally {
    wine('attrib', '-r', file);
  }
  await page.close();
});

test('after the program starts again, a page with the old key shows only the way back, at the same port', async () => {
  const old = await context.newPage();
  await old.goto(await zobrin.opening());
  await until(old, 'the page', () => document.getElementById('title-div')?.textContent === "바람솔's 하로비 1.01");
  const oldKey = zobrin.key();
  const oldPort = port;
  await zobrin.stop();
  assert.equal(fs.readFileSync(path.join(dir, 'zobrin.port'), 'utf8'), `${oldPort}\n`, 'the port is kept');
  zobrin = start(dir);
  port = await zobrin.console();
  assert.notEqual(zobrin.key(), oldKey, 'a new key at the new start');
  assert.equal(port, oldPort, 'the last run\'s port, which is free');
  const line = "관리 페이지를 알림 영역 아이콘 메뉴의 '관리페이지 열기'로 다시 열어 주십시오.";
  const refused = async (what) => {
    await until(old, `the line that leads back ${what}`, () => document.getElementById('reopen')?.offsetParent !== null);
    assert.equal(await old.textContent('#reopen'), line, what);
    assert.equal(await old.isVisible('#main'), false, `nothing of the console shows ${what}`);
  };
  // The page still shown from before: its next request is refused, and the
  // activity's own refresh sends one within seconds.
  await refused('once a request is refused');
  // Reloaded (or the address typed again), the tab holds the old key: the
  // line, and no list.
  await old.reload();
  await refused('with the old key');
  assert.equal(await old.locator('#target-list tr').count(), 0);
  // A new tab without an opening has no key at all.
  const fresh = await context.newPage();
  await fresh.goto(`http://127.0.0.1:${port}/`);
  await until(fresh, 'the line in a new tab', () => document.getElementById('reopen')?.offsetParent !== null);
  await fresh.close();
  // The opening address of the new start gives the page back.
  await old.goto(await zobrin.opening());
  await until(old, 'the page', () => document.getElementById('title-div')?.textContent === "바람솔's 하로비 1.01");
  assert.equal(await old.isVisible('#reopen'), false);
  await rowCount(old, (await catalogueNow()).length);
  await old.close();
});

test('감시 상태 says so when the library beside the program is not its own and was not loaded', async () => {
  await zobrin.stop();
  const library = path.join(dir, 'ProcessEvent64.dll');
  fs.rmSync(library, { force: true });
  // Another library with the same entries, which start-up cannot replace.
  fs.copyFileSync(process.env.ZOBRIN_MARKER_LIBRARY, library);
  fs.chmodSync(library, 0o444);
  zobrin = start(dir);
  port = await zobrin.console();
  const page = await context.newPage();
  await page.goto(await zobrin.opening());
  await settingsShown(page);
  await page.click('#watch-head');
  await until(page, 'the watch facts', () => document.querySelectorAll('#watch-facts tr').length === 4);
  const facts = Object.fromEntries((await rowsOf(page, '#watch-facts')).map(([k, v]) => [k, v]));
  assert.equal(facts['이벤트 라이브러리'],
    '불러오지 않음: 이 프로그램이 가진 파일과 내용이 다릅니다 · 브라우저는 창 목록으로만 감시합니다');
  assert.equal(fs.existsSync(`${library}.loaded`), false, 'never loaded');
  await page.close();
});
