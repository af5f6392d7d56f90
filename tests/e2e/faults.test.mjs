// ZOBRIN.exe under Wine when its files and its system fail it: a catalogue
// that cannot be replaced (read-only, held by another program, a full
// disk), a kill in the middle of saves, WMI that answers nothing, a damaged
// event library and a settings file that is a folder. Nothing written may
// be lost or mixed, and the console keeps serving.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, snapshot, eventually, pageGet, windowsPath, wine, sleep, spawnWine } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const holder = process.env.ZOBRIN_FILE_HOLDER;
const probe = process.env.ZOBRIN_TRAY_PROBE;
const quiet = '{"BootOpenWeb":false,"RunAllStop":false,"UseWinNoti":false,"DetectWeb":false}';


function api(port, route, params = {}) {
  return pageGet(port, Object.keys(params).length ? `${route}?${new URLSearchParams(params)}` : route);
}

const entry = (name, program = `${name}.exe`) =>
  ({ SiteName: name, Process: [{ Name: program, CommandLine: '' }], Service: [], NsService: [] });
const names = (targets) => (targets || []).map((t) => t.SiteName);

// One program per test, ended with it: a second instance would leave at once.
async function startIn(t, dir, options) {
  const zobrin = start(dir, options);
  t.after(() => zobrin.stop());
  const port = await zobrin.console();
  return { zobrin, port };
}

async function listed(port) {
  const r = await api(port, '/getTargetList');
  assert.equal(r.status, 200);
  return names(JSON.parse(r.body).Targets);
}

// A save that cannot replace the file keeps the entry in memory and the
// old file as it was; once the file can be replaced, the next save (a
// delete of a name that is not there still saves) carries everything.
async function refusedSaveThenRecovered(dir, port, refuse, allow) {
  const file = path.join(dir, 'zobrin.json');
  const before = fs.readFileSync(file);
  await refuse();
  // The answers say that nothing was saved, and the activity records why.
  const added = await api(port, '/newTarget', { target: JSON.stringify(entry('거부된 저장')) });
  assert.equal(added.status, 200);
  const answer = JSON.parse(added.body);
  assert.deepEqual([answer.Added, answer.Saved], [true, false], added.body);
  assert.match(answer.Error, /zobrin\.json/);
  const imported = await api(port, '/importTargets', { targets: JSON.stringify({ Targets: [entry('가져온 사이트')] }) });
  // The error names the file, or the temporary one the save was writing.
  const { Error: importError, ...importCounts } = JSON.parse(imported.body);
  assert.deepEqual(importCounts, { Added: 1, Skipped: 0, Rejected: 0, Saved: false });
  assert.match(importError, /zobrin\.json/);
  const events = JSON.parse((await api(port, '/getActivity')).body).Events;
  assert.deepEqual(events.filter((e) => e.Cause === '사이트 목록 저장 실패').map((e) => e.Text),
    [`사이트 목록 저장 실패: ${importError}`, `사이트 목록 저장 실패: ${answer.Error}`]);
  assert.deepEqual(fs.readFileSync(file), before, 'the old catalogue is kept whole');
  assert.deepEqual(await listed(port), ['기존', '거부된 저장', '가져온 사이트'], 'the entries are kept in memory and listed');
  const deleted = JSON.parse((await api(port, '/delTarget', { siteName: '가져온 사이트' })).body);
  assert.equal(deleted.Saved, false);
  assert.match(deleted.Error, /zobrin\.json/);
  await allow();
  assert.equal((await api(port, '/delTarget', { siteName: '없는 이름' })).status, 200);
  assert.deepEqual(names(JSON.parse(fs.readFileSync(file, 'utf8')).Targets), ['기존', '거부된 저장']);
  const left = fs.readdirSync(dir).filter((f) => f.includes('.tmp'));
  assert.deepEqual(left, [], 'no temporary file is left behind');
}

async function catalogueFolder(name) {
  const { dir } = freshFolder(name);
  fs.writeFileSync(path.join(dir, 'config.json'), quiet);
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [entry('기존')] }));
  return dir;
}

test('a read-only catalogue file is left as it is and written once it may be', async (t) => {
  const dir = await catalogueFolder('읽기 전용');
  const { port } = await startIn(t, dir);
  const file = windowsPath(path.join(dir, 'zobrin.json'));
  await refusedSaveThenRecovered(dir, port, () => wine('attrib', '+r', file), () => wine('attrib', '-r', file));
});

test('a catalogue file that another program holds open is left as it is and written once it is free', async (t) => {
  assert.ok(holder, 'ZOBRIN_FILE_HOLDER names the helper that holds a file open');
  const dir = await catalogueFolder('잠긴 파일');
  const { port } = await startIn(t, dir);
  let held;
  await refusedSaveThenRecovered(dir, port, async () => {
    held = spawnWine([holder, windowsPath(path.join(dir, 'zobrin.json'))], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    held.stdout.on('data', (c) => { out += c; });
    await eventually(() => (out.includes('}') ? true : undefined), 'the holder');
    assert.equal(JSON.parse(out).held, true);
  }, async () => {
    held.kill('SIGKILL');
    await new Promise((r) => held.on('exit', r));
  });
});

test('a full disk keeps the old catalogue and leaves no partial file', async (t) => {
  const { base } = freshFolder();
  const mount = path.join(base, '작은 디스크');
  fs.mkdirSync(mount);
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=8m', 'tmpfs', mount], { stdio: 'ignore' });
  } catch {
    t.skip('no tmpfs can be mounted here (needs root); the full-disk path is covered by the unit tests');
    return;
  }
  try {
    const dir = mount;
    fs.writeFileSync(path.join(dir, 'config.json'), quiet);
    fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [entry('기존')] }));
    const { zobrin, port } = await startIn(t, dir);
    const filler = path.join(dir, 'filler');
    await refusedSaveThenRecovered(dir, port, () => {
      // Fill every block that is left.
      const fd = fs.openSync(filler, 'w');
      const block = Buffer.alloc(65536, 1);
      try {
        for (;;) fs.writeSync(fd, block);
      } catch (e) {
        assert.equal(e.code, 'ENOSPC');
      }
      for (let size = 4096; size >= 1; size = Math.floor(size / 2)) {
        try {
          for (;;) fs.writeSync(fd, block, 0, size);
        } catch {
          // the next smaller size
        }
      }
      fs.closeSync(fd);
    }, () => fs.rmSync(filler));
    await zobrin.stop();
  } finally {
    execFileSync('umount', ['-l', mount], { stdio: 'ignore' });
  }
});

test('killed in the middle of saves, the catalogue is the old or the new content, and loads again', async (t) => {
  const { dir } = freshFolder('강제 종료');
  // Big enough that each save takes a while: many entries with long lists.
  const bulk = Array.from({ length: 400 }, (_, i) => ({
    SiteName: `대량 ${i}`,
    Process: Array.from({ length: 8 }, (_, j) => ({ Name: `bulk-${i}-${j}.exe`, CommandLine: `C:\\Program Files\\벤더 ${i}\\bulk-${j}.exe -tray` })),
    Service: [{ Name: `bulk-svc-${i}`, PathName: `C:\\Windows\\bulk-${i}.exe` }],
    NsService: [],
  }));
  fs.writeFileSync(path.join(dir, 'config.json'), quiet);
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: bulk }));
  const file = path.join(dir, 'zobrin.json');
  console.log(`catalogue of ${fs.statSync(file).size} bytes`);

  let expected = names(bulk);
  for (let round = 0; round < 4; round += 1) {
    const { zobrin, port } = await startIn(t, dir);
    assert.deepEqual(await listed(port), expected, `round ${round}: the restart loads what was saved`);
    // One client adds entries back to back; the kill comes while one is
    // being saved.
    let confirmed = expected;
    let inFlight = null;
    let stopped = false;
    const adding = (async () => {
      for (let n = 0; !stopped; n += 1) {
        // Closed by 번, so that no name holds another ("추가 0-1" in "추가 0-10"),
        // which the console refuses.
        const name = `추가 ${round}-${n}번`;
        inFlight = [...confirmed, name];
        try {
          await api(port, '/newTarget', { target: JSON.stringify(entry(name)) });
        } catch {
          return;  // the program is gone
        }
        confirmed = inFlight;
      }
    })();
    await sleep(700 + round * 450);
    zobrin.child.kill('SIGKILL');
    await zobrin.exited;
    stopped = true;
    await adding;
    const saved = names(JSON.parse(fs.readFileSync(file, 'utf8')).Targets);
    assert.ok(saved.length > expected.length, `round ${round}: saves happened before the kill`);
    assert.ok(JSON.stringify(saved) === JSON.stringify(confirmed) || JSON.stringify(saved) === JSON.stringify(inFlight),
      `round ${round}: the file is the last confirmed or the one in flight (${saved.length}, ${confirmed.length}, ${inFlight.length})`);
    expected = saved;
  }
});

test('with WMI failing every call the console answers empty inventories and starts what it cannot see', async (t) => {
  const { dir } = freshFolder('WMI 없음');
  const program = path.join(dir, 'zobrin-wmi-plugin.exe');
  fs.copyFileSync(plugin, program);
  fs.writeFileSync(path.join(dir, 'config.json'), quiet);
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [
    { SiteName: '플러그인', Process: [{ Name: 'zobrin-wmi-plugin.exe', CommandLine: `${windowsPath(program)} -from-start` }], Service: [], NsService: [] },
  ] }));
  // Without its WMI provider every query of the program fails as a whole.
  const log = path.join(dir, 'plugin.log');
  const { zobrin, port } = await startIn(t, dir, { env: { WINEDLLOVERRIDES: 'wbemprox=d', ZOBRIN_PLUGIN_LOG: windowsPath(log) } });

  const inventory = JSON.parse((await api(port, '/getProcess')).body);
  assert.deepEqual(inventory, { Process: null, Service: null, Protected: { Process: [], Service: [] } });
  const list = JSON.parse((await api(port, '/getTargetList')).body);
  assert.deepEqual(list.Count, [{ SiteName: '', Process: 0, Service: 0, NsService: 0, Protected: [], DefaultUrl: '' }]);

  // Nothing is seen running, so a start starts the program; a stop, which
  // sees nothing to end, ends nothing.
  assert.equal((await api(port, '/selectStart', { siteNames: '["플러그인"]' })).status, 200);
  await eventually(() => (fs.existsSync(log) ? true : undefined), 'the program started from its command line');
  assert.equal(fs.readFileSync(log, 'utf8'), '["-from-start"]\n');
  assert.equal((await api(port, '/selectStop', { siteNames: '["플러그인"]' })).status, 200);
  assert.equal((await api(port, '/getVersion')).body, '1.01');
  // Wine's programs show their Windows command line to Linux.
  assert.match(execFileSync('ps', ['-eo', 'args'], { encoding: 'utf8' }), /zobrin-wmi-plugin\.exe -from-start/,
    'the stop saw nothing to end');
  execFileSync('pkill', ['-9', '-f', 'zobrin-wmi-plugin']);
  await zobrin.stop();
});

test('a damaged event library that cannot be replaced is not loaded; the program runs on and changes no file', async (t) => {
  const real = fs.readFileSync(path.join(path.dirname(process.env.ZOBRIN_EXE), 'ProcessEventDLL', 'ProcessEvent64.dll'));
  for (const [what, bytes] of [['empty', Buffer.alloc(0)], ['cut short', real.subarray(0, 4096)]]) {
    const { dir } = freshFolder('손상된 라이브러리');
    fs.writeFileSync(path.join(dir, 'ProcessEvent64.dll'), bytes);
    // Read-only, so that start-up cannot put the carried library in its place.
    fs.chmodSync(path.join(dir, 'ProcessEvent64.dll'), 0o444);
    fs.writeFileSync(path.join(dir, 'config.json'), quiet);
    fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [entry('기존')] }));
    fs.copyFileSync(process.env.ZOBRIN_EXE, path.join(dir, 'ZOBRIN.exe'));
    const before = snapshot(dir);
    const { zobrin, port } = await startIn(t, dir);
    assert.deepEqual(await listed(port), ['기존'], what);
    const watch = JSON.parse((await api(port, '/getWatch')).body);
    assert.deepEqual([watch.EventLibrary.Loaded, watch.EventLibrary.NotLoaded],
      [false, '이 프로그램이 가진 파일과 내용이 다릅니다'], what);
    // The guide is written beside the program on every start where it is
    // missing, as the other files are, and so is the console's port.
    const after = snapshot(dir);
    assert.ok(after['사용법.html'], `${what}: the guide is written`);
    assert.ok(after['zobrin.port'], `${what}: the port is kept`);
    delete after['사용법.html'];
    delete after['zobrin.port'];
    assert.deepEqual(after, before, `${what}: the library is not replaced and nothing else is written`);
    await eventually(() => (/이벤트 라이브러리 불러오지 않음: /.test(fs.readFileSync(path.join(dir, 'zobrin.log'), 'utf8')) ? true : undefined),
      `${what}: the log line`);
    assert.match(fs.readFileSync(path.join(dir, 'zobrin.log'), 'utf8'),
      /파일 갱신 실패: ProcessEvent64\.dll을[^\n]*\n[^\n]*이벤트 라이브러리 불러오지 않음: /,
      `${what}: the log tells that it was kept, then that it was not loaded`);
    await zobrin.stop();
  }
});

test('its own event library that will not load shows its message, ends with status 0 and changes no file', async (t) => {
  const { dir } = freshFolder('불러올 수 없는 라이브러리');
  fs.writeFileSync(path.join(dir, 'config.json'), quiet);
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [entry('기존')] }));
  fs.copyFileSync(process.env.ZOBRIN_EXE, path.join(dir, 'ZOBRIN.exe'));
  // The carried bytes, which Wine is told not to load.
  const zobrin = start(dir, { env: { WINEDLLOVERRIDES: [process.env.WINEDLLOVERRIDES, 'processevent64=d'].filter(Boolean).join(';') } });
  t.after(() => zobrin.stop());
  const box = JSON.parse(execFileSync('wine', [probe, 'answer'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim());
  assert.deepEqual({ caption: box.caption, text: box.text, ok: box.ok },
    { caption: '::알림::', text: 'ProcessEvent.dll 을 로드할 수 없습니다.', ok: true });
  const { code } = await zobrin.exited;
  assert.equal(code, 0);
  const log = fs.readFileSync(path.join(dir, 'zobrin.log'), 'utf8');
  assert.match(log, /이벤트 라이브러리 실패: DLL Load failed/);
  assert.doesNotMatch(log, /파일 갱신|불러오지 않음/, 'the library written at start is the carried one');
});

test('a settings file that is a folder: the built-in defaults apply, changes are kept in memory, the folder is left alone', async (t) => {
  const { dir } = freshFolder('설정 폴더');
  fs.mkdirSync(path.join(dir, 'config.json'));
  fs.writeFileSync(path.join(dir, 'config.json', 'inside.txt'), 'kept');
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({ Targets: [] }));
  const { port } = await startIn(t, dir);

  // The built-in defaults: the five probes on, everything else off.
  const defaults = JSON.parse((await api(port, '/getConfig')).body);
  assert.deepEqual(Object.entries(defaults).filter(([, on]) => on === true).map(([k]) => k),
    ['ProbeIE', 'ProbeChrome', 'ProbeFirefox', 'ProbeOldEdge', 'ProbeWhale']);
  assert.equal(defaults.ReleaseAfterMinutes, 10);

  const changed = { ...defaults, DetectWeb: true, ProbeIE: false };
  assert.equal((await api(port, '/saveConfig', { cfgjson: JSON.stringify(changed) })).status, 200);
  assert.deepEqual(JSON.parse((await api(port, '/getConfig')).body), changed);
  assert.ok(fs.statSync(path.join(dir, 'config.json')).isDirectory());
  assert.deepEqual(fs.readdirSync(path.join(dir, 'config.json')), ['inside.txt']);
  assert.deepEqual(fs.readdirSync(dir).filter((f) => f.includes('.tmp')), []);

  await api(port, '/newTarget', { target: JSON.stringify(entry('새 항목')) });
  assert.deepEqual(names(JSON.parse(fs.readFileSync(path.join(dir, 'zobrin.json'), 'utf8')).Targets), ['새 항목']);
});
