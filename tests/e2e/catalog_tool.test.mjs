// The Windows build of zobrin-catalog, under Wine: the same codec as the
// program's, through standard input and output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { defaultCatalogue } from './zobrin.mjs';

const tool = process.env.ZOBRIN_CATALOG_EXE;

test('format gives the default catalogue back byte for byte', () => {
  const bytes = fs.readFileSync(defaultCatalogue);
  const out = execFileSync('wine', [tool, 'format'], { input: bytes, maxBuffer: 1 << 26 });
  assert.ok(out.equals(bytes), `format wrote ${out.length} bytes for ${bytes.length}`);
});

test('entry rejects what a request would reject, with the reason', () => {
  const ok = execFileSync('wine', [tool, 'entry'], { input: '{"siteName":"국세청 <홈택스>"}' });
  assert.equal(ok.toString(), '{"SiteName":"국세청 \\u003c홈택스\\u003e","Process":null,"Service":null,"NsService":null}');
  const bad = spawnSync('wine', [tool, 'entry'], { input: '{"Process":[{"ProcessId":"7"}]}' });
  assert.equal(bad.status, 1);
  assert.match(bad.stderr.toString(), /Process\[0\]\.ProcessId: expected a whole number/);
});
