// ZOBRIN.exe under Wine against 500 connections that each send half a
// request head and then wait: the console answers the page meanwhile,
// closes every one of them unanswered within the head's time limit, and its
// threads and memory come back to about where they were.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { start, freshFolder, pageGet, eventually } from './zobrin.mjs';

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
  for (const { socket } of sockets) socket.destroy();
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
