// The Windows build of zobrin-catalog, under Wine: the same codec as the
// program's, through standard input and output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { defaultCatalogue } from './zobrin.mjs';

const tool = process.env.ZOBRIN_CATALOG_EXE;

test('format gives the default catalogue back byte for byte', () => {
  const bytes = fs.readFileSync(defaultCatalogue);
  const out = execFileSync('wine', [tool, 'format'], { input: bytes, maxBuffer: 1 << 26 });
  assert.ok(out.equals(bytes), `format wrote ${out.length} bytes for ${bytes.length}`);
});

// Into a file, also where the text turns out to need a whole reading (a
// later list, a syntax error after the list), whose saved form is shorter
// than what a writing as it reads would have put there first. (Under
// Windows the tool always reads whole: Wine cannot cut back an inherited
// standard handle.)
test('format into a file: as read, and written again after a later list or a syntax error', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zobrin-catalog-'));
  try {
    const entry = '{"SiteName":"a","Process":[{"ProcessId":1,"Name":"p.exe"}]}';
    const cases = [
      [fs.readFileSync(defaultCatalogue), fs.readFileSync(defaultCatalogue).toString()],
      [`{"Targets":[${entry}],"Targets":[{"SiteName":"b"}]}`,
        '{"Targets":[{"SiteName":"b","SiteUrl":"","Process":null,"Service":null,"NsService":null}]}'],
      [`{"Targets":[${entry}]} x`, '{"Targets":null}'],
    ];
    for (const [text, want] of cases) {
      const input = path.join(dir, 'in.json');
      const output = path.join(dir, 'out.json');
      fs.writeFileSync(input, text);
      const inFd = fs.openSync(input, 'r');
      const outFd = fs.openSync(output, 'w');
      try {
        const run = spawnSync('wine', [tool, 'format'], { stdio: [inFd, outFd, 'pipe'] });
        assert.equal(run.status, 0, run.stderr.toString());
      } finally {
        fs.closeSync(inFd);
        fs.closeSync(outFd);
      }
      assert.equal(fs.readFileSync(output).toString(), want);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('entry rejects what a request would reject, with the reason', () => {
  const ok = execFileSync('wine', [tool, 'entry'], { input: '{"siteName":"국세청 <홈택스>"}' });
  assert.equal(ok.toString(), '{"SiteName":"국세청 \\u003c홈택스\\u003e","SiteUrl":"","Process":null,"Service":null,"NsService":null}');
  const bad = spawnSync('wine', [tool, 'entry'], { input: '{"Process":[{"ProcessId":"7"}]}' });
  assert.equal(bad.status, 1);
  assert.match(bad.stderr.toString(), /Process\[0\]\.ProcessId: expected a whole number/);
});
