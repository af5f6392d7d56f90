// ZOBRIN.exe's console under Wine, from a client on the host: the page and
// the libraries byte for byte, the API over Wine's real inventories, the
// refusals, and the shutdown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, sourceDir, pageGet, eventually, sleep, startPlugin as startPluginIn } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const site = '테스트 <은행> & co';
let dir;
let zobrin;
let port;
const plugins = [];

// One request with exactly these headers (Host, the page's own header and
// the key unless replaced); the body as bytes.
const request = (target, options = {}) => pageGet(port, target, { ...options, raw: true });
const api = (route, params = {}) => request(`${route}?${new URLSearchParams(params)}`);

async function startPlugin() {
  const p = await startPluginIn(dir);
  plugins.push(p);
  return p;
}

before(async () => {
  assert.ok(plugin, 'ZOBRIN_TEST_PLUGIN names the stand-in plug-in');
  ({ dir } = freshFolder('콘솔 test'));
  fs.writeFileSync(path.join(dir, 'config.json'), '{"UseWinNoti":false}');
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: [{ SiteName: site, Process: [{ Name: 'zobrin-test-plugin.exe', CommandLine: '' }], Service: [], NsService: [] }],
  }));
  zobrin = start(dir);
  port = await zobrin.console();
});

after(async () => {
  for (const p of plugins) await p.stop();
  if (zobrin) await zobrin.stop();
});

test('the page and the libraries are served byte for byte with their types', async () => {
  const files = [
    ['/', path.join(sourceDir, 'www', 'index.html'), 'text/html; charset=utf-8'],
    ['/index.html', path.join(sourceDir, 'www', 'index.html'), 'text/html; charset=utf-8'],
    ['/jquery.js', path.join(sourceDir, 'node_modules', 'jquery', 'dist', 'jquery.js'), 'text/javascript; charset=utf-8'],
    ['/spectre.min.css', path.join(sourceDir, 'node_modules', 'spectre.css', 'dist', 'spectre.min.css'), 'text/css; charset=utf-8'],
    ['/spectre-exp.min.css', path.join(sourceDir, 'node_modules', 'spectre.css', 'dist', 'spectre-exp.min.css'), 'text/css; charset=utf-8'],
    ['/spectre-icons.min.css', path.join(sourceDir, 'node_modules', 'spectre.css', 'dist', 'spectre-icons.min.css'), 'text/css; charset=utf-8'],
    ['/no/such/path', path.join(sourceDir, 'www', 'index.html'), 'text/html; charset=utf-8'],
  ];
  for (const [route, file, type] of files) {
    const r = await request(route, { headers: { 'X-Requested-With': null } });
    assert.equal(r.status, 200, route);
    assert.ok(r.body.equals(fs.readFileSync(file)), `${route} is ${file}`);
    assert.equal(r.headers['content-type'], type, route);
    assert.equal(r.headers['cache-control'], 'no-cache', route);
  }
  assert.equal(fs.readFileSync(path.join(sourceDir, 'node_modules', 'jquery', 'dist', 'jquery.js')).length, 293430);
});

test('the API answers over the real inventories', async () => {
  const version = await api('/getVersion');
  assert.equal(version.body.toString(), '1.01');
  assert.equal(version.headers['content-type'], 'text/plain; charset=utf-8');

  const p = await startPlugin();
  const counted = await eventually(async () => {
    const list = JSON.parse((await api('/getTargetList')).body);
    assert.equal(list.Count[0].Process, 1, JSON.stringify(list.Count));
    return list;
  }, 'the running stand-in counted', 20000);
  assert.equal(counted.Targets[0].SiteName, site);
  assert.deepEqual(counted.Count, [{ SiteName: '', Process: 1, Service: 0, NsService: 0, Protected: [], DefaultUrl: '' }]);
  assert.ok((await api('/getTargetList')).body.toString().includes('\\u003c은행\\u003e \\u0026'), 'markup escaped');

  const taken = await api('/getProcess', { req: 'start' });
  const inventory = JSON.parse(taken.body);
  assert.ok(inventory.Process.some((x) => x.Name === 'zobrin-test-plugin.exe'));
  assert.ok(inventory.Process.some((x) => x.Name === 'ZOBRIN.exe' && x.ProcessId > 0));
  assert.ok(inventory.Service.length > 5, 'Wine has its services');
  // The names the wizard never proposes, the program's own among them, are
  // said beside the inventory, which the console keeps without them.
  assert.ok(inventory.Protected.Process.includes('ZOBRIN.exe'), JSON.stringify(inventory.Protected));
  assert.ok(inventory.Protected.Process.every((n) => inventory.Process.some((x) => x.Name === n)));
  assert.ok(!inventory.Protected.Process.includes('zobrin-test-plugin.exe'));
  const old = JSON.parse((await api('/getOldProcess')).body);
  assert.deepEqual(old, { Process: inventory.Process, Service: inventory.Service });
  assert.equal((await api('/getProcess', { req: 'end' })).status, 200);
  assert.equal((await api('/getOldProcess')).body.length, 0);

  // Stopping the chosen site ends its program for real.
  assert.equal((await api('/selectStop', { siteNames: JSON.stringify([site, 'nobody']) })).status, 200);
  const outcome = await Promise.race([p.exited.then(() => 'ended'), sleep(20000).then(() => 'running')]);
  assert.equal(outcome, 'ended');
});

test('catalogue and settings changes reach the files', async () => {
  const entry = '{"SiteName":"","Process":[{"Name":"new.exe","ProcessId":7}],"siteName":"새 사이트"}';
  await api('/newTarget', { target: entry });
  let saved = JSON.parse(fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8'));
  assert.deepEqual(saved.Targets.map((t) => t.SiteName), [site, '새 사이트']);
  await api('/delTarget', { siteName: site });
  saved = JSON.parse(fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8'));
  assert.deepEqual(saved.Targets.map((t) => t.SiteName), ['새 사이트']);
  assert.equal(JSON.parse((await api('/getTargetList')).body).Targets.length, 1);

  const text = '{ "probewhale": true, "UseWinNoti": false }';
  await api('/saveConfig', { cfgjson: text });
  // The file holds the settings as the console took them, in the form it
  // answers them: every key, in its order, whatever the text's letter case.
  const answered = (await api('/getConfig')).body.toString();
  assert.equal(fs.readFileSync(path.join(dir, 'config.json'), 'utf8'), answered);
  const config = JSON.parse(answered);
  assert.equal(Object.keys(config).length, 14);
  assert.equal(Object.keys(config)[0], 'DetectWeb');
  assert.deepEqual(config.FavoriteSites, [], 'the favourites come last, none yet');
  assert.equal(Object.keys(config)[13], 'FavoriteSites');
  assert.deepEqual(Object.entries(config).filter(([, v]) => v === true).map(([k]) => k), ['ProbeWhale']);
  assert.equal(config.ReleaseAfterMinutes, 10, 'a text without it reads as 10');
});

test('requests from elsewhere are refused and change nothing', async () => {
  const before = fs.readFileSync(path.join(dir, 'config.json'), 'utf8');
  const save = `/saveConfig?${new URLSearchParams({ cfgjson: '{"BootRun":false,"DetectWeb":true}' })}`;
  const refusals = [
    ['another loopback peer', { localAddress: '127.0.0.2' }],
    ['a rebound host name', { headers: { Host: `attacker.example:${port}` } }],
    ['another origin', { headers: { Origin: 'http://attacker.example' } }],
    ['a cross-site fetch', { headers: { 'Sec-Fetch-Site': 'cross-site' } }],
    ['no script header', { headers: { 'X-Requested-With': null } }],
  ];
  for (const [what, options] of refusals) {
    const r = await request(save, options);
    assert.equal(r.status, 403, what);
    assert.equal(r.body.toString(), 'Bad Request', what);
  }
  assert.equal(fs.readFileSync(path.join(dir, 'config.json'), 'utf8'), before);

  // The event library's reports carry no script header.
  for (const route of ['/newProcess?p=4242&wh=77', '/delProcess?p=4242']) {
    assert.equal((await request(route, { headers: { 'X-Requested-With': null } })).status, 200, route);
  }
});

test('shutdown answers, then the program ends with status 0', async () => {
  const r = await api('/shutdown');
  assert.equal(r.status, 200);
  assert.equal(r.body.length, 0);
  const outcome = await Promise.race([zobrin.exited, sleep(20000).then(() => 'running')]);
  assert.deepEqual(outcome, { code: 0, signal: null });
});

test('with --dev-web the page comes from ./www beside the program, and the API stays', async () => {
  const { dir: devDir } = freshFolder('dev web');
  fs.mkdirSync(path.join(devDir, 'www', '하위'), { recursive: true });
  fs.writeFileSync(path.join(devDir, 'www', 'index.html'), '<p>개발 페이지</p>');
  fs.writeFileSync(path.join(devDir, 'www', '하위', 'index.html'), 'nested');
  fs.copyFileSync(path.join(sourceDir, 'node_modules', 'jquery', 'dist', 'jquery.js'), path.join(devDir, 'www', 'jquery.js'));
  fs.writeFileSync(path.join(devDir, 'config.json'), '{"BootOpenWeb":false,"UseWinNoti":false}');
  zobrin = start(devDir, { args: ['--dev-web'] });
  port = await zobrin.console();
  const page = await request('/', { headers: { 'X-Requested-With': null } });
  assert.equal(page.body.toString(), '<p>개발 페이지</p>');
  assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
  assert.equal(page.headers['cache-control'], undefined);
  assert.equal((await request('/%ED%95%98%EC%9C%84/')).body.toString(), 'nested');
  const jquery = await request('/jquery.js');
  assert.ok(jquery.body.equals(fs.readFileSync(path.join(devDir, 'www', 'jquery.js'))));
  assert.equal((await request('/spectre.min.css')).status, 404);
  assert.equal((await request('/..%2fconfig.json')).status, 404);
  assert.equal((await request('/%2e%2e/config.json')).status, 404);
  assert.equal((await api('/getConfig')).status, 200);
  await api('/shutdown');
  assert.deepEqual(await zobrin.exited, { code: 0, signal: null });
});
