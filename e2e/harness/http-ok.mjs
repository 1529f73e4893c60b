// Exits 0 when GET URL answers with a 2xx status within 2 s, 1 otherwise.
const url = process.argv[2];
fetch(url, { signal: AbortSignal.timeout(2000) }).then(
  (res) => process.exit(res.ok ? 0 : 1),
  () => process.exit(1),
);
