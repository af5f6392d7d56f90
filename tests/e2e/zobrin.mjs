// Starting ZOBRIN.exe under Wine in folders of the tests' own.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const exe = process.env.ZOBRIN_EXE;
export const sourceDir = process.env.ZOBRIN_SOURCE_DIR;
export const defaultCatalogue = process.env.ZOBRIN_DEFAULT_CATALOGUE;
const trayProbe = process.env.ZOBRIN_TRAY_PROBE;

if (!exe || !process.env.WINEPREFIX) {
  throw new Error('ZOBRIN_EXE and WINEPREFIX must be set: run through scripts/test.sh');
}

// Every Wine program that a test file starts, ended when the file's process
// ends whatever became of its tests: a program left running would hold
// the test runner's output open and keep the run from ending.
const startedPrograms = new Set();
process.on('exit', () => {
  for (const child of startedPrograms) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
});

// spawn('wine', args, options), kept track of as above.
export function spawnWine(args, options = {}) {
  const child = spawn('wine', args, options);
  startedPrograms.add(child);
  child.on('exit', () => startedPrograms.delete(child));
  return child;
}

// Ends a started program if it still runs, and resolves once it has ended.
export async function endProgram(child, exited) {
  const ended = exited ?? new Promise((resolve) => child.once('exit', resolve));
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  await ended;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The system folder as Wine's GetSystemDirectoryW names it: the program runs
// its tools by their full paths from there.
export const systemFolder = 'C:\\windows\\system32';
export const systemTool = (name) => `${systemFolder}\\${name}`;

// A host path as Wine's programs see it, through the Z: drive.
export const windowsPath = (p) => `Z:${p.replaceAll('/', '\\')}`;

export function freshFolder(name = '') {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-e2e-'));
  const dir = name ? path.join(base, name) : base;
  fs.mkdirSync(dir, { recursive: true });
  return { base, dir };
}

// The console's keys of the programs started here, by port, and the files
// that the programs write them to (--console-key-file): a folder of the
// test process's own, outside every program's folder.
const keys = new Map();
let keyFolder = null;
let keyFiles = 0;
function nextKeyFile() {
  keyFolder ??= fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-e2e-keys-'));
  return path.join(keyFolder, `console-${++keyFiles}.key`);
}
// The key of the program that serves the port; undefined before its start
// was seen through port() or console().
export const keyOf = (port) => keys.get(port);

// The files below dir (the program's folder) that hold the text, the key
// above all: no file that the program writes may.
export function filesHolding(dir, text, except = []) {
  const found = [];
  const needle = Buffer.from(text);
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const file = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.isFile() && !except.includes(file) && fs.readFileSync(file).includes(needle)) found.push(file);
    }
  };
  if (fs.existsSync(dir)) walk(dir);
  return found;
}

// Copies the executable into dir and starts it there (or from cwd), with
// its console's key written to a file of the harness's. Pages
// that it opens are noted in ZOBRIN_BROWSER_LOG (a file beside dir unless
// the test names one), never shown; so are those of programs started
// before it that open a page after it started. `program` starts a copy that
// is already in place, by its Windows path, instead; `keyFile` names the
// key file, left as the test made it before the start.
export function start(dir, { cwd = dir, args = [], env = {}, program, keyFile: givenKeyFile } = {}) {
  const target = program ?? path.join(dir, 'ZOBRIN.exe');
  if (!program && !fs.existsSync(target)) fs.copyFileSync(exe, target);
  const browserLog = env.ZOBRIN_BROWSER_LOG ?? path.join(path.dirname(dir), `${path.basename(dir)}.browser.log`);
  recordPagesIn(browserLog);
  const keyFile = givenKeyFile ?? nextKeyFile();
  if (!givenKeyFile && fs.existsSync(keyFile)) fs.rmSync(keyFile);
  const child = spawnWine([target, ...args, '--console-key-file', windowsPath(keyFile)], {
    cwd,
    env: { ...process.env, ZOBRIN_BROWSER_LOG: browserLog, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  const listeners = [];
  child.stdout.on('data', (chunk) => {
    out += chunk;
    listeners.forEach((f) => f());
  });
  // Wine writes a crashed program's backtrace to its standard error.
  let err = '';
  child.stderr.on('data', (chunk) => {
    err += chunk;
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let key;
  return {
    child,
    exited,
    keyFile,
    browserLog,
    // A new opening address of the administration page, asked of the
    // tray's menu as the user asks for it (관리페이지 열기, its third
    // place), as the shell was handed it: a code of its own every time.
    async opening(timeoutMs = 30000) {
      const before = openedPages(browserLog).length;
      execFileSync('wine', [trayProbe, 'choose', '3'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      return eventually(() => openedPages(browserLog)[before], 'the page that the tray opens', timeoutMs);
    },
    output: () => out,
    errors: () => err,
    // The console's key, once port() has seen the start.
    key: () => key,
    // Resolves with the console port once start-up has chosen it; the key
    // file is written before that.
    port(timeoutMs = 60000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no port line; output: ${out}`)), timeoutMs);
        const check = () => {
          const m = /console port (\d+)/.exec(out);
          if (m) {
            clearTimeout(timer);
            const port = Number(m[1]);
            key = fs.existsSync(keyFile) ? fs.readFileSync(keyFile, 'utf8') : undefined;
            if (key) keys.set(port, key);
            resolve(port);
          }
        };
        listeners.push(check);
        exited.then(() => {
          clearTimeout(timer);
          reject(new Error(`exited before choosing a port; output: ${out}`));
        });
        check();
      });
    },
    // Resolves with the console port once the console answers: its task
    // starts right after the port line. A benchmark that times the start
    // asks again more often than every 100 ms.
    async console(timeoutMs = 30000, stepMs = 100) {
      const port = await this.port();
      for (const end = Date.now() + timeoutMs; ; await sleep(stepMs)) {
        let failure;
        try {
          const { status } = await pageGet(port, '/getVersion', { timeoutMs: 10000 });
          if (status === 200) return port;
          failure = new Error(`/getVersion answered ${status}`);
        } catch (e) {
          failure = e;
        }
        if (Date.now() > end) throw failure;
      }
    },
    // Whether it still runs, and the end of what it printed: what a test
    // that lost its connections says about the program.
    state(lines = 20) {
      const tail = (text) => text.split('\n').filter((l) => l.trim()).slice(-lines).join('\n');
      const status = child.exitCode === null && child.signalCode === null ? 'still running'
        : `ended with status ${child.exitCode}${child.signalCode ? ` (${child.signalCode})` : ''}`;
      return `${target} ${status}\n--- its output:\n${tail(out)}\n--- its errors:\n${tail(err)}`;
    },
    // Once the program is gone its pipes are let go too: a process it
    // started (Wine's explorer.exe, started for the first window) may hold
    // them open for good.
    // A program that crashed on the way fails the test that stops it: its
    // crash dialog would otherwise be taken for the next test's message.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await exited;
      child.stdout.destroy();
      child.stderr.destroy();
      const crash = /^wine: Unhandled .*$/m.exec(err);
      if (crash) throw new Error(`${target} crashed: ${crash[0]}`);
      // The key lives in the program's memory and in the file it was asked
      // to write, nowhere else (the log of opened pages is the test's own).
      const holding = key ? filesHolding(dir, key, [browserLog]) : [];
      if (holding.length) throw new Error(`the console key is in ${holding.join(', ')}`);
    },
  };
}

// One request to the loopback port with exactly these headers: Host names
// the port unless the headers replace it, and a null leaves one out
// (without a Host of ours Node sends its own, which names the same
// address). Resolves with the status, the headers, the body (text, or the
// bytes with `raw`) and the time it took.
export function request(port, target, { method = 'GET', headers = {}, body, localAddress, agent = false,
  timeoutMs = 30000, raw = false } = {}) {
  const all = { Host: `127.0.0.1:${port}`, ...headers };
  for (const [k, v] of Object.entries(all)) if (v === undefined || v === null) delete all[k];
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const req = http.request({ host: '127.0.0.1', port, path: target, method, headers: all, localAddress, agent },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const bytes = Buffer.concat(chunks);
          resolve({ status: res.statusCode, headers: res.headers, body: raw ? bytes : bytes.toString(),
            ms: Number(process.hrtime.bigint() - started) / 1e6 });
        });
      });
    req.on('error', reject);
    req.setTimeout(timeoutMs, () =>
      req.destroy(new Error(`no answer in ${timeoutMs} ms to ${target.slice(0, 80)}; ${socketsOf(port)}`)));
    req.end(body);
  });
}

// A request as the page sends it (a GET unless `method` says otherwise):
// Host, the script header and the key of the program on that port.
// `headers` adds to those or replaces them, and a null leaves one out, as
// the event library's reports have no script header.
export function pageGet(port, target, { headers = {}, ...options } = {}) {
  return request(port, target, { ...options,
    headers: { 'X-Requested-With': 'XMLHttpRequest', 'X-Zobrin-Key': keys.get(port), ...headers } });
}

// A GET of an address as the browser sends it when the shell opens it.
export function browserGet(address) {
  const url = new URL(address);
  return request(Number(url.port), url.pathname + url.search,
    { headers: { Host: null, 'Sec-Fetch-Site': 'none', 'Sec-Fetch-Mode': 'navigate' } });
}

// The connections of a port as Linux sees them, for a request that hangs:
// waiting to be accepted (Recv-Q of the listener) or accepted and unread.
export function socketsOf(port) {
  try {
    return execFileSync('ss', ['-tn', 'state', 'all', `( sport = :${port} or dport = :${port} )`], { encoding: 'utf8' });
  } catch (e) {
    return `ss failed: ${e.message}`;
  }
}

// Pages that the program opens reach Wine's winebrowser, which is pointed
// at a recorder: each address lands in a log instead of in a browser. The
// program has the desktop's shell open its pages, so winebrowser runs from
// Wine's explorer.exe, with the environment of whichever process started
// that: the recorder is told the log through a file named in its command
// line, which holds the log of the program started last. Returns the
// function that undoes it.
export function recordBrowser(logNameFile) {
  const key = 'HKCU\\Software\\Wine\\WineBrowser';
  const recorder = fileURLToPath(new URL('record-browser.sh', import.meta.url));
  wine('reg', 'add', key, '/v', 'Browsers', '/d', `"${recorder}" "${logNameFile}"`, '/f');
  // Windows opens .html files in the default browser; a new Wine prefix has
  // the file type (htmlfile, through winebrowser) but not the extension.
  wine('reg', 'add', 'HKCR\\.html', '/ve', '/d', 'htmlfile', '/f');
  return () => wine('reg', 'delete', key, '/v', 'Browsers', '/f');
}

// Every test file's programs open pages only into the recorder. start()
// sees to it; a caller that times its starts does it first, as it takes a
// Wine program of its own. Returns the file that names the log.
let logNameFile = null;
export function installBrowserRecorder() {
  if (logNameFile) return logNameFile;
  logNameFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-e2e-pages-')), 'log-name');
  const undo = recordBrowser(logNameFile);
  process.on('exit', () => undo());
  return logNameFile;
}

function recordPagesIn(log) {
  fs.writeFileSync(installBrowserRecorder(), log);
}

// The addresses that a started program opened, in order.
export function openedPages(log) {
  return fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
}

// The addresses with the time each was asked for (ms since the epoch).
export function openedPagesTimed(log) {
  const times = `${log}.times`;
  if (!fs.existsSync(times)) return [];
  return fs.readFileSync(times, 'utf8').split('\n').filter(Boolean).map((line) => {
    const at = line.indexOf(' ');
    return { time: Number(line.slice(0, at)), address: line.slice(at + 1) };
  });
}

// Waits until check() (plain or asynchronous) gives a value other than
// undefined, asking every stepMs. A check that throws has not seen it yet
// either (a console that does not answer yet, an assertion that does not
// hold yet): the timeout tells the last such error, so that a test that
// asserts inside its check keeps its message.
export async function eventually(check, what, timeoutMs = 20000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  let failure;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined) return value;
    } catch (e) {
      failure = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}${failure ? `; last error: ${failure.message}` : ''}`,
        { cause: failure });
    }
    await sleep(stepMs);
  }
}

// Waits until fn(arg) holds in the page (Playwright's waitForFunction),
// with what was awaited in the error.
export async function until(page, what, fn, arg, timeoutMs = 30000) {
  try {
    await page.waitForFunction(fn, arg, { timeout: timeoutMs, polling: 100 });
  } catch (e) {
    throw new Error(`timed out waiting for ${what}: ${e.message}`);
  }
}

// The stand-in plug-in (ZOBRIN_TEST_PLUGIN) copied into dir under the name
// (once: a running copy cannot be replaced) and started there with the
// arguments. With `logged`, it logs its arguments to NAME.log beside
// itself, and the start resolves once it has. `stop()` ends it.
export async function startPlugin(dir, name = 'zobrin-test-plugin.exe',
  { args = ['-tray'], logged = false, env = {}, timeoutMs = 60000 } = {}) {
  const plugin = process.env.ZOBRIN_TEST_PLUGIN;
  if (!plugin) throw new Error('ZOBRIN_TEST_PLUGIN must name the stand-in plug-in');
  const target = path.join(dir, name);
  if (!fs.existsSync(target)) fs.copyFileSync(plugin, target);
  const log = `${target}.log`;
  const child = spawnWine([target, ...args], { stdio: 'ignore',
    env: { ...process.env, ...(logged ? { ZOBRIN_PLUGIN_LOG: windowsPath(log) } : {}), ...env } });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const started = { child, exited, log, stop: () => endProgram(child, exited) };
  if (logged) {
    const expected = `${JSON.stringify(args)}\n`;
    await eventually(() => (fs.existsSync(log) && fs.readFileSync(log, 'utf8') === expected ? true : undefined),
      `${name} started`, timeoutMs);
  }
  return started;
}

// A Wine command's output. Wine's reg.exe now and then fails a change that
// it makes the next moment (seen while other Wine programs start and end),
// so a reg command is tried up to three times; its writes are idempotent.
// Standard error stays closed to the caller: a program that the command
// starts (the service manager, the desktop) would hold a pipe open.
export function wine(...args) {
  const tries = args[0] === 'reg' ? 3 : 1;
  for (let i = 1; ; ++i) {
    try {
      return execFileSync('wine', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch (e) {
      if (i >= tries || (args[1] === 'query' && e.status === 1)) throw e;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 500);
    }
  }
}

// sc start, tried again for a while: Wine's service manager fails a start
// that meets another one still holding its database ("Service database
// locked") where Windows' would wait. The last failure tells what sc said.
export async function startService(name, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return execFileSync('wine', ['sc', 'start', name], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
      // A start that got through after all, as a slow answer's.
      try {
        if (/RUNNING/.test(wine('sc', 'query', name))) return '';
      } catch {}
      if (Date.now() > end) throw new Error(`sc start ${name} failed: ${e.stdout ?? ''}${e.stderr ?? ''}`, { cause: e });
    }
    await sleep(500);
  }
}

// The Wine user's temporary folder, where the icon goes.
export function wineTempDir() {
  const temp = wine('cmd', '/c', 'echo %TEMP%').trim();
  return execFileSync('winepath', ['-u', temp], { encoding: 'utf8' }).trim();
}

// The folder's files with their times and bytes, the activity log left out:
// the program appends to it by design.
export function snapshot(dir) {
  const out = {};
  for (const name of fs.readdirSync(dir).sort()) {
    if (/^zobrin\.log(\.1)?$/.test(name)) continue;
    const file = path.join(dir, name);
    const st = fs.statSync(file);
    out[name] = { mtimeMs: st.mtimeMs, bytes: st.isFile() ? fs.readFileSync(file).toString('base64') : null };
  }
  return out;
}
