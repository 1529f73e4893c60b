// download_client from the real page against the devserver's file server: a multi-part 7z client, the
// "download-progress" events a page listener receives, cancel and resume, and failures the page is told about.
import assert from "node:assert/strict";
import { mkdir, readdir, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { useApp } from "../lib/app.mjs";
import { makeClientFixture } from "../lib/clientFixture.mjs";
import { devserver } from "../lib/devserver.mjs";
import {
  collectProgress,
  downloadOutcome,
  listenToProgress,
  PROGRESS_EVENT,
  PROGRESS_WIRE,
  startDownloadInPage,
  takeProgress,
} from "../lib/downloadProgress.mjs";
import { makeTempDir } from "../lib/tmp.mjs";
import { waitFor } from "../lib/wait.mjs";

const isEnd = (phase) => (events) => events.some((e) => e.payload.phase === phase);

/** The exact wire text of an event that names no part ("extracting", "done"). */
const wholeEvent = (client, phase) =>
  JSON.stringify({
    partIndex: client.parts.length,
    partsTotal: client.parts.length,
    partName: "",
    overallBytesDownloaded: client.totalBytes,
    overallBytesTotal: client.totalBytes,
    phase,
  });

/** Every event is one delivery of our listener with a payload in the exact wire form. */
function assertDeliveries(events, listenerId) {
  for (const e of events) {
    assert.deepEqual(e.keys, ["event", "id", "payload"]);
    assert.equal(e.event, PROGRESS_EVENT);
    assert.equal(e.id, listenerId);
    assert.match(e.json, PROGRESS_WIRE);
  }
}

/**
 * Checks the "downloading" events of one download: each names its part and index, the totals never change, the
 * byte count never drops and grows by what the parts hold; `from` is the count the download started at.
 */
function assertDownloading(client, downloading, { from = 0, firstIndex = 0 } = {}) {
  assert.ok(downloading.length > 0, "at least one downloading event");
  let previous = { partIndex: firstIndex, overall: from };
  for (const { payload } of downloading) {
    assert.equal(payload.phase, "downloading");
    assert.equal(payload.partsTotal, client.parts.length);
    assert.equal(payload.overallBytesTotal, client.totalBytes);
    assert.equal(payload.partName, client.parts[payload.partIndex], `name of part ${payload.partIndex}`);
    assert.ok(payload.partIndex >= previous.partIndex, "parts come in manifest order");
    assert.ok(payload.overallBytesDownloaded >= previous.overall, "the byte count never drops");
    // Within a part the count stays inside that part's share of the total.
    const before = client.partSizes.slice(0, payload.partIndex).reduce((a, b) => a + b, 0);
    assert.ok(payload.overallBytesDownloaded > before || payload.overallBytesDownloaded === previous.overall);
    assert.ok(payload.overallBytesDownloaded <= before + client.partSizes[payload.partIndex]);
    previous = { partIndex: payload.partIndex, overall: payload.overallBytesDownloaded };
  }
}

/** The file server requests of part `name` since the log was cleared: [[method, range or null]]. */
async function partRequests(client, name) {
  const log = await devserver.requests();
  return log.filter((entry) => entry.path === client.partPath(name)).map((entry) => [entry.method, entry.headers.range ?? null]);
}

describe("download_client from the page", () => {
  const app = useApp();
  let client;
  let listenerId;

  before(async () => {
    await devserver.selectScenario("default");
    client = await makeClientFixture();
    listenerId = await listenToProgress(app);
    assert.equal(typeof listenerId, "number");
  });

  after(() => devserver.selectScenario("default"));

  it("downloads every part, unpacks the client byte for byte and reports downloading, extracting, done", async (t) => {
    const installPath = path.join(await makeTempDir("install"), "Spiele", "MoP Client"); // created with its parents
    await devserver.clearRequests();
    await takeProgress(app);

    assert.equal(await app.invoke("download_client", { manifestUrl: client.manifestUrl, installPath }), null);
    const events = await collectProgress(app, isEnd("done"));

    assertDeliveries(events, listenerId);
    t.diagnostic(`${events.length} events for ${client.parts.length} parts of ${client.totalBytes} bytes`);
    const phases = events.map((e) => e.payload.phase);
    assert.deepEqual(phases.slice(-2), ["extracting", "done"]);
    const downloading = events.slice(0, -2);
    assertDownloading(client, downloading);
    assert.deepEqual(
      [...new Set(downloading.map((e) => e.payload.partIndex))],
      client.parts.map((_, index) => index),
      "every part sends events, in order",
    );
    // At the last event of each part the count holds every part up to it, in full.
    for (let index = 0; index < client.parts.length; index++) {
      const last = downloading.filter((e) => e.payload.partIndex === index).at(-1);
      const upTo = client.partSizes.slice(0, index + 1).reduce((a, b) => a + b, 0);
      assert.equal(last.payload.overallBytesDownloaded, upTo, `count after part ${index}`);
    }
    assert.equal(events.at(-2).json, wholeEvent(client, "extracting"));
    assert.equal(events.at(-1).json, wholeEvent(client, "done"));

    await client.assertInstalled(installPath);

    // A fresh download asks for the manifest once and for each part without a Range.
    const log = await devserver.requests();
    assert.equal(log.filter((entry) => entry.path === client.manifestPath).length, 1);
    for (const name of client.parts) assert.deepEqual(await partRequests(client, name), [["HEAD", null], ["GET", null]], name);
  });

  it("a page that evaluates slower than the events come gets every one, to every listener, in order, in batches", async (t) => {
    const installPath = path.join(await makeTempDir("install"), "MoP Client");
    await takeProgress(app);
    // A second listener holds the page for BUSY_MS at the first of its calls in each script evaluation, as a
    // page busy drawing would. A microtask queued by that call runs after the evaluation's last call, so it
    // marks where the next evaluation begins.
    const BUSY_MS = 20;
    const slowId = await app.execAsync(
      `const [name, busyMs, done] = arguments;
       const internals = window.__QH_INTERNALS__;
       const slow = (window.__qhSlow = { events: [], evaluations: 0 });
       let inEvaluation = false;
       const handler = internals.transformCallback((event) => {
         if (!inEvaluation) {
           inEvaluation = true;
           slow.evaluations++;
           queueMicrotask(() => { inEvaluation = false; });
           for (const until = performance.now() + busyMs; performance.now() < until; );
         }
         slow.events.push(JSON.stringify(event.payload));
       });
       internals.invoke("plugin:event|listen", { event: name, target: { kind: "Any" }, handler }).then(done, () => done(null));`,
      PROGRESS_EVENT,
      BUSY_MS,
    );
    assert.equal(typeof slowId, "number");
    try {
      // download_client answers after its last event: the page must see that answer after every event.
      await app.exec(
        `const slow = window.__qhSlow;
         const settle = (outcome) => { slow.answer = { ...outcome, eventsBefore: slow.events.length }; };
         window.__QH_INTERNALS__.invoke("download_client", { manifestUrl: arguments[0], installPath: arguments[1] })
           .then((value) => settle({ ok: true, value: value ?? null }), (error) => settle({ ok: false, error }));`,
        client.manifestUrl,
        installPath,
      );
      const recorded = await collectProgress(app, isEnd("done"));
      await waitFor(() => app.exec("return window.__qhSlow.answer !== undefined"), { message: "download_client to settle" });
      const slow = await app.exec("return window.__qhSlow");

      assertDeliveries(recorded, listenerId);
      assert.deepEqual(recorded.map((e) => e.payload.phase).slice(-2), ["extracting", "done"]);
      assertDownloading(client, recorded.slice(0, -2));
      assert.deepEqual(slow.events, recorded.map((e) => e.json), "both listeners get every event, in the same order");
      assert.deepEqual(slow.answer, { ok: true, value: null, eventsBefore: slow.events.length });
      t.diagnostic(`${slow.events.length} events in ${slow.evaluations} evaluations of the slow listener`);
      // Each evaluation holds everything that came while the one before ran: far fewer evaluations than events.
      assert.ok(
        slow.evaluations * 4 <= slow.events.length,
        `${slow.events.length} events came in ${slow.evaluations} evaluations`,
      );
      await client.assertInstalled(installPath);
    } finally {
      await app.invoke("plugin:event|unlisten", { event: PROGRESS_EVENT, eventId: slowId });
    }
  });

  describe("cancel and resume", () => {
    let installPath;
    let cancelledEvent;

    it('a cancel midway rejects with "cancelled", sends one "cancelled" event and keeps the part files', async (t) => {
      installPath = path.join(await makeTempDir("install"), "MoP");
      await devserver.selectScenario("files-slow");
      await takeProgress(app);

      await startDownloadInPage(app, client.manifestUrl, installPath);
      // Midway: into the second part, well before the last one.
      const midway = client.partSizes[0] + 64 * 1024;
      const seen = await collectProgress(app, (events) =>
        events.some((e) => e.payload.overallBytesDownloaded >= midway), { message: "the download to pass its first part" });
      assert.equal(await app.invoke("cancel_download", {}), null);

      const outcome = await downloadOutcome(app);
      assert.deepEqual(outcome, { settled: true, ok: false, error: "cancelled" });
      const events = [...seen, ...(await collectProgress(app, isEnd("cancelled")))];
      await devserver.selectScenario("default");

      assertDeliveries(events, listenerId);
      const phases = events.map((e) => e.payload.phase);
      assert.equal(phases.filter((phase) => phase === "cancelled").length, 1, "one cancelled event");
      assert.equal(phases.at(-1), "cancelled", "the cancelled event is the last");
      assert.ok(!phases.includes("extracting") && !phases.includes("done"));
      const downloading = events.slice(0, -1);
      assertDownloading(client, downloading);

      cancelledEvent = events.at(-1).payload;
      t.diagnostic(`cancelled in part ${cancelledEvent.partIndex} at ${cancelledEvent.overallBytesDownloaded} bytes`);
      const lastDownloading = downloading.at(-1).payload;
      assert.ok(cancelledEvent.partIndex < client.parts.length - 1, "cancelled before the last part");
      assert.equal(cancelledEvent.partName, client.parts[cancelledEvent.partIndex]);
      assert.equal(cancelledEvent.partsTotal, client.parts.length);
      assert.equal(cancelledEvent.overallBytesTotal, client.totalBytes);
      // The chunk that arrived with the cancel is not written: the count is the last one reported.
      assert.equal(cancelledEvent.overallBytesDownloaded, lastDownloading.overallBytesDownloaded);

      // On disk: the part files, nothing unpacked; together exactly as long as the cancelled event says.
      assert.deepEqual(await readdir(installPath), ["_dl_tmp"]);
      const sizes = await client.partFileSizes(installPath);
      assert.equal(sizes.reduce((a, b) => a + b, 0), cancelledEvent.overallBytesDownloaded);
      for (let index = 0; index < client.parts.length; index++) {
        if (index < cancelledEvent.partIndex) assert.equal(sizes[index], client.partSizes[index], `part ${index} complete`);
        if (index > cancelledEvent.partIndex) assert.equal(sizes[index], 0, `part ${index} not begun`);
        if (sizes[index] > 0) assert.ok(await client.partFileIsPrefix(installPath, client.parts[index]), `part ${index} bytes`);
      }
    });

    it("a resume with the same arguments continues where the cancel stopped and unpacks the same files", async () => {
      assert.ok(cancelledEvent, "needs the cancelled download of the previous test");
      const sizesBefore = await client.partFileSizes(installPath);
      await devserver.clearRequests();
      await takeProgress(app);

      assert.equal(await app.invoke("download_client", { manifestUrl: client.manifestUrl, installPath }), null);
      const events = await collectProgress(app, isEnd("done"));

      assertDeliveries(events, listenerId);
      assert.deepEqual(events.slice(-2).map((e) => e.json), [wholeEvent(client, "extracting"), wholeEvent(client, "done")]);
      const downloading = events.slice(0, -2);
      const present = cancelledEvent.overallBytesDownloaded;
      assertDownloading(client, downloading, { from: present, firstIndex: cancelledEvent.partIndex });
      // The bytes already present are counted from the start: the first event adds one chunk to them.
      assert.equal(downloading[0].payload.partIndex, cancelledEvent.partIndex);
      assert.ok(downloading[0].payload.overallBytesDownloaded > present);
      assert.ok(downloading[0].payload.overallBytesDownloaded - present <= client.partSizes[cancelledEvent.partIndex]);

      // Complete parts are only asked for their length; the partial one from its present size; the rest whole.
      for (let index = 0; index < client.parts.length; index++) {
        const name = client.parts[index];
        const expected =
          index < cancelledEvent.partIndex ? [["HEAD", null]]
          : index === cancelledEvent.partIndex && sizesBefore[index] > 0 ? [["HEAD", null], ["GET", `bytes=${sizesBefore[index]}-`]]
          : [["HEAD", null], ["GET", null]];
        assert.deepEqual(await partRequests(client, name), expected, name);
      }
      await client.assertInstalled(installPath);
    });
  });

  describe("failures reach the page as texts and leave nothing behind", () => {
    const cases = [
      {
        name: "a manifest the server does not have",
        manifest: null,
        error: "Manifest konnte nicht geladen werden: 404 Not Found",
      },
      {
        name: "a manifest that is not JSON",
        manifest: "<html>Wartung</html>",
        error: "Manifest ist kein gültiges JSON: error decoding response body",
      },
      {
        name: "a part name that leaves the temporary folder",
        manifest: (base) => JSON.stringify({ totalBytes: 10, baseUrl: base, archive: "client.7z.001", parts: ["../escape.bin"] }),
        error: "Ungültiger Dateiname im Manifest: ../escape.bin",
      },
      {
        name: "a part the server does not have",
        manifest: (base) => JSON.stringify({ totalBytes: 10, baseUrl: base, archive: "missing.7z.001", parts: ["missing.7z.001"] }),
        error: "Download fehlgeschlagen (404 Not Found): missing.7z.001",
        leavesTemporaryFolder: true,
      },
    ];
    for (const { name, manifest, error, leavesTemporaryFolder = false } of cases) {
      it(name, async () => {
        const route = `clients/broken/${name.replace(/[^a-z]+/g, "-")}`;
        const base = `${devserver.origin}/files/${route}/`;
        if (manifest !== null) {
          const dir = path.join(devserver.filesDir, ...route.split("/"));
          await mkdir(dir, { recursive: true });
          await writeFile(path.join(dir, "manifest.json"), typeof manifest === "function" ? manifest(base) : manifest);
        }
        const parent = await makeTempDir("install");
        const installPath = path.join(parent, "client");
        await takeProgress(app);

        const outcome = await app.invokeSettled("download_client", { manifestUrl: `${base}manifest.json`, installPath });
        assert.deepEqual(outcome, { ok: false, error });
        assert.deepEqual(await takeProgress(app), [], "a failure sends no event of its own");
        if (leavesTemporaryFolder) assert.deepEqual(await readdir(path.join(installPath, "_dl_tmp")), []);
        else await assert.rejects(stat(installPath), { code: "ENOENT" }, "nothing is created");
      });
    }
  });
});
