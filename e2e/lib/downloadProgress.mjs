// "download-progress" as a page listener sees it, and download_client calls that run in the page while the test
// goes on. The page keeps what it receives in window.__qhProgress (each event's keys, its payload as JSON text
// written in the page, so that key order survives, and the time it arrived); the test takes it out in batches.
import { waitFor } from "./wait.mjs";

export const PROGRESS_EVENT = "download-progress";

/** Wire form of a progress payload, keys in their order (used to check every recorded event). */
export const PROGRESS_WIRE =
  /^\{"partIndex":(0|[1-9]\d*),"partsTotal":(0|[1-9]\d*),"partName":"(?:[^"\\]|\\.)*","overallBytesDownloaded":(0|[1-9]\d*),"overallBytesTotal":(0|[1-9]\d*),"phase":"(downloading|extracting|done|cancelled)"\}$/;

/**
 * Subscribes a recorder in the page through the event plugin, as the page's own code does. Answers the
 * listener's event id. Calling it again adds a second recorder that writes to the same list.
 */
export async function listenToProgress(app) {
  const outcome = await app.execAsync(
    `const [name, done] = arguments;
     const internals = window.__QH_INTERNALS__;
     window.__qhProgress = window.__qhProgress || [];
     const handler = internals.transformCallback((event) => {
       window.__qhProgress.push({
         keys: Object.keys(event),
         event: event.event,
         id: event.id,
         json: JSON.stringify(event.payload),
         at: performance.now(),
       });
     });
     internals.invoke("plugin:event|listen", { event: name, target: { kind: "Any" }, handler })
       .then((id) => done({ ok: true, id }), (error) => done({ ok: false, error: String(error) }));`,
    PROGRESS_EVENT,
  );
  if (!outcome.ok) throw new Error(`listen for ${PROGRESS_EVENT} failed: ${outcome.error}`);
  return outcome.id;
}

/** Takes the events recorded since the last call: [{keys, event, id, json, payload, at}]. */
export async function takeProgress(app) {
  const taken = await app.exec("const list = window.__qhProgress || []; window.__qhProgress = []; return list;");
  return taken.map((entry) => ({ ...entry, payload: JSON.parse(entry.json) }));
}

/**
 * Collects events until one satisfies `until` (given the list so far); answers every event taken.
 * @param {(events: object[]) => boolean} until
 */
export async function collectProgress(app, until, { timeout = 60_000, message = "progress events" } = {}) {
  const events = [];
  await waitFor(
    async () => {
      events.push(...(await takeProgress(app)));
      return until(events);
    },
    { timeout, interval: 50, message },
  );
  return events;
}

/** Starts download_client in the page and returns at once; `downloadOutcome` tells how it settled. */
export async function startDownloadInPage(app, manifestUrl, installPath) {
  await app.exec(
    `window.__qhDownload = { settled: false };
     window.__QH_INTERNALS__.invoke("download_client", { manifestUrl: arguments[0], installPath: arguments[1] }).then(
       (value) => { window.__qhDownload = { settled: true, ok: true, value: value === undefined ? null : value }; },
       (error) => { window.__qhDownload = { settled: true, ok: false, error }; });`,
    manifestUrl,
    installPath,
  );
}

/** Waits until the download started by startDownloadInPage has settled: {ok, value} or {ok: false, error}. */
export function downloadOutcome(app, { timeout = 60_000 } = {}) {
  return waitFor(
    async () => {
      const state = await app.exec("return window.__qhDownload || null");
      return state && state.settled ? state : null;
    },
    { timeout, interval: 50, message: "download_client to settle" },
  );
}
