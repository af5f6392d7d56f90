// The default catalogue's sites as the real ZOBRIN.exe finds them in the
// titles of stand-in browsers under Wine: of two nested names the longer
// wins, a stored name with a blank at its start is found and recorded as
// it is stored, and a browser started in kiosk mode, whose one window has
// no caption and no browser's mark, is watched all the same.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, pageGet, eventually } from './zobrin.mjs';
import { openStandInBrowser } from './browser.mjs';

let base;
let dir;
let zobrin;
let port;
const browsers = [];

// The sites that the watch records for the browser process, as /getWatch tells.
async function sitesOf(pid) {
  const r = await pageGet(port, '/getWatch');
  assert.equal(r.status, 200);
  const browser = JSON.parse(r.body).Browsers.find((b) => b.ProcessID === pid);
  return browser ? browser.Sites.map((s) => s.Site) : undefined;
}

async function expectSites(pid, sites, what) {
  await eventually(async () => {
    assert.deepEqual(await sitesOf(pid), sites, `${what}\n${zobrin.output()}${zobrin.errors()}`);
    return true;
  }, what, 30000);
}

before(async () => {
  ({ base, dir } = freshFolder('사이트 이름 test'));
  // No catalogue file: the program starts with its default catalogue.
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    DetectWeb: true, ProbeIE: true, ProbeChrome: true, ProbeFirefox: true, ProbeOldEdge: true, ProbeWhale: true,
  }));
  zobrin = start(dir);
  port = await zobrin.console();
});

after(async () => {
  if (zobrin?.errors()) console.log(`ZOBRIN.exe's standard error:\n${zobrin.errors()}`);
  for (const b of browsers) await b.kill();
  if (zobrin) await zobrin.stop();
  fs.rmSync(base, { recursive: true, force: true });
});

test('a longer name wins over one inside it, and a name with a blank at its start is found', async () => {
  const chrome = await openStandInBrowser(dir, 'chrome.exe', { title: '경찰청교통민원24 - Chrome', stay: true });
  browsers.push(chrome);
  await expectSites(chrome.pid, ['경찰청교통민원24'], 'the longer of 민원24 and 경찰청교통민원24');

  await chrome.title('main', 'IBK기업은행 - Chrome');
  await expectSites(chrome.pid, ['경찰청교통민원24', ' IBK기업은행'], 'the stored name with its blank');
  await chrome.quit();
});

test('a browser started in kiosk mode is watched by its window over the whole monitor', async () => {
  const kiosk = await openStandInBrowser(dir, 'msedge.exe', { style: 'kiosk', title: '우리은행 인터넷뱅킹', stay: true });
  browsers.push(kiosk);
  await expectSites(kiosk.pid, ['우리은행'], 'the kiosk window without a mark');
  await kiosk.quit();
});
