// Only the program's own event library runs inside ZOBRIN.exe. A library of
// other bytes in its place that start-up cannot replace (here: marked
// read-only) is never loaded; the program says so and watches the browsers
// by their windows alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, pageGet, windowsPath, wine, eventually } from './zobrin.mjs';
import { openStandInBrowser } from './browser.mjs';

const marker = process.env.ZOBRIN_MARKER_LIBRARY;
const plugin = process.env.ZOBRIN_TEST_PLUGIN;

const api = async (port, route) => {
  const r = await pageGet(port, route);
  assert.equal(r.status, 200, `${route}: ${r.body}`);
  return JSON.parse(r.body);
};

test('a read-only library of other bytes is not loaded; the activity and /getWatch say so, the window scan runs', async (t) => {
  assert.ok(marker, 'ZOBRIN_MARKER_LIBRARY names the library that marks its loading');
  const { base, dir } = freshFolder('다른 라이브러리');
  const library = path.join(dir, 'ProcessEvent64.dll');
  const loadedMark = `${library}.loaded`;
  fs.copyFileSync(marker, library);
  fs.chmodSync(library, 0o444);
  const pluginCopy = path.join(dir, 'zobrin-test-plugin.exe');
  fs.copyFileSync(plugin, pluginCopy);
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    DetectWeb: true, BootOpenWeb: false, RunAllStop: false, UseWinNoti: false, ProbeOldEdge: true,
  }));
  fs.writeFileSync(path.join(dir, 'zobrin.json'), JSON.stringify({
    Targets: [{
      SiteName: '홈택스',
      Process: [{ Name: 'zobrin-test-plugin.exe', CommandLine: `${windowsPath(pluginCopy)} -tray` }],
      Service: [],
      NsService: [],
    }],
  }));

  const zobrin = start(dir);
  let edge;
  t.after(async () => {
    await edge?.kill();
    await zobrin.stop();
    try {
      wine('taskkill', '/IM', 'zobrin-test-plugin.exe', '/F');
    } catch {}
    fs.rmSync(base, { recursive: true, force: true });
  });
  const port = await zobrin.console();

  assert.deepEqual(fs.readFileSync(library), fs.readFileSync(marker), 'left as it is');
  assert.equal(fs.existsSync(loadedMark), false, 'its code never ran');
  const watch = await api(port, '/getWatch');
  assert.deepEqual(watch.EventLibrary,
    { Loaded: false, Subscribed: false, Reports: 0, NotLoaded: '이 프로그램이 가진 파일과 내용이 다릅니다' });
  const events = (await api(port, '/getActivity')).Events;
  const text = (cause) => events.filter((e) => e.Cause === cause).map((e) => e.Text);
  assert.equal(text('파일 갱신 실패').length, 1);
  assert.match(text('파일 갱신 실패')[0], /^파일 갱신 실패: ProcessEvent64\.dll을\(를\) 이 버전의 파일로 바꾸지 못했습니다\(/);
  assert.deepEqual(text('이벤트 라이브러리 불러오지 않음'), [
    '이벤트 라이브러리 불러오지 않음: ProcessEvent64.dll을(를) 불러오지 않았습니다'
      + '(이 프로그램이 가진 파일과 내용이 다릅니다). 브라우저는 창 목록으로만 감시합니다.',
  ]);
  assert.deepEqual(text('이벤트 라이브러리 실패'), []);

  // The browser is found by its window, and its site's plug-in starts.
  edge = await openStandInBrowser(dir, 'msedge.exe', { title: '국세청 홈택스 - Microsoft Edge' });
  await eventually(async () => {
    const seen = (await api(port, '/getWatch')).Browsers.find((b) => b.ProcessID === edge.pid);
    assert.ok(seen, 'the stand-in in the list');
    assert.deepEqual([seen.Executable, seen.Source, seen.Sites.map((s) => s.Site)], ['msedge.exe', 'windows', ['홈택스']]);
    return true;
  }, 'the stand-in browser found by the window scan', 30000);
  await eventually(async () => {
    assert.ok((await api(port, '/getProcess')).Process.some((p) => p.Name === 'zobrin-test-plugin.exe'));
    return true;
  }, "the site's plug-in started", 30000);
  assert.equal(fs.existsSync(loadedMark), false, 'still never loaded');
  assert.equal(zobrin.child.exitCode, null, 'the program runs on');
});
