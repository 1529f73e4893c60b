// Runs the end-to-end test files one after another (they share the devserver, the display and the fixed
// port) with the per-test reporter. Arguments: test files; default every tests/*.test.mjs.
import { readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { run } from "node:test";
import { spec } from "node:test/reporters";

const testsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "tests");
const files = process.argv.length > 2
  ? process.argv.slice(2).map((file) => path.resolve(file))
  : readdirSync(testsDir).filter((name) => name.endsWith(".test.mjs")).sort().map((name) => path.join(testsDir, name));
if (files.length === 0) {
  console.error("e2e: no test files");
  process.exit(1);
}

let failed = false;
run({ files, concurrency: 1, timeout: 10 * 60 * 1000 })
  .on("test:fail", () => {
    failed = true;
  })
  .compose(new spec())
  .on("end", () => {
    process.exitCode = failed ? 1 : 0;
  })
  .pipe(process.stdout);
