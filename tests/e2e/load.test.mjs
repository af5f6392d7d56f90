// ZOBRIN.exe under Wine with sixteen clients at once for a minute
// (ZOBRIN_LOAD_SECONDS): the catalogue, plug-in, settings and event report
// routes mixed. Every request must answer 200, none may hang, the program's
// memory must stay flat once it has warmed up, and afterwards both files
// must hold what the console reports.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { start, freshFolder, pageGet, windowsPath, wine } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const seconds = Number(process.env.ZOBRIN_LOAD_SECONDS || 60);
const clients = 16;
const settingKeys = ['DetectWeb', 'BootOpenWeb', 'RunAllStop', 'RemoveNSSvc', 'BootRun', 'UseWinNoti', 'MuteWinNoti',
  'ProbeIE', 'ProbeChrome', 'ProbeFirefox', 'ProbeOldEdge', 'ProbeWhale', 'ReleaseAfterMinutes'];
const releaseTimes = [0, 5, 10, 30, 60];

let dir;
let zobrin;
let port;

// The base catalogue: one entry with the stand-in plug-in, which the
// clients start and stop for real, and one that names nothing running.
const base = () => [
  { SiteName: '부하 플러그인', Process: [{ Name: 'zobrin-load-plugin.exe', CommandLine: windowsPath(path.join(dir, 'zobrin-load-plugin.exe')) }],
    Service: [], NsService: [] },
  { SiteName: '없는 사이트', Process: [{ Name: 'zobrin-absent.exe', CommandLine: '' }], Service: [], NsService: [] },
];

// A WMI query that Wine leaves unanswered is given up after the inventory's
// 30 s bound, and the requests queued behind it on the catalogue answer
// after it: a request hangs when it has no answer well past that bound.
const requestLimitMs = 75000;
const get = (agent, target) => pageGet(port, target, { agent, timeoutMs: requestLimitMs });
const query = (route, params) => `${route}?${new URLSearchParams(params)}`;

// Resident memory of the Windows process, which is the Linux process that
// the wine launcher turned into.
function residentKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]);
}

before(async () => {
  assert.ok(plugin, 'ZOBRIN_TEST_PLUGIN names the stand-in plug-in');
  ({ dir } = freshFolder('부하 test'));
  fs.copyFileSync(plugin, path.join(dir, 'zobrin-load-plugin.exe'));
  fs.writeFileSync(path.join(dir, 'config.json'),
    '{"BootOpenWeb":false,"RunAllStop":false,"UseWinNoti":false,"DetectWeb":true}');
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: base() }));
  zobrin = start(dir);
  port = await zobrin.console();
});

after(async () => {
  if (zobrin) await zobrin.stop();
  try {
    wine('taskkill', '/F', '/IM', 'zobrin-load-plugin.exe');
  } catch {
    // none left
  }
});

test(`${clients} clients for ${seconds} s: every request answers and the files follow the console`, async () => {
  const deadline = Date.now() + seconds * 1000;
  const latencies = {};
  const failures = [];
  const own = Array.from({ length: clients }, () => []);  // each client's entries still in the catalogue
  let lastConfig = null;

  async function client(i) {
    // Half the clients keep their connection, the other half open one per
    // request.
    const agent = i % 2 === 0 ? new http.Agent({ keepAlive: true, maxSockets: 1 }) : false;
    let n = 0;
    let rand = 0x9e3779b9 ^ (i * 2654435761);
    const next = (m) => {
      rand ^= rand << 13;
      rand ^= rand >>> 17;
      rand ^= rand << 5;
      return (rand >>> 0) % m;
    };
    const basePid = 100000 + i * 1000;
    while (Date.now() < deadline) {
      n += 1;
      const op = next(100);
      let route;
      let target;
      let check = () => {};
      if (op < 20) {
        route = '/getTargetList';
        target = route;
        check = (body) => {
          const list = JSON.parse(body);
          assert.equal(list.Targets.length, list.Count.length, 'a count per entry');
        };
      } else if (op < 35) {
        const name = `부하 ${i}-${n} & "co" | ^%PATH%`;
        route = '/newTarget';
        target = query(route, { target: JSON.stringify({ SiteName: name,
          Process: [{ Name: `load-${i}-${n}.exe`, CommandLine: '' }], Service: [], NsService: [] }) });
        check = () => own[i].push(name);
      } else if (op < 48) {
        if (own[i].length === 0) continue;
        const name = own[i][0];
        route = '/delTarget';
        target = query(route, { siteName: name });
        check = () => own[i].shift();
      } else if (op < 56) {
        route = '/selectStop';
        target = query(route, { siteNames: JSON.stringify(['부하 플러그인', ...own[i].slice(0, 1), '없는 사이트']) });
      } else if (op < 64) {
        route = '/selectStart';
        target = query(route, { siteNames: JSON.stringify(['부하 플러그인', '없는 사이트']) });
      } else if (op < 74) {
        const config = Object.fromEntries(settingKeys.map((k) => [k,
          k === 'ReleaseAfterMinutes' ? releaseTimes[next(releaseTimes.length)]
            : k === 'BootRun' || k === 'UseWinNoti' ? false : next(2) === 1]));
        route = '/saveConfig';
        target = query(route, { cfgjson: JSON.stringify(config) });
        check = () => { lastConfig = config; };
      } else if (op < 84) {
        route = '/getConfig';
        target = route;
        check = (body) => assert.deepEqual(Object.keys(JSON.parse(body)), [...settingKeys, 'FavoriteSites']);
      } else if (op < 92) {
        route = '/newProcess';
        target = query(route, { p: basePid + next(20), wh: 70000 + next(1000), dn: Math.floor(Date.now() / 1000) });
      } else {
        route = '/delProcess';
        target = query(route, { p: basePid + next(20) });
      }
      try {
        const r = await get(agent, target);
        assert.equal(r.status, 200, route);
        check(r.body);
        (latencies[route] ??= []).push(r.ms);
      } catch (e) {
        failures.push(`${route}: ${e.message}`);
        if (failures.length > 20) throw new Error(`${failures.join('\n')}\n${zobrin.state()}`);
      }
    }
    if (agent) agent.destroy();
  }

  // Memory once a second; the first fifth of the run is the warm-up.
  const pid = zobrin.child.pid;
  const samples = [];
  const sampler = setInterval(() => samples.push(residentKiB(pid)), 1000);
  try {
    await Promise.all(Array.from({ length: clients }, (_, i) => client(i)));
  } finally {
    clearInterval(sampler);
  }
  assert.deepEqual(failures, [], `${failures.join('\n')}\n${zobrin.state()}`);

  let total = 0;
  const all = [];
  for (const [route, list] of Object.entries(latencies).sort()) {
    list.sort((a, b) => a - b);
    total += list.length;
    all.push(...list);
    const at = (q) => list[Math.min(list.length - 1, Math.floor(q * list.length))].toFixed(1);
    console.log(`${route.padEnd(15)} ${String(list.length).padStart(6)} requests, p50 ${at(0.5)} ms, p99 ${at(0.99)} ms, max ${at(1)} ms`);
  }
  all.sort((a, b) => a - b);
  console.log(`all ${total} requests in ${seconds} s: ${(total / seconds).toFixed(1)} req/s, p99 ${all[Math.floor(0.99 * all.length)].toFixed(1)} ms`);
  assert.equal(Object.keys(latencies).length, 9, 'every route was taken');

  const warm = samples.slice(Math.ceil(samples.length / 5));
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const firstHalf = mean(warm.slice(0, Math.floor(warm.length / 2)));
  const secondHalf = mean(warm.slice(Math.floor(warm.length / 2)));
  console.log(`resident memory (KiB): start ${samples[0]}, after warm-up ${warm[0]}, mean of the rest ${Math.round(firstHalf)} then ${Math.round(secondHalf)}, max ${Math.max(...samples)}`);
  assert.ok(secondHalf <= firstHalf * 1.1 + 2048, `memory grew from ${firstHalf} to ${secondHalf} KiB`);

  // Quiet now: both files hold what the console reports.
  const agent = false;
  const list = JSON.parse((await get(agent, '/getTargetList')).body);
  const saved = JSON.parse(fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8'));
  assert.deepEqual(saved.Targets, list.Targets);
  const expected = [...base().map((t) => t.SiteName), ...own.flat()].sort();
  assert.deepEqual(list.Targets.map((t) => t.SiteName).sort(), expected);

  // What the inventory gave up on, when it did: the reason a request was slow.
  const activity = JSON.parse((await get(agent, '/getActivity')).body);
  for (const e of activity.Events ?? []) if (e.Cause === '목록 조회 실패') console.log(`inventory failed: ${e.Text}`);

  const config = JSON.parse((await get(agent, '/getConfig')).body);
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(dir, 'config.json'), 'utf8')), config);
  assert.ok(lastConfig, 'settings were saved');
});
