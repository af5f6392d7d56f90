// Opening a site under Wine: /openSite and the tray's submenu start the
// site's plug-ins, wait until they run, and only then hand the site's
// address to the desktop shell (the recorder stands in for the browser and
// notes when it was asked).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { start, freshFolder, windowsPath, pageGet, eventually, wine, openedPagesTimed } from './zobrin.mjs';

const probe = process.env.ZOBRIN_TRAY_PROBE;
const serviceName = 'ZobrinOpenSiteSvc';
const bank = '테스트 은행';
const broken = '고장 은행';
// The service reports a pending start this long before it runs.
const slowStart = 3000;

let dir;
let site;
let zobrin;
let port;
const agentLog = () => path.join(dir, 'site-agent.log');
const serviceLog = () => path.join(dir, 'service.log');
const activity = async () => JSON.parse((await pageGet(port, '/getActivity')).body).Events;
const openSite = async (name) => pageGet(port, `/openSite?${new URLSearchParams({ site: name })}`);
const runProbe = (...args) =>
  JSON.parse(execFileSync('wine', [probe, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim());

before(async () => {
  assert.ok(process.env.ZOBRIN_TEST_PLUGIN && process.env.ZOBRIN_TEST_SERVICE, "the test's plug-in and service");
  // The site itself: a small page on a loopback port of its own.
  site = http.createServer((req, res) => res.end('<title>테스트 은행</title>'));
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  const address = (p) => `http://127.0.0.1:${site.address().port}${p}`;

  ({ dir } = freshFolder('open-site'));
  const agent = path.join(dir, 'site-agent.exe');
  fs.copyFileSync(process.env.ZOBRIN_TEST_PLUGIN, agent);
  fs.writeFileSync(path.join(dir, 'broken-agent.exe'), 'not a program\n');
  const service = path.join(dir, 'open-site-service.exe');
  fs.copyFileSync(process.env.ZOBRIN_TEST_SERVICE, service);
  try { wine('sc', 'delete', serviceName); } catch {}
  wine('sc', 'create', serviceName, 'binPath=',
    `${windowsPath(service)} --slow-start ${slowStart} --log ${windowsPath(serviceLog())}`);

  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    DetectWeb: false, BootOpenWeb: false, RunAllStop: false, UseWinNoti: false, FavoriteSites: [broken, '없는 사이트', bank],
  }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [
    {
      SiteName: bank, SiteUrl: address('/login'),
      Process: [{ Name: 'site-agent.exe', CommandLine: `${windowsPath(agent)} -tray` }],
      Service: [{ Name: serviceName }], NsService: [],
    },
    {
      SiteName: broken, SiteUrl: address('/broken'),
      Process: [{ Name: 'broken-agent.exe', CommandLine: windowsPath(path.join(dir, 'broken-agent.exe')) }],
      Service: [], NsService: [],
    },
    { SiteName: '주소 없음', Process: [], Service: [], NsService: [] },
  ] }));
  zobrin = start(dir, { env: { ZOBRIN_PLUGIN_LOG: windowsPath(agentLog()) } });
  port = await zobrin.console();
});

after(async () => {
  if (zobrin) await zobrin.stop();
  try { wine('taskkill', '/F', '/IM', 'site-agent.exe'); } catch {}
  try { wine('sc', 'stop', serviceName); } catch {}
  try { wine('sc', 'delete', serviceName); } catch {}
  site?.close();
});

test('the address opens only once the plug-in runs and its service reports running', async () => {
  const asked = Date.now();
  const reply = await openSite(bank);
  assert.equal(reply.status, 200);
  const answer = JSON.parse(reply.body);
  assert.deepEqual(answer, {
    Action: 'open', Sites: [bank], Done: 2, Failed: 0, NotInstalled: 0, Title: '사이트 열기',
    Message: `${bank}\n1 개의 프로그램과 1 개의 서비스를 실행하였습니다.`,
    Url: `http://127.0.0.1:${site.address().port}/login`, Opened: true,
  });
  const opened = await eventually(() => openedPagesTimed(zobrin.browserLog).find((p) => p.address === answer.Url),
    'the site in the recorder');
  // The plug-in's log and the service's are written as each comes up.
  const agentUp = fs.statSync(agentLog()).mtimeMs;
  const serviceUp = fs.statSync(serviceLog()).mtimeMs;
  assert.ok(serviceUp - asked >= slowStart - 500, `the service took its slow start (${serviceUp - asked} ms)`);
  assert.ok(opened.time >= agentUp, `opened ${opened.time - agentUp} ms after the plug-in wrote its log`);
  assert.ok(opened.time >= serviceUp, `opened ${opened.time - serviceUp} ms after the service came up`);
  assert.match(wine('sc', 'query', serviceName), /RUNNING/);

  const event = (await activity()).find((e) => e.Cause === '사이트 열기' && e.Sites[0] === bank);
  assert.ok(event, 'the activity names the opening');
  assert.deepEqual(event.Commands.map((c) => c.Kind), ['exit', 'started']);
  assert.equal(event.Text, `사이트 열기: ${bank} (명령 2개), 주소를 엶: ${answer.Url}`);
  const log = await eventually(() => {
    const text = fs.readFileSync(path.join(dir, 'zobrin.log'), 'utf8');
    return text.includes(`사이트 열기: "${bank}"`) ? text : undefined;
  }, 'the opening in zobrin.log');
  assert.match(log, /사이트 열기: "테스트 은행" \(명령 2개\), 주소를 엶: http:\/\/127\.0\.0\.1:\d+\/login \| /);
});

test('a plug-in that cannot start is told, and the site opens all the same', async () => {
  const answer = JSON.parse((await openSite(broken)).body);
  assert.deepEqual([answer.Done, answer.Failed, answer.Opened], [0, 1, true]);
  assert.equal(answer.Message, `${broken}\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n실패 1개 — 자세한 것은 최근 활동`);
  await eventually(() => openedPagesTimed(zobrin.browserLog).find((p) => p.address === answer.Url),
    'the broken site in the recorder');
  const event = (await activity()).find((e) => e.Cause === '사이트 열기' && e.Sites[0] === broken);
  assert.deepEqual(event.Commands.map((c) => [c.Kind, c.Failed]), [['error', true]]);
  assert.equal(event.Text, `사이트 열기: ${broken} (명령 1개, 실패 1개), 주소를 엶: ${answer.Url}`);
});

test('a site without an address, or none of that name, is refused and opens nothing', async () => {
  const before = openedPagesTimed(zobrin.browserLog).length;
  for (const name of ['주소 없음', '없는 사이트']) {
    const reply = await openSite(name);
    assert.deepEqual([reply.status, reply.body], [200, ''], name);
  }
  assert.equal(openedPagesTimed(zobrin.browserLog).length, before);
});

test("the tray's submenu lists the favourites that the catalogue holds and opens the one chosen", async () => {
  const before = openedPagesTimed(zobrin.browserLog).length;
  // The menu's fourth place, after the separator and the page's item. The
  // submenu lists the two favourites in the catalogue's order, the bank
  // first, the name that no entry has left out: its second item is the
  // broken site's.
  const shown = runProbe('choose-sub', '4', '2', 'key-select');
  assert.equal(shown.submenu, true, JSON.stringify(shown));
  // Wine keeps a menu's items in the process that made it, so the probe
  // reads them only on Windows; under Wine the choice shows the order.
  if (shown.items !== null) {
    assert.deepEqual(shown.items, [{ label: bank, enabled: true }, { label: broken, enabled: true }]);
  }
  const opened = await eventually(() => openedPagesTimed(zobrin.browserLog).slice(before)[0], 'the favourite opened');
  assert.equal(opened.address, `http://127.0.0.1:${site.address().port}/broken`);
  await eventually(async () => ((await activity()).filter((e) => e.Cause === '사이트 열기' && e.Sites[0] === broken)
    .length === 2 ? true : undefined), 'the tray\'s opening in the activity');
});
