// The user's guide's pictures: the real ZOBRIN.exe under Wine in a fresh
// folder, with the catalogue and the settings that a first start writes,
// its page in Chromium, and one shot of each part of the page at its real
// size (one CSS pixel to one picture pixel). Writes docs/*.png and
// docs/pictures.json, which names for each picture the page's sources it
// was taken from with their SHA-256; tests/tool/pictures_test.py compares
// them with the tree. Run through scripts/pictures.sh, which sets up Wine.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { start, freshFolder, pageGet, eventually, openedPages } from '../tests/e2e/zobrin.mjs';
import { openStandInBrowser } from '../tests/e2e/browser.mjs';

const root = process.env.ZOBRIN_SOURCE_DIR;
const docs = path.join(root, 'docs');

// What decides how a picture looks: the page with its sheets, and the
// default catalogue and settings that the first start writes.
export const PAGE_SOURCES = ['www/index.html', 'www/spectre.min.css', 'www/spectre-exp.min.css',
  'www/spectre-icons.min.css'];
export const DEFAULT_SOURCES = ['assets/zobrin.catalog.json', 'assets/config.json'];

// A site of the default catalogue as a browser's title shows it, and the
// site whose entry the import's confirmation shows.
const seenSite = '국세청 홈택스';
const importedSite = '하나은행';
// Room around a shot, in CSS pixels, so that an element's border shows.
const MARGIN = 6;

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
const api = (port, route, params = {}) => pageGet(port, `${route}?${new URLSearchParams(params)}`);

async function until(page, what, fn, arg, timeout = 30000) {
  try {
    await page.waitForFunction(fn, arg, { timeout, polling: 100 });
  } catch (e) {
    throw new Error(`timed out waiting for ${what}: ${e.message}`);
  }
}

// One picture of the elements together: the box around all of them.
async function shoot(page, selectors, name) {
  const boxes = [];
  for (const selector of selectors) {
    const box = await page.locator(selector).first().boundingBox();
    if (!box) throw new Error(`${selector} is not shown`);
    boxes.push(box);
  }
  const left = Math.max(0, Math.min(...boxes.map((b) => b.x)) - MARGIN);
  const top = Math.max(0, Math.min(...boxes.map((b) => b.y)) - MARGIN);
  const right = Math.max(...boxes.map((b) => b.x + b.width)) + MARGIN;
  const bottom = Math.max(...boxes.map((b) => b.y + b.height)) + MARGIN;
  const file = path.join(docs, name);
  // No row under the pointer: a hovered row is shaded.
  await page.mouse.move(0, 0);
  await page.screenshot({ path: file, fullPage: true,
    clip: { x: left, y: top, width: Math.ceil(right - left), height: Math.ceil(bottom - top) } });
  console.log(`${name}: ${Math.ceil(right - left)}x${Math.ceil(bottom - top)}`);
  return name;
}

async function main() {
  const { base, dir } = freshFolder('하로비');
  const zobrin = start(dir);
  let browser;
  let standIn;
  let other;
  const taken = [];
  try {
    const port = await zobrin.console();
    // The defaults as the first start wrote them: the pictures show them.
    const settings = JSON.parse((await api(port, '/getConfig')).body);
    if (settings.RemoveNSSvc) throw new Error('the first start switched 정지불가 제거 on');

    // A browser that shows a catalogued site: the watch finds it and starts
    // the site's plug-ins, which this machine does not have, so 최근 활동
    // shows the attempt and its failures.
    standIn = await openStandInBrowser(dir, 'chrome.exe', { title: `${seenSite} - Chrome` });
    await eventually(async () => {
      const events = JSON.parse((await api(port, '/getActivity')).body).Events;
      if (!events.some((e) => e.Cause.startsWith('브라우저에서 사이트 감지'))) throw new Error('not yet');
      return true;
    }, `${seenSite} seen in the stand-in browser`, 60000);

    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
    const context = await browser.newContext({ viewport: { width: 1160, height: 2000 }, deviceScaleFactor: 1,
      locale: 'ko-KR' });
    const page = await context.newPage();
    // Every question the page asks is answered yes: none of the steps
    // below asks one that changes more than it shows.
    page.on('dialog', (d) => d.accept());
    // The address that the program opened at start, as the user's browser
    // gets it.
    await page.goto(await eventually(() => openedPages(zobrin.browserLog)[0], 'the page opened at start', 30000));
    await until(page, 'the catalogue', () => document.querySelectorAll('#target-list tr').length >= 40);
    await until(page, 'the activity', () => document.querySelectorAll('#activity-list tr').length >= 2);
    await until(page, 'the version', () => /하로비 \d/.test(document.querySelector('#title-div').textContent));

    // Wine keeps no rules for a Unix folder, so every folder reads as one
    // that programs without administrator rights can change, and the page
    // says so at its top: that line has a picture of its own, and the
    // others show the page as the installed program shows it, without it.
    await until(page, 'the folder line', () => document.getElementById('open-folder-line').offsetParent !== null);
    taken.push(await shoot(page, ['#title-div', '#open-folder-line'], 'page-open-folder.png'));
    await page.evaluate(() => { document.getElementById('open-folder-line').style.display = 'none'; });
    taken.push(await shoot(page, ['#title-div', '#toolbar'], 'page-toolbar.png'));
    taken.push(await shoot(page, ['.frame:has(#opt-detect-web)', '.frame:has(#opt-probe-ie)'], 'page-settings.png'));

    // A site's row opened on the programs and services it stops and starts.
    await page.locator('#target-list tr').nth(4).locator('td').nth(1).click();
    await until(page, "a site's programs and services", () => document.querySelector('#target-list tr.entry-detail'));
    await until(page, 'their states', () => document.querySelector('#target-list .entry-items td.item-state'));
    await until(page, 'the usage line', () => /실행 중/.test(document.getElementById('plugin-usage').textContent));
    taken.push(await shoot(page, ['#plugin-usage', '#manage-process-div'], 'page-sites.png'));

    // The same row marked a favourite: its address with 저장, and ★ and 열기 at its right.
    await page.locator('#target-list tr.entry-row.open .favorite-toggle').click();
    await until(page, 'the star', () => document.querySelector('#target-list tr.entry-row.open .favorite-toggle')
      .getAttribute('aria-pressed') === 'true');
    await page.evaluate(() => document.activeElement.blur());
    taken.push(await shoot(page, ['#target-list tr.entry-row.open', '#target-list tr.entry-detail .site-address'],
      'page-open.png'));

    // The newest row with commands opened, as a user who asks why the
    // plug-ins did not start would open it: on this PC none is installed.
    await page.locator('#activity-list tr.activity-row.has-commands').first().click();
    await until(page, "its commands", () => document.querySelector('#activity-list tr.activity-detail'));
    taken.push(await shoot(page, ['#activity-div'], 'page-activity.png'));

    await page.locator('#watch-head').click();
    await until(page, 'the watched browser', () => /chrome\.exe/.test(document.querySelector('#watch-browsers').textContent));
    await until(page, 'the last pass', () => /ms/.test(document.querySelector('#watch-facts').textContent));
    taken.push(await shoot(page, ['#watch-div'], 'page-watch.png'));
    await page.locator('#watch-head').click();

    // The wizard over an "installation": a program opened between the two
    // presses is what it proposes, as it would propose a plug-in.
    await page.click('#btn-plugin-add');
    await until(page, 'the finish button', () => !document.querySelector('#btn-plugin-addend').disabled);
    other = spawn('wine', ['C:\\windows\\system32\\notepad.exe'], { stdio: 'ignore' });
    await eventually(async () => {
      const now = JSON.parse((await api(port, '/getProcess')).body);
      if (!(now.Process || []).some((p) => p.Name === 'notepad.exe')) throw new Error('not yet');
      return true;
    }, 'notepad.exe running', 30000);
    await page.click('#btn-plugin-addend');
    await until(page, 'the proposal', () => document.querySelectorAll('#target-process-list tr').length >= 1);
    // What Wine itself started meanwhile is struck out, as the user strikes
    // out what does not belong to the site.
    for (;;) {
      const strays = page.locator('#target-process-list tr', { hasNot: page.locator('td', { hasText: /^notepad\.exe$/ }) });
      if (!(await strays.count())) break;
      await strays.first().locator('td.cross').click();
    }
    taken.push(await shoot(page, ['#new-target-div'], 'page-wizard.png'));

    // The import's confirmation over a shared file of a default site that
    // this catalogue no longer holds.
    const shared = (await api(port, '/exportTargets', { siteNames: JSON.stringify([importedSite]) })).body;
    await api(port, '/delTarget', { siteName: importedSite });
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-pictures-')), 'zobrin-sites.json');
    fs.writeFileSync(file, shared);
    await page.setInputFiles('#import-file', file);
    await page.locator('#import-confirm').waitFor({ state: 'visible', timeout: 30000 });
    taken.push(await shoot(page, ['#import-confirm'], 'page-import-confirm.png'));
    await page.click('#btn-import-cancel');
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  } finally {
    if (browser) await browser.close();
    if (other) other.kill('SIGKILL');
    if (standIn) await standIn.kill();
    await zobrin.stop();
    fs.rmSync(base, { recursive: true, force: true });
  }

  const sources = {};
  for (const file of [...PAGE_SOURCES, ...DEFAULT_SOURCES]) sources[file] = sha256(path.join(root, file));
  const record = { renew: 'bash scripts/pictures.sh', pictures: {} };
  for (const name of taken) {
    record.pictures[name] = { sha256: sha256(path.join(docs, name)), sources };
  }
  fs.writeFileSync(path.join(docs, 'pictures.json'), `${JSON.stringify(record, null, 2)}\n`);
}

await main();
