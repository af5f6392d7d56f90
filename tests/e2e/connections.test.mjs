// ZOBRIN.exe under Wine against floods of connections that hold their
// places: 500 that each send half a request head and then wait, which the
// console closes unanswered within the head's time limit while it answers
// the page, its threads and memory coming back to about where they were;
// and connections that ask for more than the sockets hold and never read
// the replies, which the console lets go once their replies stall, giving
// their places to the page's requests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { start, freshFolder, pageGet, eventually, keyOf } from './zobrin.mjs';

const hostile = 500;
const headLimitMs = 10000;
// Wine takes its time to accept 500 connections and end their threads.
const slackMs = 20000;

let dir;
let zobrin;
let port;
let pid;
const sockets = [];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The Linux process that runs ZOBRIN.exe: the wine launcher turns into it,
// and then names the program in its command line.
function programPid(child, exePath) {
  const commandLine = (p) => {
    try {
      return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8');
    } catch {
      return '';
    }
  };
  const names = (p) => commandLine(p).includes('ZOBRIN.exe');
  if (names(child.pid)) return child.pid;
  const folder = path.basename(path.dirname(exePath));
  const found = fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p) && names(p) && commandLine(p).includes(folder));
  assert.equal(found.length, 1, `one process runs ${exePath}: ${found}`);
  return Number(found[0]);
}

// Its thread count and resident memory (KiB).
function usage() {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return { threads: Number(/^Threads:\s+(\d+)/m.exec(text)[1]), rssKiB: Number(/^VmRSS:\s+(\d+) kB/m.exec(text)[1]) };
}

const mib = (kib) => (kib / 1024).toFixed(1);

// A connection that sends half a head and waits; it notes what came back
// and when the server ended it.
function halfHead() {
  return new Promise((resolve) => {
    const entry = { socket: net.connect(port, '127.0.0.1'), received: 0, connected: null, ended: null, error: null };
    sockets.push(entry);
    entry.socket.on('connect', () => {
      entry.connected = Date.now();
      entry.socket.write(`GET /getVersion HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Requested-With: XMLHttpRequest\r\n`);
      resolve(entry);
    });
    entry.socket.on('data', (chunk) => { entry.received += chunk.length; });
    // Closed with the head unread, the server's end may come as a reset.
    entry.socket.on('error', (e) => { entry.error = e.code; });
    entry.socket.on('close', () => {
      entry.ended ??= Date.now();
      resolve(entry);
    });
  });
}

async function pageStillAnswers() {
  const version = await pageGet(port, '/getVersion');
  assert.equal(version.status, 200);
  const config = await pageGet(port, '/getConfig');
  assert.equal(config.status, 200);
  assert.equal(typeof JSON.parse(config.body).DetectWeb, 'boolean');
  return Math.max(version.ms, config.ms);
}

before(async () => {
  ({ dir } = freshFolder('connections'));
  fs.writeFileSync(path.join(dir, 'config.json'),
    '{"BootOpenWeb":false,"RunAllStop":false,"UseWinNoti":false,"DetectWeb":false}');
  zobrin = start(dir);
  port = await zobrin.console();
  pid = programPid(zobrin.child, path.join(dir, 'ZOBRIN.exe'));
});

after(async () => {
  for (const { socket } of [...sockets, ...notReaders]) socket.destroy();
  if (zobrin) await zobrin.stop();
});

test(`${hostile} connections that send half a head hold nothing up and are closed within the head limit`, async () => {
  // Warm: the page's requests have run once, and their threads are gone.
  for (let i = 0; i < 3; i += 1) await pageStillAnswers();
  await sleep(3000);
  const before = usage();

  const during = [];
  const sampler = setInterval(() => during.push(usage()), 100);
  const opened = Date.now();
  await Promise.all(Array.from({ length: hostile }, halfHead));
  const allOpen = Date.now();

  // The page's requests meanwhile, each on a connection of its own; each
  // takes the place of one of them at the cap.
  let slowest = 0;
  for (let i = 0; i < 5; i += 1) {
    slowest = Math.max(slowest, await pageStillAnswers());
  }
  const stillOpen = sockets.filter((s) => s.ended === null).length;
  assert.ok(stillOpen > 0, 'the page was answered while they were open');

  try {
    await eventually(() => (sockets.every((s) => s.ended !== null) ? true : undefined),
      `the server to close all ${hostile} connections`, headLimitMs + slackMs);
  } finally {
    clearInterval(sampler);
  }
  const lastEnd = Math.max(...sockets.map((s) => s.ended));
  assert.deepEqual(sockets.filter((s) => s.connected === null).map((s) => s.error), [], 'every connection was made');
  const longest = Math.max(...sockets.map((s) => s.ended - s.connected));
  assert.ok(longest <= headLimitMs + slackMs, `one was open ${longest} ms`);
  assert.equal(sockets.reduce((n, s) => n + s.received, 0), 0, 'none was answered');

  // The sessions' threads end and their stacks go with them.
  const after = await eventually(() => {
    const now = usage();
    return now.threads <= before.threads + 4 ? now : undefined;
  }, 'the threads to end', slackMs);
  await sleep(1000);
  const settled = usage();
  const peak = {
    threads: Math.max(...during.map((u) => u.threads)),
    rssKiB: Math.max(...during.map((u) => u.rssKiB)),
  };
  console.log(`${hostile} connections opened in ${allOpen - opened} ms; ${stillOpen} still open after the page's requests; ` +
    `slowest page request ${slowest.toFixed(1)} ms; all closed ${lastEnd - allOpen} ms after the last was open, ` +
    `the longest after ${longest} ms`);
  console.log(`threads: before ${before.threads}, during up to ${peak.threads}, after ${after.threads} then ${settled.threads}`);
  console.log(`VmRSS (MiB): before ${mib(before.rssKiB)}, during up to ${mib(peak.rssKiB)}, ` +
    `after ${mib(after.rssKiB)} then ${mib(settled.rssKiB)}`);
  // Well under a thread per connection even at the peak: the cap holds.
  assert.ok(peak.threads < before.threads + hostile / 2, `${peak.threads} threads during, ${before.threads} before`);
  assert.ok(settled.rssKiB <= before.rssKiB + 48 * 1024,
    `memory ${mib(before.rssKiB)} MiB before, ${mib(settled.rssKiB)} MiB after`);
  await pageStillAnswers();
});

// The console's cap, its limit on a reply that the socket takes nothing of,
// and the bound that the page's requests are held to meanwhile.
const cap = 64;
const stallLimitMs = 5000;
const pageBoundMs = 2000;
// Each of them asks for jQuery this many times in one write (some 290 KB a
// reply, far more than the sockets of both ends hold), and then reads
// nothing.
const pipelined = 300;

const notReaders = [];

// The client ports of the connections that the console has not let go:
// those whose console end Linux still has established. One that the
// console has shut down is past that at once, though its end may not reach
// a client that reads nothing.
function heldPorts() {
  const out = execFileSync('ss', ['-tnH', 'state', 'established', `( sport = :${port} )`], { encoding: 'utf8' });
  return new Set(out.split('\n').filter(Boolean).map((line) => Number(/:(\d+)\s*$/.exec(line)?.[1])));
}

// A connection that sends its requests as the page would and never reads:
// its socket is paused before anything comes, so that Node takes no more
// than its first buffer.
function notReading() {
  const one = `GET /jquery.js HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Requested-With: XMLHttpRequest\r\n` +
    `X-Zobrin-Key: ${keyOf(port)}\r\n\r\n`;
  return new Promise((resolve, reject) => {
    const entry = { socket: net.connect(port, '127.0.0.1'), localPort: null, error: null };
    notReaders.push(entry);
    entry.socket.pause();
    entry.socket.on('connect', () => {
      entry.localPort = entry.socket.localPort;
      entry.socket.write(one.repeat(pipelined));
      resolve(entry);
    });
    // Once it is made, an error is the console's end of it.
    entry.socket.on('error', (e) => {
      entry.error = e.code;
      if (entry.localPort === null) reject(e);
    });
  });
}

// A page request on a connection of its own, with the bound as its time
// limit: its time, or null when it was not answered (closed, or no answer
// in time).
async function pageRequest(target) {
  try {
    const reply = await pageGet(port, target, { timeoutMs: pageBoundMs });
    return reply.status === 200 ? reply.ms : null;
  } catch {
    return null;
  }
}

function figures(times) {
  const answered = times.filter((ms) => ms !== null).sort((a, b) => a - b);
  const at = (q) => answered[Math.min(answered.length - 1, Math.floor(q * answered.length))];
  const ms = (v) => (v === undefined ? '-' : v.toFixed(1));
  return `${answered.length} of ${times.length} answered (${((100 * answered.length) / times.length).toFixed(0)} %), ` +
    `latency min ${ms(answered[0])} ms, median ${ms(at(0.5))} ms, max ${ms(answered[answered.length - 1])} ms`;
}

function letGo(entries) {
  for (const { socket } of entries) socket.destroy();
}

test(`${cap} connections that never read their replies leave the page's requests answered within ${pageBoundMs} ms`,
  async () => {
    const flood = await Promise.all(Array.from({ length: cap }, notReading));
    const asked = Date.now();
    // Their replies fill the sockets within this, and nothing of theirs has
    // been let go yet.
    await new Promise((r) => setTimeout(r, 1000));
    const held = heldPorts();
    const stillHeld = flood.filter((e) => held.has(e.localPort)).length;
    assert.equal(stillHeld, cap, 'every one of them holds its place before the page asks');

    const times = [];
    for (let i = 0; i < 10; i += 1) {
      times.push(await pageRequest('/getVersion'));
      times.push(await pageRequest('/getConfig'));
    }
    console.log(`${cap} connections that never read, ${pipelined} replies asked by each; page requests from ` +
      `1 s after they asked, within ${Date.now() - asked} ms of it: ${figures(times)}`);
    const letGoAt = await eventually(() => {
      const open = heldPorts();
      return flood.every((e) => !open.has(e.localPort)) ? Date.now() : undefined;
    }, `the console to let all ${cap} go`, stallLimitMs + slackMs);
    console.log(`all ${cap} let go ${letGoAt - asked} ms after they asked`);
    letGo(flood);
    assert.deepEqual(times.filter((ms) => ms === null || ms > pageBoundMs), [], `${figures(times)}`);
  });

test('new connections that never read, ten a second over a full cap, leave the page answered', async () => {
  const flood = await Promise.all(Array.from({ length: cap }, notReading));
  await new Promise((r) => setTimeout(r, 1000));
  const runMs = 10000;
  const end = Date.now() + runMs;
  let arrivals = 0;
  const arriving = (async () => {
    while (Date.now() < end) {
      flood.push(await notReading());
      arrivals += 1;
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  const times = [];
  while (Date.now() < end) {
    times.push(await pageRequest(times.length % 2 ? '/getConfig' : '/getVersion'));
    await new Promise((r) => setTimeout(r, 100));
  }
  await arriving;
  console.log(`${cap} connections that never read, then ${arrivals} more over ${runMs / 1000} s: ` +
    `page requests meanwhile: ${figures(times)}`);
  letGo(flood);
  const answered = times.filter((ms) => ms !== null).length;
  assert.ok(answered >= 0.95 * times.length, figures(times));
});
