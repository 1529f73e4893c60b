// The page side of the soak: a requestAnimationFrame loop that files every frame interval into a histogram
// allocated once (so that measuring for an hour grows nothing), and the probes that tell whether what the scenario
// opened is still open. The loop itself makes the web view draw every frame, and WebKit's memory grows with
// that (about 5 MiB a minute here, with or without the portal's views); QH_SOAK_FRAMES=0 leaves it out, so that a
// run measures the memory of the portal as users leave it, and a second run measures the frames.

/** Histogram bins per millisecond (0.1 ms each), and the longest interval with bins of its own (longer ones share
 * the last bin). */
export const BINS_PER_MS = 10;
export const TOP_MS = 1000;
/** A frame interval above this counts as a long frame (a visible stall). */
export const LONG_FRAME_MS = 50;
/** How many long frames keep their time (the first ones of the run). */
const LONG_TIMES_KEPT = 4096;

/**
 * Installs the recorder (window.__soak) and the probes: page expressions that are true while their view is open.
 * Recording starts with startFrames.
 */
export function installRecorder(app, probes, { frames = true } = {}) {
  const probeList = probes.map((expression) => `() => (${expression})`).join(",\n");
  return app.exec(
    `const [binsPerMs, topMs, longMs, longKept] = arguments;
     const bins = new Uint32Array(topMs * binsPerMs + 1);
     const longAt = new Float64Array(2 * longKept);
     const soak = (window.__soak = {
       recording: false, stopped: false, bins, longAt, count: 0, long: 0, max: 0, sum: 0, last: -1,
       probes: [${probeList}],
     });
     const tick = (time) => {
       if (soak.recording) {
         if (soak.last >= 0) {
           const interval = time - soak.last;
           bins[Math.min(bins.length - 1, Math.floor(interval * binsPerMs))]++;
           soak.count++;
           soak.sum += interval;
           if (interval > longMs) {
             if (soak.long < longKept) {
               longAt[2 * soak.long] = performance.timeOrigin + time;
               longAt[2 * soak.long + 1] = interval;
             }
             soak.long++;
           }
           if (interval > soak.max) soak.max = interval;
         }
         soak.last = time;
       }
       if (!soak.stopped) requestAnimationFrame(tick);
     };
     if (arguments[4]) requestAnimationFrame(tick);`,
    BINS_PER_MS,
    TOP_MS,
    LONG_FRAME_MS,
    LONG_TIMES_KEPT,
    frames,
  );
}

export function startFrames(app) {
  return app.exec("Object.assign(window.__soak, { recording: true, last: -1 });");
}

/** A few numbers per sample: frames so far, long frames so far, elements in the document, each probe's answer. */
export function readSample(app) {
  return app.exec(
    `const soak = window.__soak;
     const open = soak.probes.map((probe) => { try { return !!probe(); } catch { return false; } });
     return { frames: soak.count, long: soak.long, elements: document.getElementsByTagName("*").length, open };`,
  );
}

/**
 * Stops recording and answers the histogram as [bin, count] pairs of its filled bins, with count, long, max, sum,
 * and `longFrames`: each long frame as [when it ended (ms since the epoch, as Date.now() counts), its interval].
 */
export function readFrames(app) {
  return app.exec(
    `const soak = window.__soak;
     Object.assign(soak, { recording: false, stopped: true });
     const filled = [];
     for (let bin = 0; bin < soak.bins.length; bin++) if (soak.bins[bin]) filled.push([bin, soak.bins[bin]]);
     const longFrames = [];
     for (let i = 0; i < Math.min(soak.long, soak.longAt.length / 2); i++)
       longFrames.push([soak.longAt[2 * i], soak.longAt[2 * i + 1]]);
     return { filled, longFrames, count: soak.count, long: soak.long, max: soak.max, sum: soak.sum };`,
  );
}

/**
 * Figures from the histogram: median, p95 and p99 (the start of the bin the quantile falls into, less than a bin
 * below the interval itself; WebKit's frame times come in whole milliseconds, so for it the start is exact), the
 * mean and the longest interval (exact).
 */
export function frameFigures({ filled, count, long, max, sum }, seconds) {
  const quantile = (q) => {
    if (count === 0) return null;
    const rank = Math.min(count - 1, Math.floor(q * count));
    let seen = 0;
    for (const [bin, n] of filled) {
      seen += n;
      if (seen > rank) return round(bin / BINS_PER_MS);
    }
    return null;
  };
  return {
    frames: count,
    frames_per_second: round(count / seconds, 1),
    median_ms: quantile(0.5),
    p95_ms: quantile(0.95),
    p99_ms: quantile(0.99),
    mean_ms: count ? round(sum / count) : null,
    max_ms: count ? round(max) : null,
    long_frames: long,
    long_frame_ms: LONG_FRAME_MS,
  };
}

function round(value, digits = 2) {
  return Number(value.toFixed(digits));
}
