// ZOBRIN.exe under Wine: with RunAllStop on, start-up ends the programs of
// the catalogue; with it off, it leaves them alone.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder } from './zobrin.mjs';

const plugin = process.env.ZOBRIN_TEST_PLUGIN;
const running = [];
after(async () => {
  for (const r of running) await r.stop();
});

// The stand-in plug-in under this name, running until it is ended.
function startPlugin(dir, name = 'zobrin-test-plugin.exe') {
  const target = path.join(dir, name);
  fs.copyFileSync(plugin, target);
  const child = spawn('wine', [target, '-tray'], { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  running.push({ stop: async () => { if (child.exitCode === null) child.kill('SIGKILL'); await exited; } });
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
  const p = startPlugin(dir);
  await settle(1500);
  assert.equal(p.child.exitCode, null, 'the plug-in runs before the start');

  const { z, outcome } = await startAndAwaitEnd(dir, p);
  try {
    assert.equal(outcome, 'ended', z.output());
    assert.equal(z.child.exitCode, null, 'the program runs on after its stop');
  } finally {
    await z.stop();
  }
});

test('with RunAllStop off, start-up leaves it running', async () => {
  const dir = prepare(false);
  const p = startPlugin(dir);
  await settle(1500);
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
  const stand = startPlugin(dir, guarded);
  const p = startPlugin(dir);
  await settle(1500);
  assert.equal(stand.child.exitCode, null, 'the stand-in runs before the start');

  const { z, outcome } = await startAndAwaitEnd(dir, p);
  try {
    assert.equal(outcome, 'ended', 'the stop ran');
    await settle(2000);
    assert.equal(stand.child.exitCode, null, `${guarded} runs on`);
  } finally {
    await z.stop();
  }
});
