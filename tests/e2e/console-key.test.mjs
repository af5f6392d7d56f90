// The console's key under Wine, against the real ZOBRIN.exe: every route
// that reads or changes anything refuses a request without the key, or
// with it where it does not count (the query string, a form body, another
// site's request, a cookie), and nothing changes; with it everything works;
// an opening code from the tray opens the page once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, eventually, pageGet, windowsPath, wine, sleep, request, startPlugin } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const service = process.env.ZOBRIN_TEST_SERVICE;
const markerProbe = process.env.ZOBRIN_MARKER_PROBE;
const site = '열쇠 은행';
const serviceName = 'Zobrin Key Svc';
const pluginName = 'zobrin-key-plugin.exe';
const config = { DetectWeb: false, BootOpenWeb: false, RunAllStop: false, UseWinNoti: false };

let dir;
let zobrin;
let port;
let key;
let pluginChild;
const wrongKey = () => key.replace(/^./, (c) => (c === '0' ? '1' : '0'));

// What another program of the machine would have the elevated program run:
// a program of its own, as a new site's program.
let marker;
let evil;

// One request with exactly these headers and body.
const send = (target, options) => request(port, target, options);

// Every route but the static files and the opening, with what would change
// something were it admitted.
const routes = () => ({
  '/newProcess': { p: '4242', wh: '77' },
  '/delProcess': { p: '4242' },
  '/getProcess': { req: 'start' },
  '/getOldProcess': {},
  '/newTarget': { target: JSON.stringify(evil) },
  '/delTarget': { siteName: site },
  '/getTargetList': {},
  '/allStopAndStart': { cmd: 'stop' },
  '/selectStop': { siteNames: JSON.stringify([site]) },
  '/selectStart': { siteNames: JSON.stringify([site, evil.SiteName]) },
  '/saveConfig': { cfgjson: JSON.stringify({ ...config, DetectWeb: true, MuteWinNoti: true }) },
  '/getConfig': {},
  '/getVersion': {},
  '/getProtected': {},
  '/getActivity': {},
  '/exportTargets': { siteNames: JSON.stringify([site]) },
  '/importTargets': { targets: JSON.stringify({ Targets: [evil] }) },
  '/shutdown': {},
});

// The ways of asking that must not pass: the page's own headers otherwise.
const page = { 'X-Requested-With': 'XMLHttpRequest' };
const ways = () => [
  ['no key', (q) => ({ target: `?${q}`, headers: page })],
  ['a wrong key', (q) => ({ target: `?${q}`, headers: { ...page, 'X-Zobrin-Key': wrongKey() } })],
  // A cookie goes to every port of the host: the console takes none.
  ['the key as a cookie', (q) => ({ target: `?${q}`, headers: { ...page, Cookie: `zobrin_key=${key}` } })],
  ['a key of another length', (q) => ({ target: `?${q}`, headers: { ...page, 'X-Zobrin-Key': key.slice(1) } })],
  ['the key in the query string only',
    (q) => ({ target: `?${q}&${new URLSearchParams({ key, 'x-zobrin-key': key, zobrin_key: key })}`, headers: page })],
  ['the key in a form body only', (q) => ({
    target: `?${q}`,
    method: 'POST',
    headers: { ...page, 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `${q}&${new URLSearchParams({ key, 'x-zobrin-key': key, zobrin_key: key })}`,
  })],
  ['the key from another site\'s origin',
    (q) => ({ target: `?${q}`, headers: { ...page, 'X-Zobrin-Key': key, Origin: 'http://attacker.example' } })],
  ['the cookie on another site\'s request',
    (q) => ({ target: `?${q}`, headers: { ...page, Cookie: `zobrin_key=${key}`, 'Sec-Fetch-Site': 'cross-site' } })],
];

// What the program holds and runs, read with the key.
async function state() {
  const inventory = JSON.parse((await pageGet(port, '/getProcess')).body);
  return {
    catalogue: fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8'),
    config: fs.readFileSync(path.join(dir, 'config.json'), 'utf8'),
    settings: (await pageGet(port, '/getConfig')).body,
    held: (await pageGet(port, '/getOldProcess')).body,
    plugin: inventory.Process.some((p) => p.Name === pluginName),
    service: inventory.Service.some((s) => s.Name === serviceName && s.AcceptStop),
    ran: fs.existsSync(marker),
  };
}

before(async () => {
  for (const [name, value] of Object.entries({ plugin, service, markerProbe })) assert.ok(value, `the test's ${name}`);
  ({ dir } = freshFolder('keytest'));
  // It leaves evil.exe.ran beside itself when it runs.
  const program = path.join(dir, 'evil.exe');
  fs.copyFileSync(markerProbe, program);
  marker = `${program}.ran`;
  evil = { SiteName: '남의 사이트', Process: [{ Name: 'evil.exe', CommandLine: windowsPath(program) }], Service: [],
    NsService: [] };
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(config));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [{
    SiteName: site,
    Process: [{ Name: pluginName, CommandLine: `${windowsPath(path.join(dir, pluginName))} -tray` }],
    Service: [{ Name: serviceName }],
    NsService: [],
  }] }));
  wine('sc', 'create', serviceName, 'binPath=', windowsPath(service));
  pluginChild = await startPlugin(dir, pluginName);
  zobrin = start(dir);
  port = await zobrin.console();
  key = zobrin.key();
  assert.match(key, /^[0-9a-f]{64}$/);
  await eventually(async () => ((await state()).plugin ? true : undefined), 'the plug-in running', 60000);
});

after(async () => {
  await pluginChild?.stop();
  if (zobrin) await zobrin.stop();
  for (const args of [['taskkill', '/F', '/IM', pluginName], ['sc', 'stop', serviceName], ['sc', 'delete', serviceName]]) {
    try {
      wine(...args);
    } catch {}
  }
});

test('without the key, or with it where it does not count, every route refuses and nothing changes', async () => {
  const before = await state();
  assert.deepEqual({ plugin: before.plugin, service: before.service, ran: before.ran },
    { plugin: true, service: false, ran: false });
  let asked = 0;
  for (const [route, params] of Object.entries(routes())) {
    const q = new URLSearchParams(params).toString();
    for (const [way, build] of ways()) {
      const { target, ...options } = build(q);
      const r = await send(`${route}${target}`, options);
      assert.equal(r.status, 403, `${route}, ${way}`);
      assert.equal(r.body, 'Bad Request', `${route}, ${way}`);
      assert.equal(r.headers['set-cookie'], undefined, `${route}, ${way}`);
      asked++;
    }
  }
  console.log(`${asked} refused requests`);
  // Commands that a refused request had started would have had their time.
  await sleep(3000);
  assert.deepEqual(await state(), before);
  assert.equal(zobrin.child.exitCode, null, 'no shutdown');
});

test('the same requests with the key work: the one that runs a program of the caller\'s choosing shows it', async () => {
  for (const route of ['/getVersion', '/getConfig', '/getTargetList', '/getProtected', '/getActivity', '/getOldProcess']) {
    assert.equal((await pageGet(port, route)).status, 200, route);
  }
  // This is what the refusals above kept from another program.
  const add = await pageGet(port, `/newTarget?${new URLSearchParams({ target: JSON.stringify(evil) })}`);
  assert.equal(add.status, 200);
  const run = await pageGet(port, `/selectStart?${new URLSearchParams({ siteNames: JSON.stringify([evil.SiteName]) })}`);
  assert.equal(run.status, 200);
  await eventually(() => (fs.existsSync(marker) ? true : undefined), 'the program run with the key', 30000);
  assert.equal((await pageGet(port, `/delTarget?${new URLSearchParams({ siteName: evil.SiteName })}`)).status, 200);
});

test('an opening code from the tray opens the page once and only then hands over the key', async () => {
  const line = "관리 페이지를 알림 영역 아이콘 메뉴의 '관리페이지 열기'로 다시 열어 주십시오.";
  // As the browser sends it when the shell opens the address.
  const browserLike = { 'Sec-Fetch-Site': 'none', 'Sec-Fetch-Mode': 'navigate' };
  // Two clicks on the tray's item: both codes are open at once.
  const first = new URL(await zobrin.opening());
  const second = new URL(await zobrin.opening());
  for (const address of [first, second]) {
    assert.equal(address.origin, `http://127.0.0.1:${port}`);
    assert.equal(address.pathname, '/open');
    assert.match(address.searchParams.get('code'), /^[0-9a-f]{64}$/);
    assert.ok(!address.href.includes(key), 'the code is not the key');
  }
  assert.notEqual(first.search, second.search);
  const refusedOpening = (r, what) => {
    assert.equal(r.status, 403, what);
    assert.ok(r.body.includes(line), `${what}: ${r.body}`);
    assert.ok(!r.body.includes(key), `${what}: no key`);
    assert.equal(r.headers['set-cookie'], undefined, what);
  };
  // Another site's link with a good code is refused before the code is
  // looked at; the code stays good.
  const foreign = await send(second.pathname + second.search, { headers: { 'Sec-Fetch-Site': 'cross-site' } });
  assert.deepEqual([foreign.status, foreign.body], [403, 'Bad Request']);
  for (const address of [second, first]) {
    const opened = await send(address.pathname + address.search, { headers: browserLike });
    assert.equal(opened.status, 200);
    assert.equal(opened.headers['cache-control'], 'no-store');
    assert.equal(opened.headers['referrer-policy'], 'no-referrer');
    assert.equal(opened.headers['set-cookie'], undefined);
    assert.equal(opened.headers.location, undefined);
    assert.ok(opened.body.includes(`sessionStorage.setItem('zobrin_key', '${key}')`), opened.body);
    refusedOpening(await send(address.pathname + address.search, { headers: browserLike }), 'the same code again');
  }
  const third = new URL(await zobrin.opening()).searchParams.get('code');
  for (const [what, target] of [
    ['no code', '/open'],
    ['a code never made', `/open?code=${third.replace(/^./, (c) => (c === '0' ? '1' : '0'))}`],
    ['the key as the code', `/open?code=${key}`],
    ['the key in the old form', `/open?key=${key}`],
    ['a good code twice over', `/open?code=${third}&code=${third}`],
  ]) {
    refusedOpening(await send(target, { headers: browserLike }), what);
  }
  // Named twice, the code was not taken: it still opens, once.
  assert.equal((await send(`/open?code=${third}`, { headers: browserLike })).status, 200);
});

test('the program ends through /shutdown with the key', async () => {
  assert.equal((await pageGet(port, '/shutdown')).status, 200);
  assert.deepEqual(await zobrin.exited, { code: 0, signal: null });
});
