// Frame pacing of the real web view while a client download runs at full loopback speed, one "download-progress"
// event per received chunk. Runs inside the end-to-end environment (bench/frames/run).
//
// In the page a requestAnimationFrame loop records the interval between frames and a listener counts the events;
// the window of measurement runs from the start of the download to the arrival of "extracting" in the page (the
// transfer, and the delivery of its events). Scenarios:
//   idle         no download: the floor the display's frame rate sets
//   listener     download_client called from the page of the sign-in screen; the page's own listener and ours
//                receive every event, nothing is drawn for them
//   dialog       signed in, the download started from the download dialog, whose progress view follows the events
//   dialog-slow  the same at about 30 events per second (the devserver's "files-slow" at 1 MiB/s), measured for
//                SLOW_MS and then cancelled: whether the frame interval depends on the event rate
//   portal       signed in, the start page with nothing of the spawner on screen (its random source held above the
//                spawn chance): the portal's own animations
//   float        a collectible of the site event floating (made to show by holding the page's random source under
//                the spawn chance), measured for FLOAT_MS of its 12 s
//   toast        the claim's toast, from the click on the collectible until the toast has gone (about 3 s); the
//                page's clock is moved past the claim's cool-down after each round
// Figures per scenario: frame interval median, 99th percentile and maximum, frames counted, events delivered per
// second, bytes per event, and script evaluations (delivery batches) per second with events per batch; for the
// portal's scenarios also the CPU time of the launcher and its web processes per second.
//
// The parts come from the download benchmark's file server (QH_BENCH_FILE_SERVER, a cpp-httplib program that
// serves several hundred MB/s over loopback), or from the devserver when that is not given.
//
//   QH_BENCH_MB (default 4096): client size in MiB;  QH_BENCH_ROUNDS (default 3): downloads per scenario
//   QH_BENCH_SCENARIOS (default "idle listener dialog dialog-slow portal float toast")
//   QH_BENCH_APP_ENV: extra variables for the launcher, e.g. "WEBKIT_DISABLE_DMABUF_RENDERER=0"
import { spawn } from "node:child_process";
import { mkdir, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { launchApp } from "../../e2e/lib/app.mjs";
import { makeClientFixture } from "../../e2e/lib/clientFixture.mjs";
import { devserver } from "../../e2e/lib/devserver.mjs";
import { harness } from "../../e2e/lib/env.mjs";
import { clearToken, storeToken } from "../../e2e/lib/keyring.mjs";
import { expectPicker } from "../../e2e/lib/picker.mjs";
import { waitFor } from "../../e2e/lib/wait.mjs";

// Selenium is installed for the end-to-end tests, under e2e/.
const { By, until } = createRequire(new URL("../../e2e/package.json", import.meta.url))("selenium-webdriver");

const MiB = 1024 * 1024;
const SIZE_MB = Number(process.env.QH_BENCH_MB || 4096);
const ROUNDS = Number(process.env.QH_BENCH_ROUNDS || 3);
const SCENARIOS = (process.env.QH_BENCH_SCENARIOS || "idle listener dialog dialog-slow portal float toast").split(/\s+/).filter(Boolean);
const DOWNLOAD_SCENARIOS = ["listener", "dialog", "dialog-slow"];
const PORTAL_SCENARIOS = ["portal", "float", "toast"];
const IDLE_MS = 5_000;
const SLOW_MS = 8_000;
const FLOAT_MS = 5_000;
const FILE_SERVER = process.env.QH_BENCH_FILE_SERVER || "";
const APP_ENV = Object.fromEntries(
  (process.env.QH_BENCH_APP_ENV || "").split(/[\s,]+/).filter(Boolean).map((pair) => pair.split(/=(.*)/s).slice(0, 2)),
);
const GOAL_MEDIAN_MS = 20;
// The portal's views aim higher: the display's pace, and no frame that a user would see stutter.
const PORTAL_GOAL = { median: 17, p99: 50 };

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const median = (sorted) =>
  sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;

/**
 * Installs the recorder in the page: frame intervals while `measuring`, events and their batches. A batch is the
 * events one script evaluation delivers: they run back to back, and a microtask queued by the first runs after
 * the last.
 */
async function installRecorder(app) {
  const outcome = await app.execAsync(
    `const done = arguments[0];
     const bench = (window.__bench = { measuring: false, frames: [], events: 0, batches: 0, bytes: 0, start: 0, end: 0,
                                        firstBytes: 0, phases: {} });
     let last = null;
     const tick = (time) => {
       if (bench.measuring && last !== null) bench.frames.push(time - last);
       last = bench.measuring ? time : null;
       requestAnimationFrame(tick);
     };
     requestAnimationFrame(tick);
     let inBatch = false;
     const internals = window.__QH_INTERNALS__;
     const handler = internals.transformCallback(({ payload }) => {
       bench.phases[payload.phase] = (bench.phases[payload.phase] || 0) + 1;
       if (payload.phase === "downloading") {
         bench.events++;
         bench.bytes = payload.overallBytesDownloaded;
         if (!inBatch) {
           inBatch = true;
           bench.batches++;
           queueMicrotask(() => { inBatch = false; });
         }
       } else if (payload.phase === "extracting" && bench.measuring) {
         bench.measuring = false;
         bench.end = performance.now();
       }
     });
     internals.invoke("plugin:event|listen", { event: "download-progress", target: { kind: "Any" }, handler })
       .then(() => done({ ok: true }), (error) => done({ ok: false, error: String(error) }));`,
  );
  if (!outcome.ok) throw new Error(`the recorder could not listen: ${outcome.error}`);
}

function resetRecorder(app) {
  return app.exec(
    `Object.assign(window.__bench, { measuring: false, frames: [], events: 0, batches: 0, bytes: 0, start: 0, end: 0,
                                     firstBytes: 0, phases: {} });`,
  );
}

/** Starts the window of measurement; the "extracting" event ends it. */
function startMeasuring(app) {
  return app.exec("Object.assign(window.__bench, { measuring: true, start: performance.now() });");
}

const readRecorder = (app) => app.exec("return window.__bench");

async function measureIdle(app) {
  await new Promise((resolve) => setTimeout(resolve, 2_000)); // the start page settles (first requests, fonts)
  await resetRecorder(app);
  await app.exec("window.__bench.measuring = true; window.__bench.start = performance.now();");
  await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
  await app.exec("window.__bench.measuring = false; window.__bench.end = performance.now();");
  return readRecorder(app);
}

async function waitForTransfer(app) {
  return waitFor(async () => {
    const bench = await readRecorder(app);
    return bench.end > 0 && bench;
  }, { timeout: 10 * 60_000, interval: 250, message: "the transfer to end" });
}

async function freshFolder(root, round) {
  const dir = path.join(root, `round-${round}`);
  await rm(dir, { recursive: true, force: true });
  await mkdir(dir, { recursive: true });
  return dir;
}

async function listenerRound(app, client, dir) {
  await resetRecorder(app);
  await startMeasuring(app);
  await app.exec(
    `window.__benchDownload = window.__QH_INTERNALS__.invoke("download_client", { manifestUrl: arguments[0], installPath: arguments[1] })
       .then(() => "done", (error) => String(error));`,
    client.manifestUrl,
    dir,
  );
  const bench = await waitForTransfer(app);
  const outcome = await app.execAsync("window.__benchDownload.then(arguments[0])");
  if (outcome !== "done") throw new Error(`the download failed: ${outcome}`);
  return bench;
}

function finder(app) {
  return async (locator) => {
    const element = await app.driver.wait(until.elementLocated(locator), 30_000);
    await app.driver.wait(until.elementIsVisible(element), 30_000);
    return element;
  };
}

/** Opens the download dialog and chooses `dir` as its folder; answers the start button. */
async function openDialogWithFolder(app, dir) {
  const find = finder(app);
  await (await find(By.css('footer button[title="Client herunterladen"]'))).click();
  const picker = await expectPicker(app.pid);
  await (await find(By.css('button[aria-label="Ordner wählen"]'))).click();
  await picker.choose(dir);
  await waitFor(async () => (await (await find(By.css('input[aria-label="Zielordner"]'))).getAttribute("value")) === dir);
  return find(By.xpath('//button[normalize-space(.)="Download starten"]'));
}

async function dialogRound(app, client, dir) {
  const find = finder(app);
  const start = await openDialogWithFolder(app, dir);
  await resetRecorder(app);
  await startMeasuring(app);
  await start.click();
  const bench = await waitForTransfer(app);
  await find(By.xpath('//span[normalize-space(.)="Fertig installiert!"]'));
  await (await find(By.xpath('//button[normalize-space(.)="Schließen"]'))).click();
  return bench;
}

/** A download from the dialog at the slow file server's rate, measured for SLOW_MS, then cancelled. */
async function slowDialogRound(app, client, dir) {
  const find = finder(app);
  await writeFile(path.join(client.servedDir, "manifest.json"), JSON.stringify(client.manifest)); // the devserver's parts
  await devserver.selectScenario("files-slow");
  try {
    const start = await openDialogWithFolder(app, dir);
    await resetRecorder(app);
    await startMeasuring(app);
    await start.click();
    await new Promise((resolve) => setTimeout(resolve, SLOW_MS));
    await app.exec("Object.assign(window.__bench, { measuring: false, end: performance.now() });");
    await (await find(By.xpath('//button[normalize-space(.)="Download abbrechen"]'))).click();
    await find(By.xpath('//span[normalize-space(.)="Abgebrochen — Fortschritt bleibt erhalten"]'));
    await (await find(By.xpath('//button[normalize-space(.)="Schließen"]'))).click();
    return await readRecorder(app);
  } finally {
    await devserver.selectScenario("default");
    await writeFile(path.join(client.servedDir, "manifest.json"), JSON.stringify(client.fastManifest ?? client.manifest));
  }
}

function figures(rounds) {
  const frames = rounds.flatMap((r) => r.frames).sort((a, b) => a - b);
  const seconds = rounds.reduce((sum, r) => sum + (r.end - r.start), 0) / 1000;
  const events = rounds.reduce((sum, r) => sum + r.events, 0);
  const batches = rounds.reduce((sum, r) => sum + r.batches, 0);
  const bytes = rounds.reduce((sum, r) => sum + (r.bytes - r.firstBytes), 0);
  return {
    rounds: rounds.length,
    seconds: Number(seconds.toFixed(2)),
    frames: frames.length,
    frame_median_ms: frames.length ? Number(median(frames).toFixed(2)) : null,
    frame_p99_ms: frames.length ? Number(quantile(frames, 0.99).toFixed(2)) : null,
    frame_max_ms: frames.length ? Number(frames.at(-1).toFixed(2)) : null,
    frames_per_second: Number((frames.length / seconds).toFixed(1)),
    events,
    events_per_second: Math.round(events / seconds),
    bytes_per_event: events ? Math.round(bytes / events) : null,
    batches_per_second: Math.round(batches / seconds),
    events_per_batch: batches ? Number((events / batches).toFixed(1)) : null,
    transfer_mb_per_second: Number((bytes / MiB / seconds).toFixed(1)),
    // The launcher's processes' CPU time per second of measurement, where it was taken.
    cpu_cores: rounds.every((r) => r.cpu !== undefined)
      ? Number((rounds.reduce((sum, r) => sum + r.cpu, 0) / seconds).toFixed(2))
      : null,
  };
}

function print(name, f, goal = { median: GOAL_MEDIAN_MS }) {
  const met =
    f.frame_median_ms !== null &&
    f.frame_median_ms <= goal.median &&
    (goal.p99 === undefined || f.frame_p99_ms <= goal.p99);
  const goalText = `median <= ${goal.median} ms${goal.p99 === undefined ? "" : `, p99 <= ${goal.p99} ms`}`;
  console.log(
    `${name.padEnd(11)} frames: median ${f.frame_median_ms} ms, p99 ${f.frame_p99_ms} ms, max ${f.frame_max_ms} ms ` +
      `(${f.frames} frames, ${f.frames_per_second}/s; goal ${goalText}: ${met ? "met" : "NOT met"})`,
  );
  if (f.cpu_cores !== null) console.log(`${"".padEnd(11)} cpu: ${f.cpu_cores} cores of the launcher and its web processes`);
  if (f.events)
    console.log(
      `${"".padEnd(11)} events: ${f.events_per_second}/s (${f.events} in ${f.seconds} s, ${f.bytes_per_event} bytes each), ` +
        `${f.batches_per_second} deliveries/s with ${f.events_per_batch} events each, transfer ${f.transfer_mb_per_second} MiB/s`,
    );
}

/**
 * Serves the client's parts from the fast file server, and points the manifest (still served by the devserver,
 * where the download dialog asks for it) at that server. Answers a function that stops the server.
 */
async function serveFast(client) {
  const server = spawn(FILE_SERVER, [client.servedDir], { stdio: ["pipe", "pipe", "inherit"] });
  const port = await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.stdout.once("data", (data) => resolve(Number(String(data).trim())));
  });
  client.fastManifest = { ...client.manifest, baseUrl: `http://127.0.0.1:${port}/files/` };
  await writeFile(path.join(client.servedDir, "manifest.json"), JSON.stringify(client.fastManifest));
  return () => server.stdin.end(); // the server ends when its standard input closes
}

async function signedInApp(label = "bench-frames-dialog") {
  const res = await fetch(`${devserver.origin}/__backend/token`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ user: "demo" }),
  });
  await storeToken((await res.json()).token);
  const app = await launchApp({ label, env: APP_ENV });
  await app.driver.wait(until.elementLocated(By.xpath('//button[normalize-space(.)="MoP Spielen"]')), 30_000);
  return app;
}

/** Runs `round(app, folder)` ROUNDS times, each into a fresh folder below `root` that is removed afterwards. */
async function rounds(app, root, round) {
  const measured = [];
  for (let n = 1; n <= ROUNDS; n++) {
    const dir = await freshFolder(root, n);
    const one = await round(app, dir);
    if (process.env.QH_BENCH_VERBOSE)
      console.log(`  round ${n}: ${one.events} events, ${((one.end - one.start) / 1000).toFixed(2)} s, ${one.bytes - one.firstBytes} bytes, ${one.frames.length} frames, phases ${JSON.stringify(one.phases)}`);
    measured.push(one);
    await rm(dir, { recursive: true, force: true });
  }
  return figures(measured);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** CPU seconds (user and system) used so far by the launcher and every process below it (its web processes). */
async function processTreeCpuSeconds(rootPid) {
  const parents = new Map();
  const times = new Map();
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => null);
    if (stat === null) continue;
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parents.set(entry, fields[1]);
    times.set(entry, (Number(fields[11]) + Number(fields[12])) / 100); // clock ticks of 1/100 s
  }
  let total = 0;
  const pending = [String(rootPid)];
  while (pending.length > 0) {
    const pid = pending.pop();
    total += times.get(pid) ?? 0;
    for (const [child, parent] of parents) if (parent === pid) pending.push(child);
  }
  return total;
}

/** `measure()` with the launcher's CPU time over it, as `cpu` seconds beside the recorder's figures. */
async function withCpu(app, measure) {
  const before = await processTreeCpuSeconds(app.pid);
  const bench = await measure();
  return { ...bench, cpu: (await processTreeCpuSeconds(app.pid)) - before };
}

const COLLECTIBLE = 'button[title$="Klicken zum Einsammeln!"]';
const TOAST = '[role="status"][style*="fadeInUp"]';

/** Measures frames for `ms` while nothing else is done to the page. */
async function measureFor(app, ms) {
  await resetRecorder(app);
  await startMeasuring(app);
  await sleep(ms);
  await app.exec("Object.assign(window.__bench, { measuring: false, end: performance.now() });");
  return readRecorder(app);
}

/**
 * The page's random source held at `value` from now on (the spawner reads it at each use): 0.01 lets the next tick
 * show a collectible, 0.5 keeps every tick from it.
 */
function holdRandom(app, value) {
  return app.exec("Math.random = () => arguments[0];", value);
}

/** The page's clock (`Date.now`, which the spawner reads at each use) moved on by `offsetMs`. */
function shiftClock(app, offsetMs) {
  return app.exec(
    `const real = window.__benchRealNow ??= Date.now.bind(Date);
     window.__benchClockOffset = (window.__benchClockOffset ?? 0) + arguments[0];
     Date.now = () => real() + window.__benchClockOffset;`,
    offsetMs,
  );
}

const isPresent = (app, css) => app.exec("return document.querySelector(arguments[0]) !== null", css);

/** One collectible shown (the tick runs every 10 s), floating, measured for FLOAT_MS; then claimed with its toast. */
async function floatAndToastRound(app) {
  await holdRandom(app, 0.01);
  await waitFor(() => isPresent(app, COLLECTIBLE), { timeout: 30_000, interval: 100, message: "a collectible" });
  await holdRandom(app, 0.5);
  const float = await withCpu(app, () => measureFor(app, FLOAT_MS));
  if (!(await isPresent(app, COLLECTIBLE))) throw new Error("the collectible left before the float was measured");

  const toast = await withCpu(app, async () => {
    await resetRecorder(app);
    await startMeasuring(app);
    await app.exec("document.querySelector(arguments[0]).click();", COLLECTIBLE);
    await waitFor(() => isPresent(app, TOAST), { timeout: 10_000, interval: 20, message: "the toast" });
    await waitFor(async () => !(await isPresent(app, TOAST)), { timeout: 10_000, interval: 50, message: "the toast to go" });
    await app.exec("Object.assign(window.__bench, { measuring: false, end: performance.now() });");
    return readRecorder(app);
  });
  // Past the claim's cool-down, so the next round's tick may show one again.
  await shiftClock(app, 121_000);
  return { float, toast };
}

async function runPortalScenarios(results) {
  // The end-to-end devserver holds collectibles back unless asked; the float and the toast need them.
  await devserver.selectScenario("siteevent-spawns");
  const app = await signedInApp("bench-frames-portal");
  try {
    await installRecorder(app);
    await holdRandom(app, 0.5);
    if (SCENARIOS.includes("portal")) {
      await sleep(8_000); // the start-up checks (update, realms, first loads) and their running labels settle
      results.portal = figures([await withCpu(app, () => measureFor(app, IDLE_MS))]);
      print("portal", results.portal, PORTAL_GOAL);
    }
    if (SCENARIOS.includes("float") || SCENARIOS.includes("toast")) {
      const floats = [];
      const toasts = [];
      for (let n = 1; n <= ROUNDS; n++) {
        const round = await floatAndToastRound(app);
        floats.push(round.float);
        toasts.push(round.toast);
      }
      if (SCENARIOS.includes("float")) {
        results.float = figures(floats);
        print("float", results.float, PORTAL_GOAL);
      }
      if (SCENARIOS.includes("toast")) {
        results.toast = figures(toasts);
        print("toast", results.toast, PORTAL_GOAL);
      }
    }
  } finally {
    await app.quit();
    await clearToken();
  }
}

async function runScenarios(client) {
  const results = {};
  if (SCENARIOS.includes("idle") || SCENARIOS.includes("listener")) {
    const app = await launchApp({ label: "bench-frames", env: APP_ENV });
    try {
      await installRecorder(app);
      if (SCENARIOS.includes("idle")) {
        results.idle = figures([await measureIdle(app)]);
        print("idle", results.idle);
      }
      if (SCENARIOS.includes("listener")) {
        const root = path.join(harness.runDir, "tmp", "frames-install");
        results.listener = await rounds(app, root, (a, dir) => listenerRound(a, client, dir));
        print("listener", results.listener);
      }
    } finally {
      await app.quit();
    }
  }
  if (SCENARIOS.includes("dialog") || SCENARIOS.includes("dialog-slow")) {
    const app = await signedInApp();
    try {
      await installRecorder(app);
      const root = path.join(app.profile, "home", "Spiele"); // the folder picker is worked below the home folder
      if (SCENARIOS.includes("dialog")) {
        results.dialog = await rounds(app, root, (a, dir) => dialogRound(a, client, dir));
        print("dialog", results.dialog);
      }
      if (SCENARIOS.includes("dialog-slow")) {
        const dir = await freshFolder(root, "slow");
        results["dialog-slow"] = figures([await slowDialogRound(app, client, dir)]);
        await rm(dir, { recursive: true, force: true });
        print("dialog-slow", results["dialog-slow"]);
      }
    } finally {
      await app.quit();
      await clearToken();
    }
  }
  if (PORTAL_SCENARIOS.some((name) => SCENARIOS.includes(name))) await runPortalScenarios(results);
  return results;
}

async function main() {
  await devserver.selectScenario("default");
  // Only the download scenarios need a client; the portal's run without one.
  const client = DOWNLOAD_SCENARIOS.some((name) => SCENARIOS.includes(name)) ? await makeClient() : null;
  const stopServer = client && FILE_SERVER ? await serveFast(client) : null;
  if (client)
    console.log(
      `frames: parts from ${stopServer ? "the fast file server" : "the devserver"}, launcher environment ${JSON.stringify(APP_ENV)}`,
    );
  let results;
  try {
    results = await runScenarios(client);
  } finally {
    stopServer?.();
  }
  const out = path.join(harness.artifacts, "frames.json");
  await mkdir(path.dirname(out), { recursive: true });
  const setup = client
    ? { size_mb: SIZE_MB, parts: client.parts.length, server: stopServer ? "fast" : "devserver", app_env: APP_ENV }
    : { app_env: APP_ENV };
  await writeFile(out, JSON.stringify({ ...setup, ...results }, null, 2) + "\n");
  console.log(`frames: written to ${out}`);
}

async function makeClient() {
  console.log(`frames: making a ${SIZE_MB} MiB client`);
  const dataFiles = {};
  for (let left = SIZE_MB, n = 1; left > 0; left -= 1024, n++) dataFiles[`Data/common-${n}.MPQ`] = Math.min(1024, left) * MiB;
  const client = { ...(await makeClientFixture({ volumeBytes: Math.max(1, Math.round(SIZE_MB / 8)) * MiB, dataFiles })) };
  await rm(client.sourceDir, { recursive: true, force: true }); // only the parts are needed from here on
  return client;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
