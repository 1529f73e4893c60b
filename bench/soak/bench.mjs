// Soak of the signed-in launcher: the portal stays open for QH_SOAK_SECONDS with every poll of its views running
// against the devserver, and with what ALL_STEPS opens held open the whole time. Runs inside the end-to-end
// environment (bench/soak/run).
//
// Every SAMPLE_SECONDS it reads the resident memory of the launcher and of each of its descendants (WebKit's web
// and network processes) from /proc, a few counters from the page, and the devserver's request log. Over the whole
// run a requestAnimationFrame loop in the page files the frame intervals into a histogram allocated once.
// Figures: resident memory per process at the start, at 60 s and at the end, its growth from 60 s to the end per
// process and in sum; frame interval median, p95 and p99; requests per endpoint over the run.
//
//   QH_SOAK_SECONDS (default 600), QH_SOAK_SAMPLE_SECONDS (default 10), QH_SOAK_USER (default "demo"),
//   QH_SOAK_STEPS: the keys of the steps to run (default all of ALL_STEPS), e.g. "support" for the view alone,
//   QH_SOAK_APP_ENV: extra variables for the launcher, e.g. "WEBKIT_DISABLE_DMABUF_RENDERER=0"
//   QH_SOAK_FRAMES=0: no frame recorder (its requestAnimationFrame loop grows WebKit's memory by itself)
import { mkdir, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { cpus, loadavg } from "node:os";
import path from "node:path";
import { launchApp } from "../../e2e/lib/app.mjs";
import { devserver } from "../../e2e/lib/devserver.mjs";
import { harness } from "../../e2e/lib/env.mjs";
import { clearToken } from "../../e2e/lib/keyring.mjs";
import { signInAs } from "../../e2e/lib/signin.mjs";
import { waitFor } from "../../e2e/lib/wait.mjs";
import { BINS_PER_MS, frameFigures, installRecorder, readFrames, readSample, startFrames } from "./page.mjs";
import { processTree, residentMemory } from "./proc.mjs";
import { RequestCounter } from "./requests.mjs";

// Selenium is installed for the end-to-end tests, under e2e/.
const { By } = createRequire(new URL("../../e2e/package.json", import.meta.url))("selenium-webdriver");

const SECONDS = Number(process.env.QH_SOAK_SECONDS || 600);
const SAMPLE_SECONDS = Number(process.env.QH_SOAK_SAMPLE_SECONDS || 10);
const USER = process.env.QH_SOAK_USER || "demo";
// Whether the page records its frame intervals: its requestAnimationFrame loop grows WebKit's memory by itself,
// so memory is measured in a run without it (QH_SOAK_FRAMES=0) and frames in a run with it.
const FRAMES = process.env.QH_SOAK_FRAMES !== "0";
const APP_ENV = Object.fromEntries(
  (process.env.QH_SOAK_APP_ENV || "").split(/[\s,]+/).filter(Boolean).map((pair) => pair.split(/=(.*)/s).slice(0, 2)),
);
const BASELINE_SECONDS = 60;
const TREND_MIN_SECONDS = 180;
/** A long frame is put down to a request or a sample that came at most this long before the frame began. */
const CAUSE_LEAD_MS = 250;
const GOAL_GROWTH_MIB = 5;
const GOAL_MEDIAN_MS = 17;
const MiB = 1024 * 1024;

// ---- The scenario ----------------------------------------------------------------------------------------------

const button = (text, within = "") => By.xpath(`${within}//button[normalize-space(.)="${text}"]`);

/**
 * What the soak opens once the portal shows, in this order, and keeps open for the whole run. `presses` are the
 * controls pressed one after the other; when the first is not on screen the step is reported and left out, and
 * `unless` leaves it out when the step with that key has opened. `probe` is a page expression that is true while
 * what the step opened is open; it is checked at every sample. Views come before drop-downs: a press outside an
 * open drop-down closes it.
 */
const ALL_STEPS = [
  {
    key: "staff-tickets",
    name: "staff ticket view",
    presses: [button("GM Panel", "//header"), button("Tickets", "//main")],
    missing: 'no "GM Panel" button (the user is not staff)',
    probe: `!!document.querySelector('main[data-view="GM Panel"]') &&
      [...document.querySelectorAll("main button, main [role=tab]")].some((tab) => tab.textContent.trim() === "Tickets" &&
        tab.getAttribute("aria-selected") !== "false" && tab.getAttribute("aria-pressed") !== "false")`,
  },
  {
    key: "support",
    name: "support view",
    unless: "staff-tickets",
    presses: [button("Support", "//header")],
    missing: 'the title bar has no "Support" entry',
    probe: `!!document.querySelector('main[data-view="Support"]')`,
  },
  {
    key: "shoutbox",
    name: "shoutbox drop-down",
    presses: [By.css('button[aria-label="Shoutbox"], button[title="Shoutbox"]')],
    missing: 'the user bar has no button labelled "Shoutbox"',
    probe:
      `!!document.querySelector('input[placeholder="Nachricht schreiben..."]') || ` +
      `!!document.querySelector('button[aria-label="Shoutbox"][aria-expanded="true"], button[title="Shoutbox"][aria-expanded="true"]')`,
  },
];

const STEP_KEYS = (process.env.QH_SOAK_STEPS ?? "").split(/[\s,]+/).filter(Boolean);
const OPEN_STEPS = STEP_KEYS.length ? ALL_STEPS.filter((step) => STEP_KEYS.includes(step.key)) : ALL_STEPS;

/**
 * The polls that run while signed in, with their period in seconds: the request counts are held against them.
 * `while` is the key of the step whose view runs the poll; without it the poll runs whatever shows. Polls that share an
 * endpoint are counted together.
 */
const POLLS = [
  { name: "realm status", endpoint: "GET /api/status", every: 60 },
  { name: "shoutbox", endpoint: "GET /api/shoutbox", every: 5 },
  { name: "vote overview", endpoint: "GET /api/vote/overview", every: 300 },
  { name: "collectible event reload", endpoint: "GET /api/siteevents/active", every: 60 },
  { name: "support notifier", endpoint: "GET /api/support-chats", every: 25 },
  { name: "ticket list", endpoint: "GET /api/support-chats", every: 30, while: "support" },
  { name: "staff ticket list", endpoint: "GET /api/support-chats", every: 30, while: "staff-tickets" },
];

// ---- Running it -----------------------------------------------------------------------------------------------

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mib = (bytes) => (bytes === null || bytes === undefined ? null : Number((bytes / MiB).toFixed(2)));

/**
 * Waits for the portal with the user's record applied: the user bar shows the user's name (staff buttons such as
 * "GM Panel" appear only then). The name comes from the backend, asked before the counting starts.
 */
async function waitForPortal(app, token) {
  const { body } = await devserver.api("GET", "/me", { token });
  const name = body?.user?.name;
  if (typeof name !== "string" || name === "") throw new Error(`the backend knows no name for "${USER}"`);
  await waitFor(
    async () => {
      for (const element of await app.driver.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(name)}]`)))
        if (await element.isDisplayed()) return true;
      return false;
    },
    { timeout: 30_000, message: `the portal showing the user "${name}"` },
  );
}

/** The first displayed element `locator` finds, waiting up to `timeout` ms; null when there is none. */
async function displayed(app, locator, timeout) {
  return waitFor(
    async () => {
      for (const element of await app.driver.findElements(locator)) if (await element.isDisplayed()) return element;
      return null;
    },
    { timeout, interval: 200 },
  ).catch(() => null);
}

/** Presses the step's controls and waits for its probe; answers "opened", "missing" or "did not open". */
async function openStep(app, step) {
  for (const [n, locator] of step.presses.entries()) {
    // The first control is on screen with the portal or not at all; later ones come with what the first opened.
    const control = await displayed(app, locator, n === 0 ? 0 : 10_000);
    if (!control) return n === 0 ? "missing" : "did not open";
    await control.click();
  }
  const opened = await waitFor(() => app.exec(`return ${step.probe}`), { timeout: 10_000 }).then(
    () => true,
    () => false,
  );
  return opened ? "opened" : "did not open";
}

/** One sample: resident memory of every process of the launcher's tree, the page's counters. */
async function takeSample(app, t) {
  const processes = {};
  for (const { pid, program } of await processTree(app.pid)) {
    const memory = await residentMemory(pid);
    if (memory) processes[pid] = { program, ...memory };
  }
  const page = await readSample(app);
  return { t, processes, ...page };
}

/** Names per process id: the program, numbered when several processes run the same one. */
function processNames(samples) {
  const programs = new Map();
  for (const sample of samples)
    for (const [pid, { program }] of Object.entries(sample.processes)) programs.set(Number(pid), program);
  const names = new Map();
  const seen = new Map();
  const total = (program) => [...programs.values()].filter((p) => p === program).length;
  for (const [pid, program] of [...programs].sort((a, b) => a[0] - b[0])) {
    const n = (seen.get(program) ?? 0) + 1;
    seen.set(program, n);
    names.set(pid, total(program) > 1 ? `${program} #${n}` : program);
  }
  return names;
}

/** Least-squares slope of `values` over `times` (seconds), per second; null for fewer than two points. */
function slope(times, values) {
  if (times.length < 2) return null;
  const mt = times.reduce((a, b) => a + b, 0) / times.length;
  const mv = values.reduce((a, b) => a + b, 0) / values.length;
  let num = 0;
  let den = 0;
  for (let i = 0; i < times.length; i++) {
    num += (times[i] - mt) * (values[i] - mv);
    den += (times[i] - mt) ** 2;
  }
  return den ? num / den : null;
}

function memoryFigures(samples) {
  const first = samples[0];
  const last = samples.at(-1);
  const baseline = samples.find((s) => s.t === BASELINE_SECONDS) ?? last;
  const names = processNames(samples);
  const of = (sample, pid, key = "rss") => sample.processes[pid]?.[key] ?? null;
  const processes = [...names].map(([pid, name]) => {
    const start = samples.find((s) => s.processes[pid]);
    return {
      name,
      pid,
      start_mib: mib(of(start, pid)),
      at_60s_mib: mib(of(baseline, pid)),
      end_mib: mib(of(last, pid)),
      growth_mib: of(last, pid) !== null ? mib(of(last, pid) - (of(baseline, pid) ?? 0)) : null,
      anon_growth_mib: of(last, pid, "anon") !== null ? mib(of(last, pid, "anon") - (of(baseline, pid, "anon") ?? 0)) : null,
      ended: of(last, pid) === null,
    };
  });
  const sum = (sample, key = "rss") => Object.values(sample.processes).reduce((total, p) => total + p[key], 0);
  const later = samples.filter((s) => s.t >= baseline.t);
  // The heap rises and falls with the collector, so two points depend on where in that cycle they fall. Steadier:
  // the lowest sum in the last third of the samples from 60 s on against the lowest in the first third, and a
  // straight line through all of them, once there are enough.
  const third = Math.floor(later.length / 3);
  const lowest = (part) => Math.min(...part.map((s) => sum(s)));
  const lowWater = third >= 2 ? lowest(later.slice(-third)) - lowest(later.slice(0, third)) : null;
  const perSecond =
    last.t - baseline.t >= TREND_MIN_SECONDS
      ? slope(
          later.map((s) => s.t),
          later.map((s) => sum(s)),
        )
      : null;
  return {
    processes,
    sum: {
      start_mib: mib(sum(first)),
      at_60s_mib: mib(sum(baseline)),
      end_mib: mib(sum(last)),
      growth_mib: mib(sum(last) - sum(baseline)),
      anon_growth_mib: mib(sum(last, "anon") - sum(baseline, "anon")),
      low_water_growth_mib: mib(lowWater),
      trend_mib_per_10_min: perSecond === null ? null : mib(perSecond * 600),
    },
  };
}

/** Requests seen per polled endpoint against the ticks due in `seconds` of the polls that ran there. */
function pollFigures(counter, seconds, steps) {
  const opened = (key) => steps.some((step) => step.key === key && step.outcome === "opened");
  const running = POLLS.filter((poll) => !poll.while || opened(poll.while));
  const endpoints = [...new Set(running.map((poll) => poll.endpoint))];
  return endpoints.map((endpoint) => {
    const polls = running.filter((poll) => poll.endpoint === endpoint);
    const requests = counter.countOf(endpoint);
    // Each timer ticks once per period; where the run starts in its period decides whether one more falls in.
    const expected = polls.reduce((sum, poll) => sum + Math.floor(seconds / poll.every), 0);
    const ran = expected === 0 ? null : requests >= Math.max(1, expected - polls.length);
    return { name: polls.map((poll) => poll.name).join(" + "), endpoint, every_seconds: polls.map((poll) => poll.every), requests, expected, ran };
  });
}

/**
 * What came just before or during each long frame: a request of a polled endpoint (its reply is drawn then) or a
 * sample (the measuring's own script in the page). A frame counts once for each cause it meets.
 */
function longFrameCauses(longFrames, causes) {
  const counts = Object.fromEntries(causes.map(({ name }) => [name, 0]));
  let none = 0;
  for (const [end, interval] of longFrames) {
    const begin = end - interval;
    let met = false;
    for (const { name, times } of causes)
      if (times.some((time) => time >= begin - CAUSE_LEAD_MS && time <= end)) {
        counts[name]++;
        met = true;
      }
    if (!met) none++;
  }
  return { lead_ms: CAUSE_LEAD_MS, frames: longFrames.length, by_cause: counts, none };
}

/** The frame lines of the summary. */
function printFrames(frames) {
  const medianMet = frames.median_ms !== null && frames.median_ms <= GOAL_MEDIAN_MS ? "met" : "NOT met";
  console.log(
    `\nframe intervals: median ${frames.median_ms} ms, p95 ${frames.p95_ms} ms, p99 ${frames.p99_ms} ms, max ${frames.max_ms} ms ` +
      `(${frames.frames} frames, ${frames.frames_per_second}/s, ${frames.long_frames} over ${frames.long_frame_ms} ms; ` +
      `goal median <= ${GOAL_MEDIAN_MS} ms: ${medianMet})`,
  );
  const causes = frames.long_frame_causes;
  if (causes.frames) {
    const met = Object.entries(causes.by_cause).filter(([, count]) => count > 0);
    console.log(
      `  long frames that began at most ${causes.lead_ms} ms after, or ran during: ` +
        [...met.map(([cause, count]) => `${cause} ${count}`), `nothing of these ${causes.none}`].join(", "),
    );
  }
}

function printSummary(result) {
  const { memory, frames, polls, steps } = result;
  // Columns padded to their widest cell; figures to the right, words to the left.
  const table = (rows) => {
    if (rows.length === 0) return console.log("  (none)");
    const widths = rows[0].map((_, col) => Math.max(...rows.map((row) => String(row[col]).length)));
    const figure = (cell) => /^[+-]?[\d.]+$/.test(String(cell));
    for (const row of rows)
      console.log(
        "  " +
          row
            .map((cell, col) => (figure(cell) ? String(cell).padStart(widths[col]) : String(cell).padEnd(widths[col])))
            .join("  ")
            .trimEnd(),
      );
  };
  const show = (value) => (value === null ? "-" : value.toFixed(1));
  const signed = (value) => (value === null ? "-" : (value >= 0 ? "+" : "") + value.toFixed(2));
  const { machine } = result;
  console.log(
    `\nsoak: ${result.seconds} s signed in as "${result.user}", samples every ${result.sample_seconds} s; ` +
      `machine load ${machine.load_at_start.toFixed(1)} at the start, ${machine.load_at_end.toFixed(1)} at the end ` +
      `(${machine.processors} processors)`,
  );
  console.log("\nopened:");
  for (const step of steps)
    console.log(
      `  ${step.name}: ${step.outcome}` +
        (step.outcome === "missing" ? ` (${step.missing}; left out)` : "") +
        (step.outcome === "opened" ? `, still open at ${step.open_samples} of ${step.samples} samples` : ""),
    );
  console.log("\nresident memory (MiB; growth from 60 s to the end, in all and in anonymous memory):");
  table([
    ["process", "start", "60 s", "end", "growth", "anon"],
    ...memory.processes.map((p) => [
      `${p.name} (${p.pid})${p.ended ? " ended" : ""}`,
      show(p.start_mib),
      show(p.at_60s_mib),
      show(p.end_mib),
      signed(p.growth_mib),
      signed(p.anon_growth_mib),
    ]),
    ["sum", show(memory.sum.start_mib), show(memory.sum.at_60s_mib), show(memory.sum.end_mib), signed(memory.sum.growth_mib), signed(memory.sum.anon_growth_mib)],
  ]);
  const growthMet = memory.sum.growth_mib <= GOAL_GROWTH_MIB ? "met" : "NOT met";
  console.log(`  growth in sum ${signed(memory.sum.growth_mib)} MiB (goal <= ${GOAL_GROWTH_MIB} MiB: ${growthMet})`);
  if (memory.sum.low_water_growth_mib !== null)
    console.log(`  low-water mark, last third against first third from 60 s: ${signed(memory.sum.low_water_growth_mib)} MiB`);
  if (memory.sum.trend_mib_per_10_min !== null)
    console.log(`  trend from 60 s: ${signed(memory.sum.trend_mib_per_10_min)} MiB per 10 min`);
  if (frames) printFrames(frames);
  else console.log("\nframe intervals: none (the launcher ended before they could be read)");
  console.log("\npolls:");
  table(
    polls.map((poll) => [
      poll.name,
      poll.endpoint,
      poll.requests,
      `requests, every ${poll.every_seconds.join(" s + ")} s:`,
      poll.expected,
      "due,",
      poll.ran === null ? "not due in a run this short" : poll.ran ? "ran" : "DID NOT RUN",
    ]),
  );
  console.log("\nrequests per endpoint during the run:");
  table(Object.entries(result.requests).map(([endpoint, count]) => [endpoint, count]));
  if (result.request_log_overflowed) console.log("  (the devserver's request log dropped entries between samples: counts are low)");
  if (result.ended_early) console.log(`\nthe launcher ended after ${result.ended_early} s; the figures stop there`);
}

/** 0, SAMPLE_SECONDS, 2 × SAMPLE_SECONDS, ... and SECONDS itself, the last. */
function sampleTimes() {
  const times = [];
  for (let t = 0; t < SECONDS; t += SAMPLE_SECONDS) times.push(t);
  times.push(SECONDS);
  return times;
}

/** Runs the steps in order; answers each one's outcome. */
async function openSteps(app) {
  const steps = [];
  for (const step of OPEN_STEPS) {
    const instead = steps.find((done) => done.key === step.unless && done.outcome === "opened");
    const outcome = instead ? `left out (the ${instead.name} is open)` : await openStep(app, step);
    console.log(`soak: ${step.name}: ${outcome}${outcome === "missing" ? ` (${step.missing}; left out)` : ""}`);
    steps.push({ key: step.key, name: step.name, outcome, missing: step.missing });
  }
  return steps;
}

/**
 * Samples at sampleTimes() from now on, reading the request log after each sample. Answers the samples, when each
 * was taken (ms since the epoch) and, when the launcher ended before the last, after how many seconds.
 */
async function sampleRun(app, counter) {
  const t0 = Date.now();
  const samples = [];
  const sampledAt = [];
  const ended = () => ({ samples, sampledAt, endedEarly: Math.round((Date.now() - t0) / 1000) });
  for (const t of sampleTimes()) {
    await sleep(Math.max(0, t0 + t * 1000 - Date.now()));
    if (!(await app.isRunning())) return ended();
    sampledAt.push(Date.now());
    let sample;
    try {
      sample = await takeSample(app, t);
    } catch (error) {
      if (await app.isRunning()) throw error;
      return ended(); // the launcher ended while it was sampled
    }
    samples.push(sample);
    await counter.read();
    if (sample.t % 60 === 0 || sample.t === SECONDS) {
      const parts = Object.values(sample.processes).map((p) => `${p.program} ${(p.rss / MiB).toFixed(1)}`);
      console.log(`soak: ${sample.t} s: ${parts.join(", ")} MiB; ${sample.frames} frames; ${sample.elements} elements`);
    }
  }
  return { samples, sampledAt, endedEarly: null };
}

async function soak(app, token) {
  await waitForPortal(app, token);
  await installRecorder(
    app,
    OPEN_STEPS.map((step) => step.probe),
    { frames: FRAMES },
  );
  const steps = await openSteps(app);
  await app.screenshot("soak-start");

  const counter = new RequestCounter();
  const beforeRun = await counter.start();
  const loadAtStart = loadavg()[0];
  await startFrames(app);
  const { samples, sampledAt, endedEarly } = await sampleRun(app, counter);
  if (samples.length === 0) throw new Error("the launcher ended before the first sample");
  const seconds = samples.at(-1).t;
  // With the launcher gone the page's figures are gone too; what was sampled up to then still counts.
  const recorded = endedEarly === null && FRAMES ? await readFrames(app) : null;
  if (endedEarly === null) await app.screenshot("soak-end");
  const polled = [...new Set(POLLS.map((poll) => poll.endpoint))];
  const frames = recorded && {
    ...frameFigures(recorded, Math.max(seconds, 1)),
    long_frame_causes: longFrameCauses(recorded.longFrames, [
      ...polled.map((endpoint) => ({ name: endpoint, times: counter.timesOf(endpoint) })),
      { name: "sample", times: sampledAt },
    ]),
    // The filled bins of the histogram: frames per bin, keyed by where the bin starts (ms).
    histogram: Object.fromEntries(recorded.filled.map(([bin, count]) => [(bin / BINS_PER_MS).toFixed(1), count])),
  };

  return {
    when: new Date().toISOString(),
    user: USER,
    seconds,
    sample_seconds: SAMPLE_SECONDS,
    app_env: APP_ENV,
    ended_early: endedEarly,
    // The machine's load (one-minute average) against its processors: frame figures suffer from a busy machine.
    machine: { processors: cpus().length, load_at_start: loadAtStart, load_at_end: loadavg()[0] },
    steps: steps.map((step) => ({
      ...step,
      samples: samples.length,
      open_samples: samples.filter((s) => s.open[steps.indexOf(step)]).length,
    })),
    memory: memoryFigures(samples),
    frames,
    polls: pollFigures(counter, seconds, steps),
    requests: counter.counts(),
    requests_before_run: beforeRun,
    request_log_overflowed: counter.overflowed,
    samples: samples.map(({ t, processes, frames: count, long, elements, open }) => ({
      t,
      rss_mib: Object.fromEntries(Object.entries(processes).map(([pid, p]) => [`${p.program} ${pid}`, mib(p.rss)])),
      frames: count,
      long_frames: long,
      elements,
      open,
    })),
  };
}

async function main() {
  const unknown = STEP_KEYS.filter((key) => !ALL_STEPS.some((step) => step.key === key));
  if (unknown.length)
    throw new Error(`QH_SOAK_STEPS: no step ${unknown.join(", ")} (steps: ${ALL_STEPS.map((step) => step.key).join(", ")})`);
  if (!(SECONDS > BASELINE_SECONDS) || !(SAMPLE_SECONDS > 0) || BASELINE_SECONDS % SAMPLE_SECONDS !== 0)
    throw new Error(
      `QH_SOAK_SECONDS must be above ${BASELINE_SECONDS} and QH_SOAK_SAMPLE_SECONDS must divide ${BASELINE_SECONDS} ` +
        `(the growth is taken from ${BASELINE_SECONDS} s on)`,
    );
  await devserver.selectScenario("default");
  console.log(`soak: ${SECONDS} s signed in as "${USER}", launcher environment ${JSON.stringify(APP_ENV)}`);
  let token = null;
  const app = await launchApp({ label: "bench-soak", env: APP_ENV, setup: async () => (token = await signInAs(USER)) });
  let result;
  try {
    result = await soak(app, token);
  } finally {
    await app.quit();
    await clearToken();
  }
  printSummary(result);
  const out = path.join(harness.artifacts, "soak.json");
  await mkdir(path.dirname(out), { recursive: true });
  await writeFile(out, JSON.stringify(result, null, 2) + "\n");
  console.log(`\nsoak: written to ${out}`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
