// ZOBRIN.exe under Wine: its first start, a second instance, its files and
// its folder.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { start, freshFolder, wine, wineTempDir, snapshot, sourceDir, defaultCatalogue, pageGet, eventually,
  spawnWine } from './zobrin.mjs';

// The activity log's first line, written beside the program once it runs.
const activityLogIn = (dir) => eventually(
  () => (fs.existsSync(path.join(dir, 'zobrin.log')) ? true : undefined), 'the activity log');

const running = [];
after(async () => {
  for (const r of running) await r.stop();
});

function launch(dir, options) {
  const r = start(dir, options);
  running.push(r);
  return r;
}

const assetConfig = () => fs.readFileSync(path.join(sourceDir, 'assets', 'config.json'));

function countRecords(catalogue) {
  const n = { entries: catalogue.Targets.length, process: 0, service: 0, nsService: 0, empty: 0 };
  for (const t of catalogue.Targets) {
    n.process += t.Process.length;
    n.service += t.Service.length;
    n.nsService += t.NsService.length;
    n.empty += [t.Process, t.Service, t.NsService].filter((l) => l.length === 0).length;
  }
  return n;
}

test('a first start writes the defaults and the icon; a second start leaves at once', async () => {
  const { dir } = freshFolder();
  const icon = path.join(wineTempDir(), 'zobrin.png');
  fs.writeFileSync(icon, 'an old icon');

  const first = launch(dir);
  const port = await first.port();
  assert.ok(port > 0 && port < 65536);

  assert.deepEqual(fs.readFileSync(path.join(dir, 'config.json')), assetConfig());
  assert.equal(fs.statSync(path.join(dir, 'config.json')).size, 130);
  const catalogueBytes = fs.readFileSync(path.join(dir, 'zobrin.json'));
  assert.deepEqual(catalogueBytes, fs.readFileSync(defaultCatalogue));
  assert.deepEqual(countRecords(JSON.parse(catalogueBytes)), {
    entries: 43, process: 193, service: 97, nsService: 40, empty: 13,
  });
  assert.equal(fs.readFileSync(path.join(dir, 'ProcessEvent64.dll')).subarray(0, 2).toString(), 'MZ');
  // The guide that the exit routine opens, the page the console serves at /guide.
  const guide = await pageGet(await first.console(), '/guide');
  assert.equal(guide.status, 200);
  assert.equal(fs.readFileSync(path.join(dir, '사용법.html'), 'utf8'), guide.body);
  assert.deepEqual(fs.readFileSync(icon), fs.readFileSync(path.join(sourceDir, 'assets', 'zobrin.png')),
    'the icon in the temporary folder is written anew');

  // An old Run-key registration is removed by every start, also a second one.
  wine('reg', 'add', 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run', '/v', 'ZOBRIN', '/d', 'C:\\old\\ZOBRIN.exe', '/f');
  const before = snapshot(dir);
  const second = launch(dir);
  const t0 = Date.now();
  const { code } = await second.exited;
  assert.equal(code, 0);
  assert.ok(Date.now() - t0 < 20000, 'the second instance leaves at once');
  assert.doesNotMatch(second.output(), /console port/);
  assert.deepEqual(snapshot(dir), before, 'nothing next to the executable is rewritten');
  assert.throws(() => wine('reg', 'query', 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run', '/v', 'ZOBRIN'));

  assert.equal(first.child.exitCode, null, 'the first instance runs on');
  await first.stop();
});

test("the user's files are never replaced; a library and guide of another version are", async () => {
  const { dir } = freshFolder();
  const builtLibrary = fs.readFileSync(path.join(path.dirname(process.env.ZOBRIN_EXE), 'ProcessEventDLL', 'ProcessEvent64.dll'));
  fs.writeFileSync(path.join(dir, 'config.json'), '');
  fs.writeFileSync(path.join(dir, 'zobrin.json'), '{"Targets":[');
  fs.writeFileSync(path.join(dir, 'ProcessEvent64.dll'), builtLibrary.subarray(0, 4096));
  fs.writeFileSync(path.join(dir, '사용법.html'), 'an older guide');
  const users = () => Object.fromEntries(['config.json', 'zobrin.json'].map((n) => [n, snapshot(dir)[n]]));
  const before = users();
  const r = launch(dir);
  const port = await r.console();
  assert.deepEqual(users(), before, 'neither written nor touched');
  assert.deepEqual(fs.readFileSync(path.join(dir, 'ProcessEvent64.dll')), builtLibrary);
  assert.equal(fs.readFileSync(path.join(dir, '사용법.html'), 'utf8'), (await pageGet(port, '/guide')).body);
  const log = path.join(dir, 'zobrin.log');
  await eventually(() => (fs.existsSync(log) && /파일 갱신: 사용법\.html을/.test(fs.readFileSync(log, 'utf8')) ? true : undefined),
    'the renewal in zobrin.log');
  assert.match(fs.readFileSync(log, 'utf8'), /파일 갱신: ProcessEvent64\.dll을\(를\) 이 버전의 파일로 바꿨습니다\./);
  assert.doesNotMatch(fs.readFileSync(log, 'utf8'), /이벤트 라이브러리 실패/, 'the renewed library loads');
  await r.stop();

  // A damaged library marked read-only is kept and not loaded: the program
  // runs on without it.
  const other = freshFolder().dir;
  fs.writeFileSync(path.join(other, 'ProcessEvent64.dll'), 'damaged');
  fs.chmodSync(path.join(other, 'ProcessEvent64.dll'), 0o444);
  const damaged = launch(other);
  await damaged.console();
  const otherLog = path.join(other, 'zobrin.log');
  await eventually(() => (fs.existsSync(otherLog) && /이벤트 라이브러리 불러오지 않음: /.test(fs.readFileSync(otherLog, 'utf8')) ? true : undefined),
    'the library left unloaded in zobrin.log');
  assert.match(fs.readFileSync(otherLog, 'utf8'), /파일 갱신 실패: ProcessEvent64\.dll을\(를\) 이 버전의 파일로 바꾸지 못했습니다\(/);
  assert.doesNotMatch(fs.readFileSync(otherLog, 'utf8'), /이벤트 라이브러리 실패/);
  assert.equal(fs.readFileSync(path.join(other, 'ProcessEvent64.dll'), 'utf8'), 'damaged');
  assert.equal(fs.statSync(path.join(other, 'config.json')).size, 130);
  await damaged.stop();
});

test('started from another working directory it uses its own folder', async () => {
  const { dir } = freshFolder();
  const elsewhere = freshFolder().dir;
  const r = launch(dir, { cwd: elsewhere });
  await r.port();
  await activityLogIn(dir);
  assert.deepEqual(fs.readdirSync(elsewhere), []);
  assert.deepEqual(fs.readdirSync(dir).sort(),
    ['ProcessEvent64.dll', 'ZOBRIN.exe', 'config.json', 'zobrin.json', 'zobrin.log', 'zobrin.port', '사용법.html']);
  await r.stop();
});

test('a folder path with Hangul and blanks works', async () => {
  const { dir } = freshFolder('하로비 테스트 폴더/바람 솔');
  const r = launch(dir, { cwd: path.dirname(dir), args: ['--dev-web'] });
  await r.port();
  await activityLogIn(dir);
  assert.deepEqual(fs.readdirSync(dir).sort(),
    ['ProcessEvent64.dll', 'ZOBRIN.exe', 'config.json', 'zobrin.json', 'zobrin.log', 'zobrin.port', '사용법.html']);
  assert.equal(fs.statSync(path.join(dir, 'zobrin.json')).size, fs.statSync(defaultCatalogue).size);
  await r.stop();
});

// A program without administrator rights that makes the instance's mutex
// first (owned by Everyone) does not keep the program from running; the
// start says so, and a second start still finds the one that runs.
test('a mutex squatted by another program does not silence the program; a second start still leaves', async () => {
  const holder = process.env.ZOBRIN_FILE_HOLDER;
  assert.ok(holder, 'ZOBRIN_FILE_HOLDER names the helper that holds a mutex');
  const squatter = spawnWine([holder, '--squat', 'mtx_running_zobrin'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const gone = new Promise((r) => squatter.on('exit', r));
  try {
    let out = '';
    squatter.stdout.on('data', (c) => { out += c; });
    await eventually(() => (out.includes('}') ? true : undefined), 'the squatter');
    assert.equal(JSON.parse(out).held, true);

    const { dir } = freshFolder();
    const first = launch(dir);
    await first.console();
    const log = path.join(dir, 'zobrin.log');
    await eventually(() => (fs.existsSync(log) && /다른 프로그램의 실행 표시: /.test(fs.readFileSync(log, 'utf8')) ? true : undefined),
      'the squatter named in zobrin.log');
    assert.match(fs.readFileSync(log, 'utf8'),
      /다른 프로그램의 실행 표시: 관리자 권한이 없는 다른 프로그램이 mtx_running_zobrin을\(를\) 먼저 만들어 두었습니다\. 실행 중인 하로비가 아니므로 무시하고 실행합니다\.\n/);

    const second = launch(freshFolder().dir);
    const { code } = await second.exited;
    assert.equal(code, 0);
    assert.doesNotMatch(second.output(), /console port/, 'the second start left before its console');

    // With the squatter gone the first name is free, and the guard still
    // keeps a further start out.
    squatter.kill('SIGKILL');
    await gone;
    try {
      wine('taskkill', '/F', '/IM', path.basename(holder));
    } catch {}
    const third = launch(freshFolder().dir);
    assert.equal((await third.exited).code, 0);
    assert.doesNotMatch(third.output(), /console port/, 'the third start left before its console');
    assert.equal(first.child.exitCode, null, 'the first runs on');
    await first.stop();
  } finally {
    squatter.kill('SIGKILL');
    await gone;
    try {
      wine('taskkill', '/F', '/IM', path.basename(holder));
    } catch {}
  }
});

// The key file is made anew: a link planted at its name is removed, never
// written through, and the new file is its owner's alone.
test('the console key file replaces a link planted at its name and is readable by its owner alone', async () => {
  const { base, dir } = freshFolder('program');
  const target = path.join(base, "user's file.txt");
  fs.writeFileSync(target, 'the user\'s own');
  const keyFile = path.join(base, 'console.key');
  fs.symlinkSync(target, keyFile);
  const r = launch(dir, { keyFile });
  await r.console();
  assert.match(r.key(), /^[0-9a-f]{64}$/);
  assert.equal(fs.lstatSync(keyFile).isSymbolicLink(), false, 'the link itself went');
  assert.equal(fs.readFileSync(target, 'utf8'), 'the user\'s own', 'nothing written through it');
  // Wine turns the file's rules into its mode, and gives every rule for a
  // SID of its token (the user's, Administrators') to the owner and the
  // Unix group alike: 0750, nothing for others.
  assert.equal(fs.statSync(keyFile).mode & 0o007, 0, `mode ${(fs.statSync(keyFile).mode & 0o777).toString(8)}`);
  await r.stop();
});
