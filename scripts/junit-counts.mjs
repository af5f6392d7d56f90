// Prints "PASSED FAILED" for the JUnit file that ctest --output-junit
// wrote. A test that ran and passed has the status "run", a failed one
// "fail"; "notrun" is a failure too (its program or a fixture was
// missing) unless ctest skipped it on the test's own request (SKIP_...),
// which, like "disabled", counts as neither. A file that is not XML, or
// holds no test suite, has no counts: the caller takes that as a ctest
// that could not run.
import fs from 'node:fs';
import { DOMParser } from '@xmldom/xmldom';

const file = process.argv[2];

// The parser stops only at some malformed input and reads on past the
// rest with a warning; half a file must not count as the tests it happens
// to hold, so every complaint fails it.
function parse(xml) {
  const problems = [];
  let doc;
  try {
    doc = new DOMParser({ onError: (level, message) => problems.push(message) }).parseFromString(xml, 'text/xml');
  } catch (e) {
    if (!problems.length) throw e;
  }
  if (problems.length) throw new Error(`not well-formed XML: ${problems[0]}`);
  return doc;
}

// The child elements of the test case with this name.
const childrenNamed = (element, name) => Array.from(element.childNodes).filter((n) => n.nodeName === name);

try {
  const doc = parse(fs.readFileSync(file, 'utf8'));
  if (doc.getElementsByTagName('testsuite').length === 0) throw new Error('no test suite in it');
  let passed = 0;
  let failed = 0;
  for (const testcase of Array.from(doc.getElementsByTagName('testcase'))) {
    const status = testcase.hasAttribute('status') ? testcase.getAttribute('status') : undefined;
    const skippedOnRequest = childrenNamed(testcase, 'skipped').some((s) => (s.getAttribute('message') ?? '').startsWith('SKIP_'));
    if (status === 'run') ++passed;
    else if (status === 'fail') ++failed;
    else if (status === 'notrun' && !skippedOnRequest) ++failed;
    else if (status !== 'notrun' && status !== 'disabled') throw new Error(`a test of status ${status}`);
  }
  console.log(`${passed} ${failed}`);
} catch (e) {
  console.error(`${file}: ${e.message}`);
  process.exitCode = 1;
}
