// ZOBRIN.exe under Wine against hostile input: plug-ins and services whose
// names hold the command interpreter's characters, a siteNames list that
// fills the whole request head, heads over the limit, and broken or cut
// requests. Only what the catalogue names is ended or started, nothing is
// interpreted, and the console keeps serving.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { start, freshFolder, eventually, pageGet, windowsPath, wine, startService, spawnWine } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const service = process.env.ZOBRIN_TEST_SERVICE;
// Valid file and service names that would run `mkdir` if cmd.exe read them
// as commands.
const programs = ['zobrin & mkdir INJECTED1 & x.exe', 'zobrin ^& %OS% (x) !PATH! && mkdir INJECTED2.exe'];
const serviceName = 'Zobrin Svc & mkdir INJECTED3 &';
const site = '위험한 & 이름 | "사이트" %OS%';

let dir;
let zobrin;
let port;
const children = [];

const get = (target) => pageGet(port, target);
const query = (route, params) => `${route}?${new URLSearchParams(params)}`;

// What one raw connection gets back before the server closes it (or the
// wait ends).
function raw(bytes, { end = true, waitMs = 10000 } = {}) {
  return new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1');
    let got = '';
    s.on('data', (c) => { got += c.toString('latin1'); });
    s.on('error', (e) => (e.code === 'ECONNRESET' || e.code === 'EPIPE' ? resolve(got) : reject(e)));
    s.on('close', () => resolve(got));
    s.setTimeout(waitMs, () => { s.destroy(); resolve(got); });
    s.write(bytes);
    if (end) s.end();
  });
}

async function running() {
  const r = await get('/getProcess');
  assert.equal(r.status, 200);
  const inventory = JSON.parse(r.body);
  return {
    programs: inventory.Process.map((p) => p.Name).filter((n) => programs.includes(n)).sort(),
    service: inventory.Service.some((s) => s.Name === serviceName && s.AcceptStop),
  };
}

const injected = () => fs.readdirSync(dir).filter((f) => f.startsWith('INJECTED'));

before(async () => {
  ({ dir } = freshFolder('위험한 이름'));
  for (const name of programs) fs.copyFileSync(plugin, path.join(dir, name));
  fs.writeFileSync(path.join(dir, 'config.json'), '{"BootOpenWeb":false,"RunAllStop":false,"UseWinNoti":false,"DetectWeb":false}');
  const others = Array.from({ length: 20 }, (_, i) => ({ SiteName: `다른 사이트 ${i}`,
    Process: [{ Name: `other-${i}.exe`, CommandLine: '' }], Service: [], NsService: [] }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [...others, {
    SiteName: site,
    Process: programs.map((name) => ({ Name: name, CommandLine: `${windowsPath(path.join(dir, name))} -tray & mkdir INJECTED4` })),
    Service: [{ Name: serviceName, PathName: windowsPath(service) }],
    NsService: [],
  }] }));
  wine('sc', 'create', serviceName, 'binPath=', windowsPath(service));
  zobrin = start(dir);
  port = await zobrin.console();
});

after(async () => {
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
  if (zobrin) await zobrin.stop();
  for (const args of [['sc', 'stop', serviceName], ['sc', 'delete', serviceName]]) {
    try {
      wine(...args);
    } catch {
      // not there
    }
  }
});

test('programs and services named with cmd.exe characters are ended, stopped and started literally', async () => {
  for (const name of programs) children.push(spawnWine([path.join(dir, name)], { stdio: 'ignore' }));
  await startService(serviceName);
  await eventually(async () => {
    const now = await running();
    return now.programs.length === 2 && now.service ? true : undefined;
  }, 'both programs and the service running');

  assert.equal((await get(query('/selectStop', { siteNames: JSON.stringify([site]) }))).status, 200);
  assert.deepEqual(await running(), { programs: [], service: false });

  // The start runs each stored command line as one program with its
  // arguments; `&` there is an argument, not a second command.
  assert.equal((await get(query('/selectStart', { siteNames: JSON.stringify([site]) }))).status, 200);
  assert.deepEqual(await running(), { programs: [...programs].sort(), service: true });
  assert.equal((await get(query('/selectStop', { siteNames: JSON.stringify([site]) }))).status, 200);
  assert.deepEqual(await running(), { programs: [], service: false });
  assert.deepEqual(injected(), [], 'nothing was read as a command');
});

test('a siteNames list that fills the request head acts only on the catalogue entry it names', async () => {
  for (const name of programs) children.push(spawnWine([path.join(dir, name)], { stdio: 'ignore' }));
  await eventually(async () => ((await running()).programs.length === 2 ? true : undefined), 'both programs');
  const before = fs.readFileSync(path.join(dir, 'zobrin.json'));

  // Names the catalogue does not hold, the site twice, up to just under
  // the 1 MiB head that the console reads.
  const listOf = (n) => [site, ...Array.from({ length: n }, (_, i) => `없는 사이트 ${i}`), site];
  const targetOf = (n) => query('/selectStop', { siteNames: JSON.stringify(listOf(n)) });
  let low = 0;
  let high = 100000;
  while (low < high) {
    const mid = Math.ceil((low + high) / 2);
    if (targetOf(mid).length <= 1024 * 1024 - 400) low = mid;
    else high = mid - 1;
  }
  const target = targetOf(low);
  const names = listOf(low);
  console.log(`request target of ${target.length} bytes, ${names.length} names`);
  assert.equal((await get(target)).status, 200);
  assert.deepEqual((await running()).programs, []);
  assert.deepEqual(fs.readFileSync(path.join(dir, 'zobrin.json')), before, 'the catalogue is unchanged');
  assert.deepEqual(injected(), []);
});

test('heads over the limit, broken and cut requests are refused and the console serves on', async () => {
  const before = fs.readFileSync(path.join(dir, 'zobrin.json'));
  const del = query('/delTarget', { siteName: site });
  const big = `GET /getVersion?${'a'.repeat(1024 * 1024 + 16)} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`;
  assert.match(await raw(big), /^HTTP\/1\.1 4\d\d /, 'a head over 1 MiB');
  const hostileHeads = [
    ['a broken request line', 'GARBAGE\r\n\r\n'],
    ['a header without a colon', `GET ${del} HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n`],
    ['an unknown version', `GET ${del} HTTP/7.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`],
    ['a bad chunked body', `POST ${del} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Requested-With: XMLHttpRequest\r\nX-Zobrin-Key: ${zobrin.key()}\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n`],
  ];
  for (const [what, bytes] of hostileHeads) {
    const answer = await raw(bytes);
    assert.ok(answer === '' || /^HTTP\/1\.1 4\d\d /.test(answer), `${what}: ${answer.slice(0, 40)}`);
  }
  // Cut short: the head, or the body that Content-Length announces, never
  // arrives whole before the client goes.
  await raw(`GET ${del} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Requ`);
  await raw(`POST /delTarget HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Requested-With: XMLHttpRequest\r\n` +
    `X-Zobrin-Key: ${zobrin.key()}\r\n` +
    `Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 500\r\n\r\nsiteName=${encodeURIComponent(site)}`);
  // A client that stops in the middle of its head and waits does not hold
  // up the others.
  const stalled = raw(`GET /getVersion HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`, { end: false, waitMs: 5000 });
  assert.equal((await get('/getVersion')).body, '1.01');
  await stalled;
  assert.deepEqual(fs.readFileSync(path.join(dir, 'zobrin.json')), before, 'nothing was deleted');
  assert.equal((await get('/getVersion')).body, '1.01');
  assert.equal(zobrin.child.exitCode, null);
});
