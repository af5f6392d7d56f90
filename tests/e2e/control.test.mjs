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
      { Command: `${systemTool('taskkill.exe')} /IM ${guarded} /F`, Outcome: 'skipped: protected', Failed: false, Kind: 'skipped' },
      { Command: `${systemTool('cmd.exe')} /D /V:OFF /C ${systemTool('taskkill.exe')} /IM zobrin-test-plugin.exe /F`,
        Outcome: 'exit 0', Failed: false, Kind: 'exit' },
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
