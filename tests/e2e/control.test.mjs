// ZOBRIN.exe under Wine: with RunAllStop on, start-up ends the programs of
// the catalogue; with it off, it leaves them alone.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, windowsPath, pageGet, eventually, systemTool, sleep, startPlugin } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const running = [];
after(async () => {
  for (const r of running) await r.stop();
});

// The stand-in plug-in under this name, running until it is ended.
// Resolves once it runs: its first act is to log its arguments, to a file
// of its own here.
async function runPlugin(dir, name = 'zobrin-test-plugin.exe') {
  const p = await startPlugin(dir, name, { logged: true });
  running.push(p);
  return p;
}

function prepare(runAllStop, processes = ['zobrin-test-plugin.exe']) {
  const { dir } = freshFolder('제어 test');
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({ RunAllStop: runAllStop, UseWinNoti: true }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: [{ SiteName: '테스트 은행', Process: processes.map((Name) => ({ Name })), Service: [], NsService: [] }],
  }));
  return dir;
}

// The time limit of a wait for a program's end, and the window of a test
// that nothing ends within it, are sleeps.

// Starts the program in dir and waits, up to 30 s, for the plug-in p to end.
async function startAndAwaitEnd(dir, p) {
  const z = start(dir);
  running.push(z);
  await z.port();
  const outcome = await Promise.race([p.exited.then(() => 'ended'), sleep(30000).then(() => 'still running')]);
  return { z, outcome };
}

test('with RunAllStop on, start-up ends a running program of the catalogue', async () => {
  assert.ok(plugin, 'ZOBRIN_TEST_PLUGIN names the stand-in plug-in');
  const dir = prepare(true);
  const p = await runPlugin(dir);
  assert.equal(p.child.exitCode, null, 'the plug-in runs before the start');

  const { z, outcome } = await startAndAwaitEnd(dir, p);
  try {
    assert.equal(outcome, 'ended', z.output());
    assert.equal(z.child.exitCode, null, 'the program runs on after its stop');
  } finally {
    await z.stop();
  }
});

test('with RunAllStop off, it still runs four seconds after start-up', async () => {
  const dir = prepare(false);
  const p = await runPlugin(dir);
  const z = start(dir);
  running.push(z);
  try {
    await z.port();
    await sleep(4000);
    assert.equal(p.child.exitCode, null);
  } finally {
    await z.stop();
  }
});

test("start-up's stop leaves a running program of a protected name alone, whatever its letter case", async () => {
  // A stand-in under the name of the system's antivirus, which Wine lacks:
  // were it ended, only the stand-in would go. It comes first, so its
  // command would have run before the plug-in's.
  const guarded = 'MSMPENG.EXE';
  const dir = prepare(true, [guarded, 'zobrin-test-plugin.exe']);
  const stand = await runPlugin(dir, guarded);
  const p = await runPlugin(dir);
  assert.equal(stand.child.exitCode, null, 'the stand-in runs before the start');

  const { z, outcome } = await startAndAwaitEnd(dir, p);
  try {
    assert.equal(outcome, 'ended', 'the stop ran');
    // The stop's event is recorded once all its commands have run: the
    // protected name among them as withheld, and no command of its own.
    const port = await z.port();
    const stop = await eventually(async () => JSON.parse((await pageGet(port, '/getActivity')).body).Events
      .find((e) => e.Cause === '시작 시 전체 정지'), "start-up's stop in the activity", 30000);
    assert.deepEqual(stop.Commands, [
      { Command: `${systemTool('taskkill.exe')} /IM ${guarded} /F`, Outcome: 'skipped: protected', Failed: false, Kind: 'skipped',
        Reason: 'protected' },
      { Command: `${systemTool('cmd.exe')} /D /V:OFF /C ${systemTool('taskkill.exe')} /IM zobrin-test-plugin.exe /F`,
        Outcome: 'exit 0', Failed: false, Kind: 'exit', ExitCode: 0 },
    ]);
    const inventory = JSON.parse((await pageGet(port, '/getProcess')).body);
    assert.ok(inventory.Process.some((x) => x.Name === guarded), `${guarded} is in the inventory after the stop`);
    assert.equal(stand.child.exitCode, null, `${guarded} runs on`);
  } finally {
    await z.stop();
  }
});

// A stored command line starts its program with exactly the arguments that
// the line gives it, written the way the catalogue holds the default
// plug-ins (a path with blanks, unquoted) and the way Windows records a
// path with blanks (in quotes).
test('선택 시작 hands a stored command line to its program as Windows ran it', async () => {
  const probeDir = path.join(process.env.WINEPREFIX, 'drive_c', 'zb', 'arg probe');
  fs.mkdirSync(probeDir, { recursive: true });
  fs.copyFileSync(plugin, path.join(probeDir, 'argvlog.exe'));
  const program = 'C:\\zb\\arg probe\\argvlog.exe';
  const lines = {
    '인자 은행': `${program} /s -k ebiz`,
    '따옴표 은행': `"${program}" -tray "a b"`,
  };
  const { dir } = freshFolder('인자 test');
  const log = path.join(dir, 'arguments.log');
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({ RunAllStop: false, UseWinNoti: false }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: Object.entries(lines).map(([SiteName, CommandLine]) => ({
      SiteName, Process: [{ Name: 'argvlog.exe', CommandLine }], Service: [], NsService: [],
    })),
  }));
  const z = start(dir, { env: { ZOBRIN_PLUGIN_LOG: windowsPath(log) } });
  running.push(z);
  const port = await z.console();
  const api = (route, params) => pageGet(port, `${route}?${new URLSearchParams(params)}`);
  const isRunning = async () => JSON.parse((await api('/getProcess', {})).body).Process
    .some((p) => p.Name === 'argvlog.exe');
  try {
    const expected = [
      { args: ['/s', '-k', 'ebiz'], command: `"${program}" /s -k ebiz` },
      { args: ['-tray', 'a b'], command: `"${program}" -tray "a b"` },
    ];
    for (const [i, [site, line]] of Object.entries(lines).entries()) {
      assert.equal((await api('/selectStart', { siteNames: JSON.stringify([site]) })).status, 200);
      const logged = await eventually(() => {
        const got = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').filter(Boolean) : [];
        return got.length > i ? got : undefined;
      }, `the program of ${line}`, 60000);
      assert.deepEqual(JSON.parse(logged[i]), expected[i].args, line);
      await eventually(async () => {
        const events = JSON.parse((await api('/getActivity', {})).body).Events;
        assert.deepEqual(events.find((e) => e.Cause === '선택 시작' && e.Sites.includes(site))?.Commands,
          [{ Command: expected[i].command, Outcome: 'started', Failed: false, Kind: 'started' }]);
        return true;
      }, `the start of ${line} in the activity`, 30000);
      // Ended before the next start, which would otherwise find it running.
      assert.equal((await api('/selectStop', { siteNames: JSON.stringify([site]) })).status, 200);
      await eventually(async () => ((await isRunning()) ? undefined : true), 'argvlog.exe ended', 30000);
    }
  } finally {
    await z.stop();
    fs.rmSync(path.join(process.env.WINEPREFIX, 'drive_c', 'zb'), { recursive: true, force: true });
  }
});

// Every command of a start fails: the program's own record of the notice
// (the reply that carries its title and text) says so and names the site,
// and a program whose file is gone is left out as not installed.
test('a start whose every command fails says so, and skips what is not installed', async () => {
  const { dir } = freshFolder('실패 test');
  // Files named as programs that no loader takes.
  for (const name of ['broken-a.exe', 'broken-b.exe']) fs.writeFileSync(path.join(dir, name), 'not a program\n');
  const line = (name) => `${windowsPath(path.join(dir, name))} -tray`;
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({ RunAllStop: false, UseWinNoti: true }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: [{
      SiteName: '우리은행',
      Process: ['broken-a.exe', 'broken-b.exe', 'gone-plugin.exe'].map((Name) => ({ Name, CommandLine: line(Name) })),
      Service: [{ Name: 'ZobrinNoSuchService' }],
      NsService: [],
    }],
  }));
  const z = start(dir);
  running.push(z);
  const port = await z.console();
  try {
    const reply = await pageGet(port, `/selectStart?${new URLSearchParams({ siteNames: '["우리은행"]' })}`);
    assert.equal(reply.status, 200);
    assert.deepEqual(JSON.parse(reply.body), {
      Action: 'start', Sites: ['우리은행'], Done: 0, Failed: 2, NotInstalled: 2,
      Title: '플러그인 실행',
      Message: '우리은행\n0 개의 프로그램과 0 개의 서비스를 실행하였습니다.\n실패 2개 · 설치되지 않음 2개 — 자세한 것은 최근 활동',
    });
    const event = JSON.parse((await pageGet(port, '/getActivity')).body).Events.find((e) => e.Cause === '선택 시작');
    assert.deepEqual(event.Commands.map((c) => [c.Kind, c.Failed, c.Outcome.startsWith('skipped') ? c.Outcome : '']), [
      ['skipped', false, 'skipped: not installed'],
      ['error', true, ''],
      ['error', true, ''],
      ['skipped', false, 'skipped: not installed'],
    ]);
    assert.equal(event.Commands[0].Command, `${systemTool('net.exe')} start ZobrinNoSuchService`);
    const log = await eventually(() => {
      const text = fs.existsSync(path.join(dir, 'zobrin.log')) ? fs.readFileSync(path.join(dir, 'zobrin.log'), 'utf8') : '';
      return text.includes('선택 시작') ? text : undefined;
    }, 'the activity line in zobrin.log');
    assert.match(log, /선택 시작: "우리은행" \(명령 4개, 실패 2개\)/);
    // The stop has nothing to stop: nothing runs, so no command, the words say so.
    const stop = JSON.parse((await pageGet(port, `/selectStop?${new URLSearchParams({ siteNames: '["우리은행"]' })}`)).body);
    assert.deepEqual([stop.Done, stop.Failed, stop.NotInstalled, stop.Message], [0, 0, 0, '우리은행\n정지할 플러그인이 없습니다.']);
    // Refused: an empty body, as before.
    assert.equal((await pageGet(port, '/allStopAndStart?cmd=STOP')).body, '');
  } finally {
    await z.stop();
  }
});
