// The address that opens the administration page, in Chromium against the
// real ZOBRIN.exe under Wine: the program hands the browser a code that
// works once and for a minute; the tab keeps the key in its own origin's
// session storage; no cookie, header or history entry gives it to anyone
// else, a listener on another loopback port included.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { start, freshFolder, eventually, openedPages, until, sleep, browserGet } from './zobrin.mjs';

const line = "관리 페이지를 알림 영역 아이콘 메뉴의 '관리페이지 열기'로 다시 열어 주십시오.";
const life = 60000;

let zobrin;
let port;
let profile;
let context;
let opened;    // the address that the program opened at start
let expiring;  // one from the tray, left unused until it has expired
let expiringSince;
let other;     // a listener on another loopback port, and what it was sent
const sentToOther = [];

const pageShown = (page) => until(page, 'the catalogue on the page',
  () => document.querySelectorAll('#target-list tr').length > 0 && document.getElementById('main').offsetParent !== null);
const lineShown = (page) => until(page, 'the line that leads back to the tray',
  () => document.body.innerText.includes("'관리페이지 열기'로 다시 열어"));

// An address opened as the shell opens it, in a tab of its own.
async function openTab(address) {
  const page = await context.newPage();
  const response = await page.goto(address);
  return { page, response };
}

before(async () => {
  const { dir } = freshFolder('열기 test');
  // The default settings open the page after start.
  zobrin = start(dir);
  port = await zobrin.console();
  opened = await eventually(() => openedPages(zobrin.browserLog)[0], 'the page that the program opens', 30000);
  expiring = await zobrin.opening();
  expiringSince = Date.now();
  other = http.createServer((req, res) => {
    sentToOther.push({ url: req.url, headers: req.headers });
    res.setHeader('Content-Type', 'text/html; charset=utf-8');
    res.end(req.url === '/visit' ? '<script>fetch("/fetched", { credentials: "include" });</script>' : 'ok');
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-e2e-profile-'));
  context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', headless: true,
    locale: 'ko-KR' });
});

after(async () => {
  if (context) await context.close().catch(() => {});
  if (other) other.close();
  if (zobrin) await zobrin.stop();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

test('the address that the program opened gives a working page at /, once', async () => {
  assert.match(opened, new RegExp(`^http://127\\.0\\.0\\.1:${port}/open\\?code=[0-9a-f]{64}$`));
  assert.ok(!opened.includes(zobrin.key()), 'the code is not the key');
  const { page } = await openTab(opened);
  await pageShown(page);
  assert.equal(page.url(), `http://127.0.0.1:${port}/`);
  assert.equal(await page.evaluate(() => window.sessionStorage.getItem('zobrin_key')), zobrin.key());
  assert.deepEqual(await context.cookies(`http://127.0.0.1:${port}/`), []);
  // Back from the page does not land on the opening again.
  await page.goBack();
  assert.notEqual(new URL(page.url()).pathname, '/open', page.url());
  await page.goForward();
  // A reload keeps the tab's key.
  await page.reload();
  await pageShown(page);

  // The same address again, as a second browser start with the same command
  // line would open it: the line, and no key anywhere in the tab.
  const again = await openTab(opened);
  assert.equal(again.response.status(), 403);
  await lineShown(again.page);
  assert.ok((await again.page.content()).includes(line));
  assert.ok(!(await again.response.text()).includes(zobrin.key()));
  assert.equal(await again.page.evaluate(() => window.sessionStorage.getItem('zobrin_key')), null);
  assert.equal(again.page.url(), opened, 'the refusal stays where it is');
  await again.page.close();
  await page.close();
});

test('a listener on another loopback port that the browser visits and fetches from gets no key', async () => {
  const { page } = await openTab(await zobrin.opening());
  await pageShown(page);
  const otherOrigin = `http://127.0.0.1:${other.address().port}`;
  // From the console's page, then the other port's own page and its fetch.
  await page.evaluate((o) => fetch(`${o}/from-console`, { mode: 'no-cors', credentials: 'include' }), otherOrigin);
  await page.goto(`${otherOrigin}/visit`);
  await eventually(() => (sentToOther.some((r) => r.url === '/fetched') ? true : undefined), 'the fetch of the visited page');
  assert.deepEqual(sentToOther.map((r) => r.url).filter((u) => u !== '/favicon.ico').sort(),
    ['/fetched', '/from-console', '/visit']);
  for (const { url, headers } of sentToOther) {
    for (const [name, value] of Object.entries(headers)) {
      assert.ok(!String(value).includes(zobrin.key()), `${url}: ${name}`);
      assert.ok(!String(value).includes(`127.0.0.1:${port}`) || name !== 'referer', `${url}: no console address in ${name}`);
    }
    assert.equal(headers.cookie, undefined, url);
  }
  // The other origin cannot read the console's storage either.
  assert.equal(await page.evaluate(() => window.sessionStorage.getItem('zobrin_key')), null);
  await page.close();
});

test('an opening address left for a minute gets the line and no key', async () => {
  const wait = expiringSince + life + 1000 - Date.now();
  if (wait > 0) await sleep(wait);
  const { page, response } = await openTab(expiring);
  assert.equal(response.status(), 403);
  await lineShown(page);
  assert.ok(!(await response.text()).includes(zobrin.key()));
  assert.equal(await page.evaluate(() => window.sessionStorage.getItem('zobrin_key')), null);
  await page.close();
});

test('the profile\'s history holds no address that opens the console', async (t) => {
  await context.close();
  context = null;
  const history = path.join(profile, 'Default', 'History');
  assert.ok(fs.existsSync(history), 'the profile keeps a history');
  const urls = execFileSync('sqlite3', ['-readonly', history, 'SELECT url FROM urls'], { encoding: 'utf8' })
    .split('\n').filter(Boolean);
  const ofConsole = urls.filter((u) => u.startsWith(`http://127.0.0.1:${port}/`));
  assert.ok(ofConsole.includes(`http://127.0.0.1:${port}/`), `the page itself is there: ${urls.join(', ')}`);
  for (const url of urls) assert.ok(!url.includes(zobrin.key()), url);
  // The openings that it keeps are used or expired: each gets the line.
  const openings = ofConsole.filter((u) => new URL(u).pathname === '/open');
  for (const url of openings) {
    const r = await browserGet(url);
    assert.equal(r.status, 403, url);
    assert.ok(r.body.includes(line) && !r.body.includes(zobrin.key()), url);
  }
  t.diagnostic(`history: ${urls.length} addresses, ${openings.length} openings, all refused now`);
});
