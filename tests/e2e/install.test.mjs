// The setup program and its uninstaller under Wine: a silent install into
// Program Files, the installed program running from there, an install over a
// running program, and a silent uninstall that leaves only the user's files.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { start, exe, eventually, pageGet, wine, windowsPath, sleep, spawnWine } from './zobrin.mjs';

const setup = process.env.ZOBRIN_SETUP_EXE;
if (!setup) throw new Error('ZOBRIN_SETUP_EXE must name the setup program');

const driveC = path.join(process.env.WINEPREFIX, 'drive_c');
const installDir = path.join(driveC, 'Program Files', '하로비');
const installedWindows = 'C:\\Program Files\\하로비';
const installedExe = `${installedWindows}\\ZOBRIN.exe`;
const shortcut = path.join(driveC, 'ProgramData', 'Microsoft', 'Windows', 'Start Menu', 'Programs', '하로비.lnk');
const uninstallKey = 'HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\하로비';
const identityKey = 'HKEY_LOCAL_MACHINE\\Software\\Classes\\AppUserModelId\\하로비';
const userIdentityKey = 'HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\하로비';
const runKey = 'HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
// Where a 32-bit installer's value lands, and the user's own Run key.
const runKey32 = 'HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run';
const userRunKey = 'HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
// The logon task as Wine's task scheduler keeps it.
const taskFile = path.join(driveC, 'windows', 'system32', 'tasks', 'BARAMSOL_ZOBRIN');
// Its text: UTF-16 after a byte-order mark, else UTF-8.
function taskText() {
  const bytes = fs.readFileSync(taskFile);
  return bytes[0] === 0xff && bytes[1] === 0xfe ? bytes.subarray(2).toString('utf16le') : bytes.toString('utf8');
}
// No page, no stop and no toast at start: what the tests look at stays still.
const quiet = '{"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"UseWinNoti":false}';

const running = [];
after(async () => {
  for (const r of running) await r.stop();
  uninstallQuietly();
  fs.rmSync(installDir, { recursive: true, force: true });
});

const install = () => execFileSync('wine', [setup, '/S'], { stdio: 'ignore', timeout: 120000 });

// An NSIS uninstaller returns at once unless it is told the folder with _?=,
// which must stand last and unquoted; run that way it cannot delete itself,
// so a copy runs. cmd passes the command line on as it stands.
function uninstall() {
  const copy = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-e2e-uninstall-')), 'uninstall.exe');
  fs.copyFileSync(path.join(installDir, 'uninstall.exe'), copy);
  execFileSync('wine', ['cmd', '/c', `${windowsPath(copy)} /S _?=${installedWindows}`],
    { stdio: 'ignore', timeout: 120000 });
}
function uninstallQuietly() {
  try {
    if (fs.existsSync(path.join(installDir, 'uninstall.exe'))) uninstall();
  } catch {
    // what is left goes with the folder
  }
}

// A key's values as reg exports them (UTF-16, so Hangul comes through whole),
// or null when there is no such key.
function registryValues(key) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-e2e-reg-')), 'key.reg');
  try {
    wine('reg', 'export', key, windowsPath(file), '/y');
  } catch {
    return null;
  }
  if (!fs.existsSync(file)) return null;
  const values = {};
  for (const line of fs.readFileSync(file, 'utf16le').split(/\r?\n/)) {
    const m = /^"([^"]+)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))$/.exec(line);
    if (m) values[m[1]] = m[3] !== undefined ? parseInt(m[3], 16) : m[2].replace(/\\(.)/g, '$1');
  }
  return values;
}

// A logon task that runs the program, registered through Wine's schtasks
// from a definition of the older form.
function registerTaskFor(program, settings = '<ExecutionTimeLimit>PT72H</ExecutionTimeLimit>') {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-e2e-task-')), 'task.xml');
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(`<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>
  <Principals><Principal id="Author"><UserId>administrators</UserId><RunLevel>HighestAvailable</RunLevel></Principal></Principals>
  <Settings><DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries><StopIfGoingOnBatteries>true</StopIfGoingOnBatteries>${settings}</Settings>
  <Actions Context="Author"><Exec><Command>"${program}"</Command></Exec></Actions>
</Task>
`, 'utf16le')]));
  wine('schtasks', '/Create', '/TN', 'BARAMSOL_ZOBRIN', '/XML', windowsPath(file), '/F');
}

function startInstalled() {
  const zobrin = start(installDir, { program: installedExe, cwd: os.tmpdir() });
  running.push(zobrin);
  return zobrin;
}

async function ended(zobrin, what) {
  return Promise.race([zobrin.exited,
    sleep(20000).then(() => { throw new Error(`${what}: the program still runs`); })]);
}

test('a silent install puts the program in Program Files with its shortcut and entry; the silent uninstall ends it and takes all but the user\'s files', async () => {
  uninstallQuietly();
  fs.rmSync(installDir, { recursive: true, force: true });

  install();
  assert.deepEqual(fs.readdirSync(installDir).sort(), ['ZOBRIN.exe', 'uninstall.exe', 'zobrin.png']);
  assert.ok(fs.readFileSync(path.join(installDir, 'ZOBRIN.exe')).equals(fs.readFileSync(exe)), 'the built program');
  assert.ok(fs.existsSync(shortcut), 'the Start-menu shortcut, for all users');
  assert.ok(fs.readFileSync(shortcut).includes(Buffer.from('ZOBRIN.exe', 'utf16le')), 'it starts the program');
  const { EstimatedSize: size, ...entry } = registryValues(uninstallKey);
  assert.deepEqual(entry, {
    DisplayName: '하로비',
    DisplayVersion: '1.01',
    Publisher: '바람솔',
    DisplayIcon: `"${installedExe}",0`,
    InstallLocation: installedWindows,
    UninstallString: `"${installedWindows}\\uninstall.exe"`,
    QuietUninstallString: `"${installedWindows}\\uninstall.exe" /S`,
    NoModify: 1,
    NoRepair: 1,
  });
  // In KB, the installed files.
  assert.ok(size >= Math.floor(fs.statSync(exe).size / 1024), `EstimatedSize ${size}`);
  assert.deepEqual(registryValues(identityKey), { DisplayName: '하로비', IconUri: `${installedWindows}\\zobrin.png` });

  // It runs from there and writes its files beside itself. Wine keeps no
  // rules for a Unix folder and shows every file as its user's, with full
  // control: Program Files too reads as a folder that programs without
  // administrator rights can change. So BootRun on in its settings counts
  // as off, and the logon task that runs the program there goes at start.
  const bootRun = `${quiet.slice(0, -1)},"BootRun":true}`;
  fs.writeFileSync(path.join(installDir, 'config.json'), bootRun);
  registerTaskFor(installedExe);
  assert.ok(fs.existsSync(taskFile), 'a logon task for the installed program');
  const zobrin = startInstalled();
  const port = await zobrin.console();
  await eventually(() => (fs.existsSync(taskFile) ? undefined : true), 'the logon task removed');
  assert.equal(JSON.parse((await pageGet(port, '/getConfig')).body).BootRun, false);
  assert.deepEqual(JSON.parse((await pageGet(port, '/getRights')).body), { FolderOpen: true, StartUpAdminsOnly: false });
  const said = JSON.parse((await pageGet(port, '/getActivity')).body).Events
    .filter((e) => e.Cause === '보호되지 않은 폴더').map((e) => e.Text);
  assert.ok(said.some((t) => t.includes('(., ZOBRIN.exe, config.json, zobrin.json, ProcessEvent64.dll)')), said.join('\n'));
  assert.ok(said.some((t) => t.includes('윈도 시작 작업을 지웠습니다')), said.join('\n'));
  assert.equal((await pageGet(port, '/getVersion')).body, '1.01');
  for (const name of ['ProcessEvent64.dll', 'zobrin.json', '사용법.html']) {
    assert.ok(fs.existsSync(path.join(installDir, name)), name);
  }
  const catalogue = fs.readFileSync(path.join(installDir, 'zobrin.json'));
  // What an uninstall must also take: the identity the program registers for
  // its user, an old version's Run value, and what interrupted writes left.
  wine('reg', 'add', userIdentityKey, '/v', 'DisplayName', '/d', 'x', '/f');
  for (const key of [runKey, runKey32, userRunKey]) wine('reg', 'add', key, '/v', 'ZOBRIN', '/d', installedExe, '/f');
  for (const name of ['zobrin.json.tmp12-0', 'config.json.tmp12-1', 'zobrin.log', 'zobrin.log.1']) {
    fs.writeFileSync(path.join(installDir, name), 'left over');
  }
  fs.writeFileSync(path.join(installDir, 'zobrin.json.invalid'), 'kept aside');

  uninstall();
  const { code } = await ended(zobrin, 'the uninstall');
  assert.equal(code, 0, 'closed through its window, not killed');
  // A silent uninstall keeps the catalogue and the settings, and what was
  // kept aside of the catalogue with them.
  assert.deepEqual(fs.readdirSync(installDir).sort(), ['config.json', 'zobrin.json', 'zobrin.json.invalid']);
  assert.equal(fs.readFileSync(path.join(installDir, 'config.json'), 'utf8'), bootRun);
  assert.ok(fs.readFileSync(path.join(installDir, 'zobrin.json')).equals(catalogue));
  assert.equal(fs.existsSync(shortcut), false, 'no shortcut');
  assert.equal(registryValues(uninstallKey), null, 'no uninstall entry');
  assert.equal(registryValues(identityKey), null, 'no identity for the machine');
  assert.equal(registryValues(userIdentityKey), null, 'no identity for the user');
  for (const key of [runKey, runKey32, userRunKey]) assert.equal(registryValues(key)?.ZOBRIN, undefined, `no Run value in ${key}`);
  assert.equal(fs.existsSync(taskFile), false, 'no logon task');
});

test('an install over a running program ends it through its window and replaces what the old one wrote', async () => {
  uninstallQuietly();
  fs.rmSync(installDir, { recursive: true, force: true });
  install();
  fs.writeFileSync(path.join(installDir, 'config.json'), quiet);
  const old = startInstalled();
  await old.console();
  // An older version's guide, which the installer removes as it installs.
  fs.writeFileSync(path.join(installDir, '사용법.html'), 'old guide');

  install();
  const { code } = await ended(old, 'the install');
  assert.equal(code, 0, 'closed through its window, not killed');
  assert.ok(fs.readFileSync(path.join(installDir, 'ZOBRIN.exe')).equals(fs.readFileSync(exe)));
  // A silent install starts nothing, so the new program has not written its
  // files yet: the old library and guide are gone, the user's files stay.
  assert.deepEqual(fs.readdirSync(installDir).sort(),
    ['ZOBRIN.exe', 'config.json', 'uninstall.exe', 'zobrin.json', 'zobrin.log', 'zobrin.png', 'zobrin.port']);
  assert.ok(registryValues(uninstallKey), 'the entry is still there');

  const renewed = startInstalled();
  const port = await renewed.console();
  assert.equal((await pageGet(port, '/getVersion')).status, 200);
  await eventually(() => (fs.existsSync(path.join(installDir, '사용법.html')) ? true : undefined), 'the new guide');
  const guide = fs.readFileSync(path.join(installDir, '사용법.html'), 'utf8');
  assert.match(guide, /<h1>하로비 사용법<\/h1>/);

  // A logon task as an older version made it (schtasks /SC ONLOGON /RL
  // HIGHEST: the group by its English name, the scheduler's limits) goes too.
  const oldTask = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-e2e-task-')), 'old.xml');
  fs.writeFileSync(oldTask, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(`<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>
  <Principals><Principal id="Author"><UserId>administrators</UserId><RunLevel>HighestAvailable</RunLevel></Principal></Principals>
  <Settings><DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries><StopIfGoingOnBatteries>true</StopIfGoingOnBatteries><ExecutionTimeLimit>PT72H</ExecutionTimeLimit></Settings>
  <Actions Context="Author"><Exec><Command>"${installedExe}"</Command></Exec></Actions>
</Task>
`, 'utf16le')]));
  wine('schtasks', '/Create', '/TN', 'BARAMSOL_ZOBRIN', '/XML', windowsPath(oldTask), '/F');
  assert.match(taskText(), /<ExecutionTimeLimit>PT72H<\/ExecutionTimeLimit>/);

  uninstall();
  assert.equal((await ended(renewed, 'the uninstall')).code, 0);
  assert.equal(fs.existsSync(taskFile), false, 'no logon task of the old form');
});

test('an install into a folder outside Program Files is refused and installs nothing', async () => {
  uninstallQuietly();
  fs.rmSync(installDir, { recursive: true, force: true });
  fs.rmSync(path.join(driveC, 'zobrin-elsewhere'), { recursive: true, force: true });
  // /D= stands last and unquoted, so cmd passes the line on as it stands;
  // a look-alike of Program Files' name, Program Files itself and a way out
  // of it too.
  for (const target of ['C:\\zobrin-elsewhere', 'C:\\Program Files-zobrin', 'C:\\Program Files',
    'C:\\Program Files\\..\\zobrin-elsewhere']) {
    const { status } = spawnSync('wine', ['cmd', '/c', `${windowsPath(setup)} /S /D=${target}`],
      { stdio: 'ignore', timeout: 60000 });
    assert.equal(status, 2, `the exit status of the refused ${target}`);
    assert.equal(fs.existsSync(path.join(installDir, 'ZOBRIN.exe')), false, 'nor in the default folder');
    const host = path.resolve(driveC, ...target.slice(3).split('\\'));
    assert.equal(fs.existsSync(path.join(host, 'ZOBRIN.exe')), false, `no program in ${target}`);
    if (host !== path.join(driveC, 'Program Files')) assert.equal(fs.existsSync(host), false, `no folder ${target}`);
    assert.equal(registryValues(uninstallKey), null, 'no uninstall entry');
  }
});

// The program's mutex held by the file holder in a mode (--mutex as the
// program makes it, --squat as another program would), once it says it
// holds it; `gone` resolves when the holder has ended.
async function holdMutex(holder, mode, what) {
  const held = spawnWine([holder, mode, 'mtx_running_zobrin'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const gone = new Promise((r) => held.on('exit', r));
  let out = '';
  held.stdout.on('data', (c) => { out += c; });
  try {
    await eventually(() => (out.includes('}') ? true : undefined), what);
    assert.equal(JSON.parse(out).held, true);
  } catch (e) {
    held.kill('SIGKILL');
    await gone;
    throw e;
  }
  return { held, gone };
}

test('an install that cannot end the running program installs nothing and fails', async () => {
  const holder = process.env.ZOBRIN_FILE_HOLDER;
  assert.ok(holder, 'ZOBRIN_FILE_HOLDER names the helper that holds a mutex');
  uninstallQuietly();
  fs.rmSync(installDir, { recursive: true, force: true });
  // The program's single-instance mutex, held by a process that neither a
  // close request nor taskkill /IM ZOBRIN.exe ends.
  const { held, gone } = await holdMutex(holder, '--mutex', 'the holder');
  try {
    // A silent install answers its question with Cancel: it gives up.
    const { status } = spawnSync('wine', [setup, '/S'], { stdio: 'ignore', timeout: 60000 });
    assert.equal(status, 2, 'the exit status of an aborted install');
    assert.equal(fs.existsSync(path.join(installDir, 'ZOBRIN.exe')), false, 'no program');
    assert.equal(registryValues(uninstallKey), null, 'no uninstall entry');
  } finally {
    held.kill('SIGKILL');
    await gone;
  }
});

// A mutex of the program's name that another program made (owned by
// Everyone) is no running 하로비: the install neither waits for it nor gives up.
test('an install beside a mutex squatted by another program goes on', async () => {
  const holder = process.env.ZOBRIN_FILE_HOLDER;
  assert.ok(holder, 'ZOBRIN_FILE_HOLDER names the helper that holds a mutex');
  uninstallQuietly();
  fs.rmSync(installDir, { recursive: true, force: true });
  const { held, gone } = await holdMutex(holder, '--squat', 'the squatter');
  try {
    const t0 = Date.now();
    const { status } = spawnSync('wine', [setup, '/S'], { stdio: 'ignore', timeout: 120000 });
    assert.equal(status, 0, 'the install went through');
    assert.ok(Date.now() - t0 < 60000, 'without the waits for a running program');
    assert.ok(fs.existsSync(path.join(installDir, 'ZOBRIN.exe')));
  } finally {
    held.kill('SIGKILL');
    await gone;
    uninstallQuietly();
  }
});

// The version resource as Explorer's properties read it: the fixed part
// (VS_FIXEDFILEINFO after its signature) and the Korean string table.
function versionOf(file) {
  const bytes = fs.readFileSync(file);
  const at = bytes.indexOf(Buffer.from([0xbd, 0x04, 0xef, 0xfe]));
  if (at < 0) return null;
  const quad = (ms, ls) => [ms >>> 16, ms & 0xffff, ls >>> 16, ls & 0xffff].join('.');
  const fixed = {
    file: quad(bytes.readUInt32LE(at + 8), bytes.readUInt32LE(at + 12)),
    product: quad(bytes.readUInt32LE(at + 16), bytes.readUInt32LE(at + 20)),
  };
  // Resources start on an even offset, so their UTF-16 text reads whole here;
  // a value follows its key after zero padding.
  const text = bytes.toString('utf16le');
  const strings = {};
  for (const key of ['ProductName', 'FileDescription', 'FileVersion', 'ProductVersion', 'CompanyName']) {
    const m = new RegExp(`${key}\\0+([^\\0]*)\\0`).exec(text);
    strings[key] = m?.[1];
  }
  return { fixed, strings };
}

test('the program and the setup program carry the version 1.0.1.0, "1.01" and the name 하로비', () => {
  for (const file of [exe, setup]) {
    assert.deepEqual(versionOf(file), {
      fixed: { file: '1.0.1.0', product: '1.0.1.0' },
      strings: {
        ProductName: '하로비', FileDescription: '하로비', FileVersion: '1.01', ProductVersion: '1.01', CompanyName: '바람솔',
      },
    }, file);
  }
});
