// Writes the benchmark's scaled catalogue: the default catalogue's entries
// TIMES times over, each copy's site names marked with its number, as the
// codec benchmark builds it. Its output is meant for `zobrin-catalog format`,
// which gives it the saved form.
//
//   node scaled-catalogue.mjs ZOBRIN_JSON TIMES > OUT
import { readFileSync } from 'node:fs';

const [file, timesArg] = process.argv.slice(2);
const times = Number(timesArg);
if (!file || !Number.isInteger(times) || times < 1) {
  console.error('usage: node scaled-catalogue.mjs ZOBRIN_JSON TIMES');
  process.exit(2);
}
const base = JSON.parse(readFileSync(file, 'utf8'));
const targets = [];
for (let i = 0; i < times; i++) {
  for (const t of base.Targets) targets.push({ ...t, SiteName: `${t.SiteName} ${i}` });
}
process.stdout.write(JSON.stringify({ Targets: targets }));
