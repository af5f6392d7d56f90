// The page's site addresses, 열기 and favourites in a real browser (headless
// Chromium) against the real ZOBRIN.exe under Wine: what the user sees and
// presses, and what the program then holds in its files and opens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { start, freshFolder, wine, eventually, openedPages, sourceDir, windowsPath, pageGet,
  until as untilWithin } from './zobrin.mjs';
import { noViolations } from './axe.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;

// The site that 열기 opens: its plug-in is a copy of the stand-in in the
// program's folder, its address one that the test's recorder of the
// default browser notes.
const openName = '열기 은행';
const openPlugin = 'zobrin-open-plugin.exe';
const openUrl = 'http://127.0.0.1:9/%EC%97%B4%EA%B8%B0?from=zobrin-test';
// A default site's name, written by an older version: no address.
const defaultName = '우리은행';
const defaultUrl = 'https://www.wooribank.com/';
// An address of another scheme, as a file edited by hand may hold.
const scriptName = '스크립트 은행';
const scriptUrl = 'javascript:window.__zobrinRan=1';

// Favourites the file holds for sites that the catalogue does not: kept,
// shown nowhere, and counted towards the twenty.
const elsewhere = Array.from({ length: 19 }, (_, i) => `다른 곳 ${i + 1}`);

let base;
let dir;
let zobrin;
let port;
let browserLog;
const unopened = [];
let browser;
let context;

const configFile = () => JSON.parse(fs.readFileSync(path.join(dir, 'config.json'), 'utf8'));
const catalogueFile = () => JSON.parse(fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8'));
const api = (route, params = {}) => pageGet(port, `${route}?${new URLSearchParams(params)}`);
const until = (page, what, fn, arg, timeoutMs = 60000) => untilWithin(page, what, fn, arg, timeoutMs);

before(async () => {
  assert.ok(plugin, 'ZOBRIN_TEST_PLUGIN names the stand-in plug-in');
  ({ base, dir } = freshFolder('열기 test'));
  fs.copyFileSync(plugin, path.join(dir, openPlugin));
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    DetectWeb: false, BootOpenWeb: true, RunAllStop: false, UseWinNoti: false, FavoriteSites: elsewhere,
  }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [
    { SiteName: openName, SiteUrl: openUrl, Service: [], NsService: [],
      Process: [{ Name: openPlugin, CommandLine: `${windowsPath(path.join(dir, openPlugin))} -tray` }] },
    { SiteName: defaultName, Process: [], Service: [], NsService: [] },
    { SiteName: scriptName, SiteUrl: scriptUrl, Process: [], Service: [], NsService: [] },
  ] }));
  zobrin = start(dir);
  port = await zobrin.console();
  browserLog = zobrin.browserLog;
  unopened.push(await eventually(() => openedPages(browserLog)[0], 'the page that the program opens', 30000));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'ko-KR' });
});

after(async () => {
  if (browser) await browser.close();
  if (zobrin) await zobrin.stop();
  try {
    wine('taskkill', '/F', '/IM', openPlugin);
  } catch {}
  if (base) fs.rmSync(base, { recursive: true, force: true });
});

// A new tab with the page, opened as the user opens it, once its rows and
// the favourites are shown.
async function openPage() {
  const page = await context.newPage();
  await page.goto(unopened.shift() ?? await zobrin.opening());
  await until(page, 'the rows', (n) => document.querySelectorAll('#target-list tr.entry-row').length === n,
    catalogueFile().Targets.length);
  return page;
}

const rowOf = (page, name) => page.locator('#target-list tr.entry-row').filter({
  has: page.locator('.site-toggle', { hasText: new RegExp(`^${name}$`) }) });
const starOf = (page, name) => rowOf(page, name).locator('.favorite-toggle');
const starState = async (page, name) => {
  const star = starOf(page, name);
  return { text: await star.textContent(), pressed: await star.getAttribute('aria-pressed') };
};
// The line beneath a row with what its own buttons answered.
const answerOf = (page, name) => rowOf(page, name).locator('xpath=following-sibling::tr[contains(@class, "row-result")][1]');
const answered = (page, name, pattern) => until(page, `the answer beside ${name} matching ${pattern}`,
  ([n, source]) => [...document.querySelectorAll('#target-list tr.entry-row')].some((row) => {
    if (row.querySelector('.site-toggle').textContent !== n) return false;
    let next = row.nextElementSibling;
    while (next && !next.classList.contains('entry-row') && !next.classList.contains('row-result')) next = next.nextElementSibling;
    return !!next && next.classList.contains('row-result') && new RegExp(source).test(next.textContent);
  }), [name, pattern.source]);

async function openRow(page, name) {
  await rowOf(page, name).locator('.site-toggle').click();
  await until(page, `${name} opened`, () => document.querySelector('#target-list tr.entry-detail .site-address'));
}

test('☆ marks a favourite that the file keeps past a reload and a settings change; the 21st is refused beside its row', async () => {
  let page = await openPage();
  await until(page, 'the stars', () => document.querySelectorAll('#target-list .favorite-toggle').length === 3);
  assert.deepEqual(await starState(page, openName), { text: '☆', pressed: 'false' });
  assert.equal(await starOf(page, openName).getAttribute('aria-label'), `${openName} 즐겨찾기`);

  await starOf(page, openName).click();
  await until(page, '★', (n) => [...document.querySelectorAll('#target-list .favorite-toggle')]
    .some((b) => b.getAttribute('aria-label') === `${n} 즐겨찾기` && b.textContent === '★'), openName);
  assert.deepEqual(configFile().FavoriteSites, [...elsewhere, openName]);

  // Twenty now: one more is refused, said beside the row, and changes nothing.
  await starOf(page, defaultName).click();
  await answered(page, defaultName, /즐겨찾기는 20개까지입니다\./);
  assert.deepEqual(await starState(page, defaultName), { text: '☆', pressed: 'false' });
  assert.deepEqual(configFile().FavoriteSites, [...elsewhere, openName]);

  // The settings form posts its switches alone: the favourites stay.
  await page.click('label:has(> #opt-mute-winnoti)');
  await eventually(() => (configFile().MuteWinNoti === true ? true : undefined), 'the setting saved');
  assert.deepEqual(configFile().FavoriteSites, [...elsewhere, openName]);
  await page.close();

  page = await openPage();
  await until(page, '★ after a reload', (n) => [...document.querySelectorAll('#target-list .favorite-toggle')]
    .some((b) => b.getAttribute('aria-label') === `${n} 즐겨찾기` && b.getAttribute('aria-pressed') === 'true'), openName);
  assert.deepEqual(await starState(page, openName), { text: '★', pressed: 'true' });

  await starOf(page, openName).click();
  await until(page, '☆ again', (n) => [...document.querySelectorAll('#target-list .favorite-toggle')]
    .some((b) => b.getAttribute('aria-label') === `${n} 즐겨찾기` && b.getAttribute('aria-pressed') === 'false'), openName);
  assert.deepEqual(configFile().FavoriteSites, elsewhere);
  await page.close();
});

test('an opened row shows its address; one of another scheme is text, not a link; 저장 stores and clears it', async () => {
  const page = await openPage();
  await openRow(page, openName);
  const link = page.locator('#target-list tr.entry-detail .site-link');
  assert.equal(await link.evaluate((e) => e.tagName), 'A');
  assert.equal(await link.getAttribute('href'), openUrl);
  assert.equal(await page.inputValue('#target-list tr.entry-detail .site-url-input'), openUrl);
  await rowOf(page, openName).locator('.site-toggle').click();

  await openRow(page, scriptName);
  assert.equal(await page.locator('#target-list tr.entry-detail a').count(), 0, 'no link of the script');
  assert.equal(await link.textContent(), scriptUrl);
  await link.click();
  assert.equal(await page.evaluate(() => window.__zobrinRan), undefined);

  // A refused address is said beside the row and leaves the file as it was.
  const input = page.locator('#target-list tr.entry-detail .site-url-input');
  await input.fill('ftp://example.com/');
  await page.locator('#target-list tr.entry-detail .save-url').click();
  await answered(page, scriptName, /http:\/\/ 또는 https:\/\//);
  assert.equal(catalogueFile().Targets[2].SiteUrl, scriptUrl);

  // Blanks at the ends are the typing's, not the address's.
  await input.fill('  https://script.example/bank  ');
  await page.locator('#target-list tr.entry-detail .save-url').click();
  await answered(page, scriptName, /주소를 저장했습니다/);
  assert.equal(catalogueFile().Targets[2].SiteUrl, 'https://script.example/bank');
  await until(page, 'the row built anew with its link', () =>
    document.querySelector('#target-list tr.entry-detail a.site-link')?.getAttribute('href') === 'https://script.example/bank');

  await page.locator('#target-list tr.entry-detail .site-url-input').fill('');
  await page.locator('#target-list tr.entry-detail .save-url').click();
  await answered(page, scriptName, /주소를 지웠습니다/);
  assert.equal(catalogueFile().Targets[2].SiteUrl, '');
  await until(page, '열기 gone with the address', (n) => [...document.querySelectorAll('#target-list tr.entry-row')]
    .some((r) => r.querySelector('.site-toggle').textContent === n && !r.querySelector('.open-site')), scriptName);
  await page.close();
});

test("a default site's name without an address is offered the default's, and the button stores it", async () => {
  const page = await openPage();
  assert.equal(await rowOf(page, defaultName).locator('.open-site').count(), 0, 'no 열기 without an address');
  await openRow(page, defaultName);
  const offer = page.locator('#target-list tr.entry-detail .default-url');
  assert.equal(await offer.textContent(), '기본 주소 넣기');
  assert.equal(await page.locator('#target-list tr.entry-detail .default-url-text').textContent(), defaultUrl);
  // Offered, not written: the file has no address until the button is pressed.
  assert.equal(catalogueFile().Targets[1].SiteUrl ?? '', '');
  await offer.click();
  await answered(page, defaultName, /주소를 저장했습니다/);
  assert.equal(catalogueFile().Targets[1].SiteUrl, defaultUrl);
  await until(page, 'the offer gone and 열기 shown', (n) => !document.querySelector('#target-list .default-url') &&
    [...document.querySelectorAll('#target-list tr.entry-row')]
      .some((r) => r.querySelector('.site-toggle').textContent === n && r.querySelector('.open-site')), defaultName);
  // The entries of other names are offered nothing.
  const counts = JSON.parse((await api('/getTargetList')).body).Count;
  assert.deepEqual(counts.map((c) => c.DefaultUrl ?? ''), ['', '', '']);
  await page.close();
});

test("the wizard's optional address is stored with the site; a refused one is said beside the wizard", async () => {
  const page = await context.newPage();
  const program = { ProcessId: 41, Name: 'wizard-open.exe', CommandLine: '', Status: '', Description: '' };
  const made = (body) => (route) => route.fulfill({ status: 200, contentType: 'text/plain', body: JSON.stringify(body) });
  await page.route('**/getOldProcess?*', (route) => route.fulfill({ status: 200, contentType: 'text/plain', body: '' }));
  await page.route('**/getProcess?*', (route) => made(new URL(route.request().url()).searchParams.get('req') === 'start'
    ? { Process: [], Service: [] } : { Process: [program], Service: [] })(route));
  await page.goto(await zobrin.opening());
  await until(page, 'the rows', () => document.querySelectorAll('#target-list tr.entry-row').length === 3);
  await page.click('#btn-plugin-add');
  await until(page, 'the finish button', () => !document.getElementById('btn-plugin-addend').disabled);
  await page.click('#btn-plugin-addend');
  await until(page, 'the proposal', () => document.querySelectorAll('#target-process-list tr').length === 1);

  await page.fill('#site-name', '마법사 은행');
  await page.fill('#site-url', 'javascript:alert(1)');
  await page.click('#btn-newtarget-submit');
  await until(page, 'the refusal', () => /http:\/\/ 또는 https:\/\//.test(document.getElementById('wizard-result').textContent));
  assert.equal(catalogueFile().Targets.length, 3, 'nothing added');

  await page.fill('#site-url', 'https://wizard.example/');
  await page.click('#btn-newtarget-submit');
  await until(page, 'the site added', () => document.querySelectorAll('#target-list tr.entry-row').length === 4);
  const added = catalogueFile().Targets.at(-1);
  assert.equal(added.SiteName, '마법사 은행');
  assert.equal(added.SiteUrl, 'https://wizard.example/');
  assert.equal(await page.inputValue('#site-url'), '', 'the box emptied for the next site');
  await api('/delTarget', { siteName: '마법사 은행' });
  await page.close();
});

// Tab until the element of `selector` whose accessible name is `name` has
// the focus, as a user without a mouse gets there.
async function tabTo(page, selector, name) {
  for (let i = 0; i < 400; i++) {
    await page.keyboard.press('Tab');
    const here = await page.evaluate(([sel, n]) => {
      const e = document.activeElement;
      return !!e && e.matches(sel) && (e.getAttribute('aria-label') || e.textContent) === n;
    }, [selector, name]);
    if (here) return;
  }
  assert.fail(`the keyboard never reached ${selector} named ${name}`);
}

test('by keyboard alone a favourite is marked and 열기 opens the site after its plug-in started, said beside the row', async () => {
  const page = await openPage();
  await tabTo(page, '.favorite-toggle', `${openName} 즐겨찾기`);
  assert.deepEqual(configFile().FavoriteSites, elsewhere);
  await page.keyboard.press('Enter');
  await until(page, '★', (n) => [...document.querySelectorAll('#target-list .favorite-toggle')]
    .some((b) => b.getAttribute('aria-label') === `${n} 즐겨찾기` && b.textContent === '★'), openName);
  assert.deepEqual(configFile().FavoriteSites, [...elsewhere, openName]);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), `${openName} 즐겨찾기`,
    'the focus stays on the star');

  const before = openedPages(browserLog).length;
  const asked = page.waitForRequest((r) => new URL(r.url()).pathname === '/openSite');
  await tabTo(page, '.open-site', `${openName} 열기`);
  await page.keyboard.press('Enter');
  assert.equal(new URL((await asked).url()).searchParams.get('site'), openName);
  await answered(page, openName, /사이트 열기/);
  const answer = await answerOf(page, openName).textContent();
  assert.match(answer, new RegExp(openName));
  assert.ok(!(await page.isVisible('#action-result')), 'not in the box under the toolbar');
  assert.deepEqual(openedPages(browserLog).slice(before), [openUrl]);
  // Its plug-in runs: the row counts it once the list is read again.
  await until(page, 'the plug-in counted', (n) => [...document.querySelectorAll('#target-list tr.entry-row')]
    .some((r) => r.querySelector('.site-toggle').textContent === n && r.cells[2].textContent === '1'), openName);
  // The list read again gives the focus back to 열기 in its new row.
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), `${openName} 열기`);
  await page.close();
});

// The favourite that ☆ marked is the one the tray lists: the catalogue holds
// no other of the names in the settings, so the submenu's first item is it.
test("the tray's submenu lists the favourite that ☆ marked and opens it", async () => {
  assert.ok(configFile().FavoriteSites.includes(openName), 'marked by the test before');
  const before = openedPages(browserLog).length;
  // Its fourth place, after the separator and the page's item.
  const shown = JSON.parse(execFileSync('wine', [process.env.ZOBRIN_TRAY_PROBE, 'choose-sub', '4', '1', 'key-select'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim());
  assert.equal(shown.submenu, true, JSON.stringify(shown));
  // Wine keeps a menu's items in the process that made it: the probe reads
  // them only on Windows.
  if (shown.items !== null) assert.deepEqual(shown.items, [{ label: openName, enabled: true }]);
  assert.equal(await eventually(() => openedPages(browserLog).slice(before)[0], 'the favourite opened from the tray'),
    openUrl);
});

test('axe-core finds no violation with a row opened on its address, the stars, 열기 and its answer', async () => {
  const page = await openPage();
  await openRow(page, defaultName);
  await rowOf(page, openName).locator('.open-site').click();
  await answered(page, openName, /사이트 열기/);
  await starOf(page, scriptName).click();
  await answered(page, scriptName, /즐겨찾기는 20개까지입니다\./);
  await noViolations(page, 'the row opened, the answers beneath the rows');
  await page.close();
});
