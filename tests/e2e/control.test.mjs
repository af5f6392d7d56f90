// ZOBRIN.exe under Wine: with RunAllStop on, start-up ends the programs of
// the catalogue; with it off, it leaves them alone.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, windowsPath, pageGet, eventually, eventuallyAsync, systemTool } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const running = [];
after(async () => {
  for (const r of running) await r.stop();
});

// The stand-in plug-in under this name, running until it is ended.
// Resolves once it runs: its first act is to log its arguments, to a file
// of its own here.
async function startPlugin(dir, name = 'zobrin-test-plugin.exe') {
  const target = path.join(dir, name);
  fs.copyFileSync(plugin, target);
  const log = `${target}.log`;
  const child = spawn('wine', [target, '-tray'], {
    stdio: 'ignore', env: { ...process.env, ZOBRIN_PLUGIN_LOG: windowsPath(log) },
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  running.push({ stop: async () => { if (child.exitCode === null) child.kill('SIGKILL'); await exited; } });
  await eventually(() => (fs.existsSync(log) && fs.readFileSync(log, 'utf8') === '["-tray"]\n' ? true : undefined),
    `${name} started`, 60000);
  return { child, exited };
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
// that nothing ends within it.
const settle = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts the program in dir and waits, up to 30 s, for the plug-in p to end.
async function startAndAwaitEnd(dir, p) {
  const z = start(dir);
  running.push(z);
  await z.port();
  const outcome = await Promise.race([p.exited.then(() => 'ended'), settle(30000).then(() => 'still running')]);
  return { z, outcome };
}

test('with RunAllStop on, start-up ends a running program of the catalogue', async () => {
  assert.ok(plugin, 'ZOBRIN_TEST_PLUGIN names the stand-in plug-in');
  const dir = prepare(true);
  const p = await startPlugin(dir);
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
  const p = await startPlugin(dir);
  const z = start(dir);
  running.push(z);
  try {
    await z.port();
    await settle(4000);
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
  const stand = await startPlugin(dir, guarded);
  const p = await startPlugin(dir);
  assert.equal(stand.child.exitCode, null, 'the stand-in runs before the start');

  const { z, outcome } = await startAndAwaitEnd(dir, p);
  try {
    assert.equal(outcome, 'ended', 'the stop ran');
    // The stop's event is recorded once all its commands have run: the
    // protected name among them as withheld, and no command of its own.
    const port = await z.port();
    const stop = await eventuallyAsync(async () => JSON.parse((await pageGet(port, '/getActivity')).body).Events
      .find((e) => e.Cause === '시작 시 전체 정지'), "start-up's stop in the activity", 30000);
    assert.deepEqual(stop.Commands, [
      { Command: `${systemTool('taskkill.exe')} /IM ${guarded} /F`, Outcome: 'skipped: protected', Failed: false },
      { Command: `${systemTool('cmd.exe')} /D /V:OFF /C ${systemTool('taskkill.exe')} /IM zobrin-test-plugin.exe /F`,
        Outcome: 'exit 0', Failed: false },
    ]);
    const inventory = JSON.parse((await pageGet(port, '/getProcess')).body);
    assert.ok(inventory.Process.some((x) => x.Name === guarded), `${guarded} is in the inventory after the stop`);
    assert.equal(stand.child.exitCode, null, `${guarded} runs on`);
  } finally {
    await z.stop();
  }
});
