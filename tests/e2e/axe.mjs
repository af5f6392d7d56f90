// axe-core's accessibility check of a page in Chromium, run on the page as
// it stands: any violation fails, listed with its rule and first nodes.
import assert from 'node:assert/strict';
import path from 'node:path';
import { sourceDir } from './zobrin.mjs';

const axeScript = path.join(sourceDir, 'node_modules', 'axe-core', 'axe.min.js');

export async function noViolations(page, what) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: axeScript });
  const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] }))
    .violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 5) })));
  assert.deepEqual(found, [], `${what}: ${JSON.stringify(found, null, 1)}`);
}
