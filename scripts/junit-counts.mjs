// Prints "PASSED FAILED" for the JUnit file that ctest --output-junit
// wrote. A test that ran and passed has the status "run", a failed one
// "fail"; "notrun" is a failure too (its program or a fixture was
// missing) unless ctest skipped it on the test's own request (SKIP_...),
// which, like "disabled", counts as neither.
import fs from 'node:fs';

const file = process.argv[2];
try {
  const xml = fs.readFileSync(file, 'utf8');
  if (!/<testsuite\b/.test(xml)) throw new Error('no test suite in it');
  let passed = 0;
  let failed = 0;
  for (const testcase of xml.split(/<testcase\b/).slice(1)) {
    const status = /^[^>]*\bstatus="([^"]*)"/.exec(testcase)?.[1];
    if (status === 'run') ++passed;
    else if (status === 'fail') ++failed;
    else if (status === 'notrun' && !/^[^>]*>\s*<skipped message="SKIP_/.test(testcase)) ++failed;
    else if (status !== 'notrun' && status !== 'disabled') throw new Error(`a test of status ${status}`);
  }
  console.log(`${passed} ${failed}`);
} catch (e) {
  console.error(`${file}: ${e.message}`);
  process.exitCode = 1;
}
