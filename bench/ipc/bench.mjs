// IPC and start-up figures of the real launcher. Runs inside the end-to-end environment (bench/ipc/run).
//
//   greet round trip: invoke("greet", {name}) from the page, sequential awaits, timed in the page with
//                     performance.now(): p50, p99 and calls per second over CALLS calls (after a warm-up).
//   first paint:      from starting the program to the first screen that shows its start page (compared
//                     with the page as it settles, see first_paint.py), for the launcher and, as the floor,
//                     for WebKitGTK's MiniBrowser showing the same built page over a local http server;
//                     median of RUNS runs each, after one warm-up run.
import { execFile } from "node:child_process";
import { createReadStream } from "node:fs";
import { mkdir, stat, writeFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { promisify } from "node:util";
import { launchApp } from "../../e2e/lib/app.mjs";
import { harness } from "../../e2e/lib/env.mjs";

const CALLS = Number(process.env.QH_BENCH_CALLS || 10_000);
const WARMUP = 500;
const RUNS = Number(process.env.QH_BENCH_RUNS || 5);
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const here = path.dirname(new URL(import.meta.url).pathname);

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function greetRoundTrip() {
  const app = await launchApp({ label: "bench-greet" });
  try {
    const result = await app.execAsync(
      `const [calls, warmup, done] = arguments;
       (async () => {
         const invoke = window.__QH_INTERNALS__.invoke;
         for (let i = 0; i < warmup; i++) await invoke("greet", { name: "bench" });
         const times = new Float64Array(calls);
         const start = performance.now();
         for (let i = 0; i < calls; i++) {
           const t0 = performance.now();
           await invoke("greet", { name: "bench" });
           times[i] = performance.now() - t0;
         }
         const total = performance.now() - start;
         times.sort();
         let resolution = Infinity;
         for (let i = 1; i < times.length; i++) {
           const step = times[i] - times[i - 1];
           if (step > 1e-6) resolution = Math.min(resolution, step);
         }
         return { total, times: Array.from(times), resolution };
       })().then(done, (error) => done({ error: String(error) }));`,
      CALLS,
      WARMUP,
    );
    if (result.error) throw new Error(result.error);
    return {
      calls: CALLS,
      p50_ms: quantile(result.times, 0.5),
      p99_ms: quantile(result.times, 0.99),
      max_ms: result.times[result.times.length - 1],
      mean_ms: result.total / CALLS,
      calls_per_second: CALLS / (result.total / 1000),
      timer_step_ms: result.resolution,
    };
  } finally {
    await app.quit();
  }
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".wav": "audio/wav" };

/** Serves the built front end (index.html for unknown paths, like the launcher). */
async function serveDist(dist) {
  const server = http.createServer(async (req, res) => {
    let file = path.join(dist, path.normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)));
    if (!file.startsWith(dist) || !(await stat(file).then((s) => s.isFile(), () => false))) file = path.join(dist, "index.html");
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

async function firstPaint(mode, file, command, env, extra = []) {
  const args = [path.join(here, "first_paint.py"), mode, file, ...extra, "--", ...command];
  const { stdout } = await promisify(execFile)("/usr/bin/python3", args, {
    env: { ...process.env, ...env },
  }).catch((error) => ({ stdout: error.stdout || JSON.stringify({ error: error.message }) }));
  const result = JSON.parse(stdout.trim().split("\n").pop());
  if (result.error) throw new Error(`${command[0]}: ${result.error}`);
  return result;
}

/** Keeps the program's settled page as its reference, then times RUNS starts against it. */
async function timeStarts(name, command, env) {
  const reference = path.join(harness.runDir, `${name}.reference.json`);
  const png = path.join(harness.artifacts, `${name}-settled.png`);
  const saved = await firstPaint("--save-reference", reference, command, env, ["--png", png]);
  await firstPaint("--reference", reference, command, env); // warm-up, not counted
  const paint = [];
  const content = [];
  for (let i = 0; i < RUNS; i++) {
    const run = await firstPaint("--reference", reference, command, env);
    paint.push(run.paint_ms);
    content.push(run.content_ms);
  }
  return { reference: saved, paint_ms: paint, content_ms: content, paint_median_ms: median(paint), content_median_ms: median(content) };
}

async function startupVsFloor() {
  const dist = path.join(path.dirname(harness.launcher), "ui-dist");
  const server = await serveDist(dist);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = path.join(harness.runDir, "bench-profile");
  await mkdir(profile, { recursive: true });
  const env = { HOME: profile, XDG_DATA_HOME: `${profile}/data`, XDG_CACHE_HOME: `${profile}/cache`, XDG_CONFIG_HOME: `${profile}/config` };
  let launcher;
  let minibrowser;
  try {
    launcher = await timeStarts("launcher", [harness.launcher], env);
    minibrowser = await timeStarts("minibrowser", [MINIBROWSER, url], env);
  } finally {
    server.close();
  }
  return { runs: RUNS, launcher, minibrowser };
}

await mkdir(harness.artifacts, { recursive: true });
const figures = { when: new Date().toISOString(), greet: await greetRoundTrip(), first_paint: await startupVsFloor() };
const f = (n) => n.toFixed(3);
const row = (r) =>
  `${r.paint_median_ms.toFixed(0).padStart(5)} (${r.paint_ms.map((v) => v.toFixed(0)).join(", ")})`.padEnd(33) +
  `${r.content_median_ms.toFixed(0).padStart(5)} (${r.content_ms.map((v) => v.toFixed(0)).join(", ")})`;
const g = figures.greet;
const p = figures.first_paint;
console.log(`
IPC round trip, invoke("greet", {name}) from the page, ${g.calls} sequential calls
  p50 ${f(g.p50_ms)} ms   p99 ${f(g.p99_ms)} ms   max ${f(g.max_ms)} ms   mean ${f(g.mean_ms)} ms
  ${Math.round(g.calls_per_second)} calls per second
  (the page's timer moves in steps of ${f(g.timer_step_ms)} ms, so p50 and p99 are rounded to it; the mean is
  the total time over the number of calls)

From the start of the program, median of ${p.runs} runs (each run: ms)
                      page colour on screen            start page drawn
  launcher            ${row(p.launcher)}
  MiniBrowser (floor) ${row(p.minibrowser)}
`);
await writeFile(path.join(harness.artifacts, "ipc.json"), JSON.stringify(figures, null, 2) + "\n");
